// The scenario file of the simulated DSP program: what it accepts and what it refuses.
#include <gtest/gtest.h>

#include "board/Scenario.h"
#include "board/SimTestSupport.h"

using m62sim::FaultKind;
using m62sim::FaultPoint;
using m62sim::ParseScenario;
using m62sim::Scenario;

namespace {

// Adds the mark that has to be the first line, so that a refused case fails because of its body
// and not for want of the mark.
std::string Marked(const std::string& body) { return "KAV2 DSP SCENARIO\n" + body; }

TEST(Scenario, DefaultScenarioBesideTheProgramsParses) {
  Scenario s;
  std::string error;
  // An assertion, since the values compared below mean nothing if the parse failed.
  ASSERT_TRUE(ParseScenario(simtest::DefaultScenarioText(), s, error)) << error;
  EXPECT_EQ(s.instrumentType, 1);
  EXPECT_EQ(s.firmware, 0);
  EXPECT_EQ(s.busMasterSize, 1048576u);
  EXPECT_EQ(s.fifoSize, 8192u);
  EXPECT_DOUBLE_EQ(s.rate, 500.0);
  EXPECT_TRUE(s.faults.empty());
  EXPECT_TRUE(s.events.empty());
}

TEST(Scenario, ReadsKeysInAnyCaseWithCommentsAndCrLf) {
  Scenario s;
  std::string error;
  // One text covers the tolerances together: blanks after the mark, CR LF endings, keys in other
  // cases, no blanks around the equals sign, hexadecimal numbers, comments after # and ; and an
  // empty line.
  const std::string text =
      "KAV2 DSP SCENARIO  \r\n"
      "# a comment\r\n"
      "rate = 1234.5 ; particles\r\n"
      "SEED=0x10\r\n"
      "InstrumentType = 0\r\n"
      "firmware = 2\r\n"
      "BusMasterSize = 4096\r\n"
      "EventStatus = 7 0x20 300\r\n"
      "BuildDate = Jan 02 2008 11:22:33\r\n"
      "Status.32 = 4095\r\n"
      "\r\n";
  ASSERT_TRUE(ParseScenario(text, s, error)) << error;
  EXPECT_DOUBLE_EQ(s.rate, 1234.5);
  EXPECT_EQ(s.seed, 16u);
  EXPECT_EQ(s.instrumentType, 0);
  EXPECT_EQ(s.firmware, 2);
  EXPECT_EQ(s.busMasterSize, 4096u);
  EXPECT_EQ(s.eventStatus[0], 7u);
  EXPECT_EQ(s.eventStatus[1], 0x20u);
  EXPECT_EQ(s.eventStatus[2], 300u);
  EXPECT_EQ(s.buildDate, "Jan 02 2008 11:22:33");
  // Each status word is optional, so one that was not set can be told from one set to 0; word 31
  // is not mentioned and must stay empty.
  ASSERT_TRUE(s.status[32].has_value());
  EXPECT_EQ(*s.status[32], 4095u);
  EXPECT_FALSE(s.status[31].has_value());
}

TEST(Scenario, RefusesWhatIsNotAScenario) {
  const struct {
    const char* name;
    // A std::string and not a plain pointer, because two cases contain zero bytes and would end
    // early; they are built with an explicit length. The size limits follow from the 21-word
    // particle: 80 bytes are 20 words, and a FIFO of 20 words is also one short. 4098 is not a
    // multiple of 4.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"other first line", "KAV2 DSP SCENARI\nRate = 1\n"},
      {"mark not first", "\nKAV2 DSP SCENARIO\n"},
      {"a COFF header", std::string("\xC2\x00\x03\x00", 4) + "binary"},
      {"unknown key", Marked("Speed = 3\n")},
      {"no equals sign", Marked("Rate 3\n")},
      {"negative rate", Marked("Rate = -1\n")},
      {"rate not a number", Marked("Rate = fast\n")},
      {"instrument type 2", Marked("InstrumentType = 2\n")},
      {"firmware 3", Marked("Firmware = 3\n")},
      {"area not whole words", Marked("BusMasterSize = 4098\n")},
      {"area smaller than a particle", Marked("BusMasterSize = 80\n")},
      {"FIFO smaller than a particle", Marked("FifoSize = 20\n")},
      {"event status of two words", Marked("EventStatus = 1 2\n")},
      {"short build date", Marked("BuildDate = Jan 02 2008\n")},
      {"status word 0", Marked("Status.0 = 1\n")},
      {"status word 34", Marked("Status.34 = 1\n")},
      {"binary bytes in a line", Marked(std::string("Rate = 1\0\n", 10))},
      {"number with junk", Marked("Seed = 12abc\n")},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, s, error)) << c.name;
    // A refusal has to say why, so an empty message fails as well.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(Scenario, ReadsFaults) {
  const struct {
    const char* line;
    FaultPoint point;
    int index;
    // A point without a number applies to any index, so READY gives true and detector.0 gives
    // false, although both have 0 in the index column.
    bool anyIndex;
    FaultKind kind;
    // The meaning depends on the kind: the word to send for "word" and "insert", milliseconds for
    // "late", and 0 where the kind takes no value.
    DWORD value;
    bool once;
  } cases[] = {
      {"status.12 failed", FaultPoint::Status, 12, false, FaultKind::Failed, 0, false},
      {"READY none", FaultPoint::Ready, 0, true, FaultKind::None, 0, false},
      {"rawsize word 0x40000001", FaultPoint::RawSize, 0, true, FaultKind::Word, 0x40000001u,
       false},
      {"handshake1 late 6000 once", FaultPoint::Handshake1, 0, true, FaultKind::Late, 6000, true},
      {"endofdata insert 0x10000063", FaultPoint::EndOfData, 0, true, FaultKind::Insert,
       0x10000063u, false},
      {"busaddress stall", FaultPoint::BusAddress, 0, true, FaultKind::Stall, 0, false},
      {"detector.0 late 2500", FaultPoint::Detector, 0, false, FaultKind::Late, 2500, false},
      {"init.68 late 10", FaultPoint::Init, 68, false, FaultKind::Late, 10, false},
      {"config.23 word 7", FaultPoint::Config, 23, false, FaultKind::Word, 7, false},
      {"eventstatus failed", FaultPoint::EventStatus, 0, true, FaultKind::Failed, 0, false},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(Marked(std::string("Fault = ") + c.line + "\n"), s, error))
        << c.line << ": " << error;
    ASSERT_EQ(s.faults.size(), 1u) << c.line;
    const auto& f = s.faults[0];
    EXPECT_EQ(f.point, c.point) << c.line;
    EXPECT_EQ(f.anyIndex, c.anyIndex) << c.line;
    // The index means nothing when any index matches, so it is compared only for a numbered point.
    if (!c.anyIndex) {
      EXPECT_EQ(f.index, c.index) << c.line;
    }
    EXPECT_EQ(f.kind, c.kind) << c.line;
    EXPECT_EQ(f.value, c.value) << c.line;
    EXPECT_EQ(f.once, c.once) << c.line;
  }
}

TEST(Scenario, RefusesBadFaults) {
  // The numbers sit just past the limits: status ends at 33 and init at 68, its 12 words and 56
  // floats numbered from 0. handshake1 takes no number, "late" and "word" need a value, and
  // nothing but "once" may follow a complete fault.
  for (const char* line :
       {"status.34 failed", "ready late", "nosuch none", "ready explode", "handshake1.2 none",
        "ready none extra", "status.x failed", "init.69 stall", "ready word", "status"}) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(ParseScenario(Marked(std::string("Fault = ") + line + "\n"), s, error)) << line;
  }
}

TEST(Scenario, ReadsEvents) {
  const struct {
    const char* line;
    int64_t at;
    m62sim::EventAction action;
    // The finished message word: type in bits 28 to 31, flags in 24 to 27, value in 8 to 23 and
    // number in 0 to 7. "error 2 1 reply" is 0x30000000 + 0x01000000 + 0x100 + 2 = 0x31000102.
    // Events that are not messages leave it 0.
    DWORD word;
  } cases[] = {
      {"500 message warning 7 0", 500, m62sim::EventAction::Message, 0x20000007u},
      {"0 message error 2 1 reply", 0, m62sim::EventAction::Message, 0x31000102u},
      {"10 message control 23 0", 10, m62sim::EventAction::Message, 0x10000017u},
      {"10 message 0x60000000 1 2", 10, m62sim::EventAction::Message, 0x60000201u},
      {"20 message command 4 65535", 20, m62sim::EventAction::Message, 0x40FFFF04u},
      {"30 message warning 1 0 flags 0x03000000", 30, m62sim::EventAction::Message, 0x23000001u},
      {"30 message control 9 0 flags 0x01000000", 30, m62sim::EventAction::Message, 0x11000009u},
      {"100 powerloss", 100, m62sim::EventAction::PowerLoss, 0},
      {"1 noprobe", 1, m62sim::EventAction::NoProbe, 0},
      {"2 probestop", 2, m62sim::EventAction::ProbeStop, 0},
      {"3 proberesume", 3, m62sim::EventAction::ProbeResume, 0},
      {"4 freeze", 4, m62sim::EventAction::Freeze, 0},
  };
  for (const auto& c : cases) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(Marked(std::string("Event = ") + c.line + "\n"), s, error))
        << c.line << ": " << error;
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].atMs, c.at) << c.line;
    EXPECT_EQ(s.events[0].action, c.action) << c.line;
    EXPECT_EQ(s.events[0].word, c.word) << c.line;
  }
  // A number must fit 8 bits and a value 16, so 300 and 70000 are refused. A type given in
  // hexadecimal may use only the top four bits and flags only the four below them; "reply" cannot
  // be combined with "flags". A time may not be negative, and words left over at the end are an
  // error.
  for (const char* bad :
       {"x message warning 1 0", "5 message warning 300 0", "5 message warning 1 70000",
        "5 message 0x12345678 1 0", "5 fly", "-1 freeze", "5 freeze now", "5 message warning 1",
        "5 message warning 1 0 flags", "5 message warning 1 0 flags 0x10000000",
        "5 message warning 1 0 flags 0x01000000 reply"}) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(ParseScenario(Marked(std::string("Event = ") + bad + "\n"), s, error)) << bad;
  }
}

}  // namespace
