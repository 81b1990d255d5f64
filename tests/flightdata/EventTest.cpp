// Event records: code, text, time and payload by kind, and the file pointer around them.
#include <gtest/gtest.h>

#include <string>

#include "flightdata/ReaderTestSupport.h"
#include "platform/Time.h"

namespace {

using kavtest::CTestFlight;
using kavtest::Format;
using kavtest::KrdFileWriter;
using kavtest::StandardStart;

// Writes event records behind the standard file opening, loads the file through CTestFlight and
// compares what ReadEvent leaves in EVENTINFO with the words written. The parameterised test runs
// one record per code, and the expected kind decides which fields should have changed. The other
// two tests cut a record short at the end of the file and check that an exception record and its
// successor are both found. ReadEvent works from the file pointer, so a Seek or a FindEntry has to
// put the pointer on the record's code first.
constexpr uint64_t kT0 = kavtest::kFixtureStartFileTime;

struct EventCase {
  DWORD code;
  std::vector<uint32_t> payload;
  const char* text;
  int kind;
};

class EventTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventTest, CodeTextTimeAndPayload) {
  const EventCase& c = GetParam();
  KrdFileWriter w = StandardStart();
  const size_t at = w.Offset();
  // The record is built word by word, so a code that is no event can be written the same way as a
  // real one. The time goes in as a FILETIME, low half first.
  w.Word(c.code)
      .Word(static_cast<uint32_t>(kT0 + 77))
      .Word(static_cast<uint32_t>((kT0 + 77) >> 32));
  for (uint32_t p : c.payload) w.Word(p);
  const size_t next = w.Offset();
  // This low-disk event is the landmark that the search at the end of the test must land on.
  w.Event(0xFF000019, kT0 + 99).Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 0)));
  r.GetCurrentFile()->Handle.Seek(static_cast<int64_t>(at), SEEK_SET);

  EVENTINFO ev;
  // Recognisable values go in first, so that a field ReadEvent should leave alone can be told from
  // one it filled.
  ev.Value = -5;
  ev.MsgNumber = 55;
  ev.MsgParam = 66;
  ev.ExceptionTime = {1, 2};
  EXPECT_TRUE(r.ReadEvent(&ev));
  EXPECT_EQ(ev.Code, c.code);
  EXPECT_EQ(ev.Text, c.text);
  // A KRDTIME counts half FILETIME ticks, so the stored time comes back doubled.
  EXPECT_EQ(ev.Time, 2 * (kT0 + 77));
  EXPECT_EQ(ev.Kind, c.kind);
  // The fields of the code's kind are read; the others keep what they held.
  EXPECT_EQ(ev.Value, c.kind == 2 || c.kind == 3 ? static_cast<int>(c.payload[0]) : -5);
  EXPECT_EQ(ev.MsgNumber, c.kind == 4 ? c.payload[0] : 55u);
  EXPECT_EQ(ev.MsgParam, c.kind == 4 ? c.payload[1] : 66u);
  if (c.kind == 3) {
    EXPECT_EQ(ev.ExceptionTime.dwLowDateTime, c.payload[1]);  // as stored, not doubled
    EXPECT_EQ(ev.ExceptionTime.dwHighDateTime, c.payload[2]);
  } else {
    EXPECT_EQ(ev.ExceptionTime.dwLowDateTime, 1u);
    EXPECT_EQ(ev.ExceptionTime.dwHighDateTime, 2u);
  }
  // The pointer is back on the code, so the next search goes on from this record.
  EXPECT_EQ(r.GetCurrentFile()->Handle.Tell(), static_cast<int64_t>(at));
  if (c.kind != 0) {
    // The search has to start behind the record under the pointer, or it would return that record
    // again. When the case itself is 0xFF000019 both records have the same code, and only the
    // position check below tells them apart.
    EXPECT_EQ(r.FindEntry(1, 0), EVENT_LOW_DISK);
    EXPECT_EQ(r.GetCurrentFile()->Handle.Tell(), static_cast<int64_t>(next));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EventTest,
    ::testing::Values(
        EventCase{0xFF000010, {}, "Data saving switched on", 1},
        EventCase{0xFF000011, {}, "Data saving switched off", 1},
        EventCase{0xFF000013, {}, "KAV responding again", 1},
        EventCase{0xFF000014, {180}, "Detector gain changed", 2},
        EventCase{0xFF000015, {900}, "Large vol. PMT voltage set", 2},
        EventCase{0xFF000016, {850}, "Small vol. PMT voltage set", 2},
        EventCase{0xFF000017, {123}, "Airspeed entered by the operator", 2},
        EventCase{0xFF000018, {213, 0x89ABCDEF, 0x01C75122}, "CKAV2 class exception", 3},
        EventCase{0xFF000019, {}, "Disk-space available for storing KAV2 data islow.", 1},
        EventCase{0xFF00001A, {5, 4660}, "An M_TYPE_WARNING message received by the HOST.", 4},
        EventCase{0xFF00001A, {0, 0}, "An M_TYPE_WARNING message received by the HOST.", 4},
        EventCase{0xFF00001B, {17, 3}, "An M_TYPE_ERROR message received by the HOST.", 4},
        EventCase{0xFF00001C, {10500}, "Altitude entered by the operator", 2},
        EventCase{0xFF000012, {}, "Unrecognised event number.", 0},
        EventCase{0x12345678, {}, "Unrecognised event number.", 0}));

// A gain record is 16 bytes: 4 of code, 8 of time and 4 of value. A field that is not wholly in
// the file reads as zero, never as the part that is there: with 14 bytes half the value is present
// and Value is 0, with 8 bytes the low half of the time is present and Time is 0.
TEST(Events, RecordCutOffByTheEndOfTheFileYieldsZeros) {
  struct Case {
    size_t keep;  // bytes of the second record that are in the file
    KRDTIME time;
    int value;
  };
  const Case cases[] = {
      {16, 2 * (kT0 + 2), 300}, {14, 2 * (kT0 + 2), 0}, {12, 2 * (kT0 + 2), 0}, {8, 0, 0}};
  for (const Case& c : cases) {
    KrdFileWriter w = StandardStart();
    const size_t first = w.Offset();
    w.Event(0xFF000014, kT0 + 1, {180});
    const size_t second = w.Offset();
    w.Event(0xFF000014, kT0 + 2, {300}).Truncate(second + c.keep);
    CTestFlight r;
    ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 0)));
    CKRDFileHandle& h = r.GetCurrentFile()->Handle;
    EVENTINFO ev;
    h.Seek(static_cast<int64_t>(first), SEEK_SET);
    r.ReadEvent(&ev);
    // The first record leaves 180 in the same EVENTINFO, so a zero after the second read shows
    // that the field was cleared and not just left over.
    ASSERT_EQ(ev.Value, 180);
    h.Seek(static_cast<int64_t>(second), SEEK_SET);
    r.ReadEvent(&ev);
    EXPECT_EQ(ev.Code, EVENT_GAIN) << c.keep;
    EXPECT_EQ(ev.Kind, 2);
    EXPECT_EQ(ev.Time, c.time) << c.keep;
    EXPECT_EQ(ev.Value, c.value) << c.keep;
    // The pointer returns to the code even when the read ran into the end of the file.
    EXPECT_EQ(h.Tell(), static_cast<int64_t>(second));
  }
}

TEST(Events, ExceptionRecordIsFollowedDirectlyByTheNextRecord) {
  KrdFileWriter w = StandardStart();
  const size_t at = w.Offset();
  w.ExceptionEvent(kT0 + 5, 205, kT0 + 4);
  const size_t next = w.Offset();
  // 12 bytes of code and event time, 4 of exception number and 8 of exception time.
  ASSERT_EQ(next - at, 24u);
  w.Event(0xFF00001B, kT0 + 6, {1, 2}).Footer();
  CTestFlight r;
  ASSERT_TRUE(r.Load(kavtest::SaveKrd(w), Format(0, 0)));
  // FindEntry leaves the pointer on the code it found, which is where ReadEvent expects it.
  ASSERT_EQ(r.FindEntry(1, EVENT_EXCEPTION), EVENT_EXCEPTION);
  EVENTINFO ev;
  r.ReadEvent(&ev);
  EXPECT_EQ(ev.Value, 205);
  EXPECT_EQ(platform::FileTimeToU64(ev.ExceptionTime), kT0 + 4);
  EXPECT_EQ(ev.Time, 2 * (kT0 + 5));
  // ReadEvent put the pointer back on the exception, so this search has to step over exactly 24
  // bytes. A wrong payload size would miss the start of the next record.
  EXPECT_EQ(r.FindEntry(1, 0), EVENT_M6X_ERROR);
  EXPECT_EQ(r.GetCurrentFile()->Handle.Tell(), static_cast<int64_t>(next));
}

}  // namespace
