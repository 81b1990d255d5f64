// The host side of the message protocol without a board: message words, the dispatch of every
// kind of DSP message, the engine's errors and error object, the lock-guarded values and text
// queues, and the blocks filled from the DSP's words.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "acquisition/KAV2.h"

namespace {

// The engine with the members the dispatch writes laid open.
class Engine : public CKAV2 {
 public:
  // These accessors are public because the flags and blocks they return are not reachable from the
  // tests through CKAV2 itself. They return plain members without taking a lock, so they suit
  // tests in which a single thread drives the engine.
  int Raw() const { return m_bRawFlag; }
  int Processed() const { return m_bProcessedFlag; }
  int Status() const { return m_bStatusFlag; }
  int DataWanted() const { return m_bDataWantedFlag; }
  int Ready() const { return m_bReadyFlag; }
  // The block accessors return references into the engine. A reference kept longer than the engine
  // dangles, so the tests read a field at once, even from a temporary engine as in the test of the
  // initialisation defaults.
  const DSPSTATUS& Dsp() const { return m_DspStatus; }
  const PROBESTATUS& Probe() const { return m_ProbeStatus; }
  const INITBLOCK& Init() const { return m_InitBlock; }
  const CONFIGINFO& Config() const { return m_ConfigInfo; }
  // Empties one of the two text queues, oldest line first: the error queue when the argument is
  // true, the status queue otherwise. The lines are removed as they are read, so a second call
  // returns just what was queued since.
  std::vector<std::string> Drain(bool errors) {
    std::vector<std::string> out;
    std::string line;
    while (errors ? GetErrorText(line) : GetStatusText(line)) out.push_back(line);
    return out;
  }
};

// Turns a 32-bit word into the message form that MsgProcess takes, so that a test can state its
// input as the DSP would send it. The dispatch tests thereby run the decoding as well.
M6XMSG Decoded(DWORD word) {
  M6XMSG m{};
  // MsgDecode fills the caller's structure and returns its address. The return value is dropped
  // here and checked in the decoding test.
  CKAV2::MsgDecode(word, &m);
  return m;
}

// ---- message words -------------------------------------------------------------------------

TEST(MessageWord, EncodesTheFourFields) {
  // The type sits in the top four bits, the flags in the next four, the parameter in the middle
  // sixteen and the number in the low eight. For the first row that gives 4, 1, 0x012C (300) and
  // 0x0A (10), hence 0x41012C0A. In the last row the number's ninth bit spills into the parameter,
  // so the word would decode as number 255 with parameter 1.
  const struct {
    DWORD type, number, param, flags, word;
  } cases[] = {
      {0x40000000u, 10, 300, 0x01000000u, 0x41012C0Au},
      {0x10000000u, 1, 0, 0, 0x10000001u},
      {0x10000000u, 2, 0, 0, 0x10000002u},
      {0x10000000u, 10, 0, 0x01000000u, 0x1100000Au},
      {0x30000000u, 2, 0xFFFF, 0x01000000u, 0x31FFFF02u},
      {0x20000000u, 255, 1, 0, 0x200001FFu},
      {0x40000000u, 10, 0x12345, 0, 0x4023450Au},  // the parameter keeps its low 16 bits
      {0x10000000u, 0x1FF, 0, 0, 0x100001FFu},     // the number is not masked
  };
  for (const auto& c : cases) {
    // The streamed word names the failing row in hexadecimal, the notation of the table.
    EXPECT_EQ(CKAV2::MsgEncode(c.type, c.number, c.param, c.flags), c.word) << std::hex << c.word;
  }
}

TEST(MessageWord, DecodesBackIntoItsFields) {
  // Type and flags keep their place in the word, while number and parameter are shifted down to
  // plain values: 0x1000050C yields type 0x10000000, number 12 and parameter 5. The all-ones word
  // shows the full width of every field, and 0x80000000 that the top bit belongs to the type.
  const struct {
    DWORD word, type, number, param, flags;
  } cases[] = {
      {0x41012C0Au, 0x40000000u, 10, 300, 0x01000000u},
      {0x1000050Cu, 0x10000000u, 12, 5, 0},
      {0xFFFFFFFFu, 0xF0000000u, 0xFF, 0xFFFF, 0x0F000000u},
      {0x00000000u, 0, 0, 0, 0},
      {0x80000000u, 0x80000000u, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // A fresh zeroed structure for each row, so that no field can pass with a value left by the
    // row before.
    M6XMSG m{};
    EXPECT_EQ(CKAV2::MsgDecode(c.word, &m), &m);
    EXPECT_EQ(m.Type, c.type);
    EXPECT_EQ(m.Number, c.number);
    EXPECT_EQ(m.Param, c.param);
    EXPECT_EQ(m.Flags, c.flags);
  }
  // Type 1 with number 11. MsgIs needs both to agree: the second check below differs in the type
  // alone and the third in the number alone.
  const M6XMSG m = Decoded(0x1000000Bu);
  EXPECT_TRUE(CKAV2::MsgIs(m, M_TYPE_CONTROL, MT_REPLY));
  EXPECT_FALSE(CKAV2::MsgIs(m, M_TYPE_ERROR, MT_REPLY));
  EXPECT_FALSE(CKAV2::MsgIs(m, M_TYPE_CONTROL, MT_M6XREADY));
}

// ---- the dispatch --------------------------------------------------------------------------

struct Row {
  // Given to SCOPED_TRACE, so a failure inside the shared loop tells which row it belongs to.
  const char* name = "";
  DWORD word = 0;
  // Compared with the whole queue, so an empty list is a claim too: the message must queue no
  // error text.
  std::vector<std::string> errors{};  // texts queued on the error queue
  std::vector<std::string> status{};  // texts queued on the status queue
  // When this is 0 the message and action of the row are not compared, since there is then no
  // exception to take them from.
  int thrown = 0;                     // engine error raised, 0 for none
  std::string message{};              // its message
  int action = ACTION_NONE;
  LONG probeState = PROBE_OK;
  // The default matches the state the test sets before the dispatch. A new engine starts as
  // M6X_HALTED, which would hide the effect of the "halted" row.
  LONG runState = M6X_RUNNING;
  // One of "raw", "status", "processed" or "data", or empty for none. The test compares all four
  // flags with this name, so a row also claims that the other three stay clear.
  const char* flag = "";  // the transfer flag set, with the ready flag
  bool ready = false;
  bool powerLoss = false;
};

// Builds the table of messages and their expected effects. A row names just the fields up to the
// last one that differs from the defaults, so the order of Row's members is part of the table: a
// new member belongs at the end, or the existing rows shift.
std::vector<Row> Rows() {
  // The common beginnings of several texts. The dispatch must produce them character for
  // character, including the two spaces in the text for unknown errors.
  const std::string bm = "M6x error (MT_BM_TRANSFER_ERROR): ";
  const std::string to = "M6x error (MT_MSG_SEND_TIMEOUT): ";
  const std::string unknownError = "M6x  error: Unrecognised error message (#";
  // Read a word as type, flags, parameter and number: 0x1000020C is type 1, no flags, parameter 2,
  // number 12. For number 12 the parameter selects the transfer flag: 2 raw, 3 status, 4
  // processed, 6 data. With 5 the ready flag alone is set. For error 7 the parameters 1 to 3 lead
  // to errors 211 to 213 and others to 214; for error 9 the parameters 2 to 4 lead to 217 to 219
  // and others to 220.
  std::vector<Row> rows = {
      // Control.
      {"control 1", 0x10000001u, {}, {}},
      {"control 255", 0x100000FFu, {}, {}},
      {"halted", 0x10000009u, {}, {}, 0, "", ACTION_NONE, PROBE_OK, M6X_HALTED},
      {"ready raw", 0x1000020Cu, {}, {}, 0, "", ACTION_NONE, PROBE_OK, M6X_RUNNING, "raw", true},
      {"ready status",
       0x1000030Cu,
       {},
       {},
       0,
       "",
       ACTION_NONE,
       PROBE_OK,
       M6X_RUNNING,
       "status",
       true},
      {"ready processed",
       0x1000040Cu,
       {},
       {},
       0,
       "",
       ACTION_NONE,
       PROBE_OK,
       M6X_RUNNING,
       "processed",
       true},
      {"ready for data",
       0x1000060Cu,
       {},
       {},
       0,
       "",
       ACTION_NONE,
       PROBE_OK,
       M6X_RUNNING,
       "data",
       true},
      {"ready, nothing offered",
       0x1000050Cu,
       {},
       {},
       0,
       "",
       ACTION_NONE,
       PROBE_OK,
       M6X_RUNNING,
       "",
       true},
      {"ready with a reply flag",
       0x0100020Cu | 0x10000000u,
       {},
       {},
       0,
       "",
       ACTION_NONE,
       PROBE_OK,
       M6X_RUNNING,
       "raw",
       true},
      {"responding",
       0x10000017u,
       {},
       {"KAV is now responding."},
       0,
       "",
       ACTION_NONE,
       PROBE_RESPONDING},
      {"control 7", 0x10000007u, {"Unrecognised message (#7) received by HOST"}, {}},
      {"control 0", 0x10000000u, {"Unrecognised message (#0) received by HOST"}, {}},
      {"control 11", 0x1000000Bu, {"Unrecognised message (#11) received by HOST"}, {}},
      // Warnings.
      {"buffer full T",
       0x20000001u,
       {"M6x warning (MT_BUFFER_FULL_T): Buffer is FULL, waiting to transfer."},
       {}},
      {"buffer full A",
       0x21000002u,
       {"M6x warning (MT_BUFFER_FULL_A): Buffer is FULL, waiting to analyse data."},
       {}},
      {"time stamp",
       0x20000003u,
       {"M6x warning (MT_TIME_STAMP_ERROR): A time-stamp inconsistency has been detected."},
       {}},
      {"warning 7", 0x20000007u, {"M6x warning. Unrecognised error number (7)"}, {}},
      {"warning 0", 0x20000000u, {"M6x warning. Unrecognised error number (0)"}, {}},
      // Errors.
      {"memory",
       0x30000502u,
       {},
       {},
       200,
       "M6x error (MT_MEM_ALLOC): Memory Allocation failed on M6x (parameter: 5)",
       ACTION_REPORT},
      {"invalid message",
       0x31000904u,
       {"M6x error (MT_INVALID_MESSAGE): Invalid message (#9) received from HOST"},
       {}},
      {"invalid type",
       0x30000305u,
       {"M6x error (MT_INVALID_MESSAGE_TYPE): Invalid message type (#3) received from HOST"},
       {}},
      {"send error",
       0x30000C06u,
       {},
       {},
       201,
       "M6x error (MT_SEND_ERROR): TARGET message to HOST failed (location 12)",
       ACTION_WARNING},
      {"bus master 1",
       0x30000107u,
       {},
       {},
       211,
       bm + "BusMaster Transfers not initialised. DSP must call BMInit().",
       ACTION_REPORT},
      {"bus master 2", 0x30000207u, {}, {}, 212, bm + "Transfer block is too big", ACTION_REPORT},
      {"bus master 3",
       0x30000307u,
       {},
       {},
       213,
       bm + "Initialisation has failed. See BMInit() for details.",
       ACTION_REPORT},
      {"bus master 9",
       0x30000907u,
       {},
       {},
       214,
       bm + "Unrecognised transfer error. (# 9)",
       ACTION_REPORT},
      {"bus master 0",
       0x30000007u,
       {},
       {},
       214,
       bm + "Unrecognised transfer error. (# 0)",
       ACTION_REPORT},
      {"timer",
       0x30000008u,
       {},
       {},
       205,
       "M6x error (MT_BAD_TIMER_INTERVAL): Invalid timer interval used to setup timer ISR.",
       ACTION_REPORT},
      {"time-out raw",
       0x30000209u,
       {},
       {},
       217,
       to + "BusMaster transfer (parameter value: SEND_RAW)",
       ACTION_WARNING},
      {"time-out status",
       0x30000309u,
       {},
       {},
       218,
       to + "Sending KAV status data (parameter value: SEND_STATUS)",
       ACTION_WARNING},
      {"time-out processed",
       0x30000409u,
       {},
       {},
       219,
       to + "Sending analysed data (parameter value: SEND_PROCESSED)",
       ACTION_WARNING},
      {"time-out elsewhere",
       0x30000709u,
       {},
       {},
       220,
       to + "Time-out at unspecified point (parameter value: 7)",
       ACTION_WARNING},
      {"no probe", 0x3000000Bu, {}, {}, 0, "", ACTION_NONE, PROBE_NO_RESPONSE},
      {"probe stopped",
       0x3000000Cu,
       {"M6x error (MT_NO_RESPONSE): KAV is not responding. The instrument may be powered-down or "
        "faulty"},
       {},
       0,
       "",
       ACTION_NONE,
       PROBE_STOPPED_RESPONDING},
      {"power loss",
       0x3000000Du,
       {},
       {},
       215,
       "M6x error (MT_KAV_POWER_LOSS): ERROR DUE TO POWER LOSS TO KAV2\n"
       "There was a loss of power to KAV which has now been restored.\n"
       "However, the KAV clock was re-set and particle time-stamps\n"
       "are no longer synchronised with earlier data.\n"
       "If data is being saved the time-stamps are no longer valid.",
       ACTION_STOP_ACQUISITION,
       PROBE_OK,
       M6X_RUNNING,
       "",
       false,
       true},
      {"debug point", 0x30FFFFFFu, {}, {"M6x DEBUG POINT:  Parameter Value: 65535"}},
      // Commands and type 6 are ignored; other types are refused.
      {"command", 0x41000001u, {}, {}},
      {"type 6", 0x60000102u, {}, {}},
      {"type 0", 0x00000001u, {"Error in MsgProcess(). Invalid message type"}, {}},
      {"type 5", 0x5000000Cu, {"Error in MsgProcess(). Invalid message type"}, {}},
      {"type 15", 0xF0000001u, {"Error in MsgProcess(). Invalid message type"}, {}},
  };
  // Error numbers that no row above covers: those below, between and just after the known ones,
  // and 254, the neighbour of the debug point's 255. Each must name itself in the text and raise
  // nothing.
  for (int n : {0, 1, 3, 10, 14, 100, 254}) {
    // The number fits in the low eight bits, so it can be combined with the type directly. The
    // parameter stays 0.
    rows.push_back(Row{"unknown error",
                       0x30000000u | static_cast<DWORD>(n),
                       {unknownError + std::to_string(n) + ") received by HOST"},
                       {}});
  }
  return rows;
}

TEST(Dispatch, EveryKindOfMessage) {
  // One loop checks every effect a message can have, and also that the effects a row does not name
  // are absent.
  for (const Row& r : Rows()) {
    SCOPED_TRACE(r.name);
    // A new engine per row, since flags, probe state, power loss and queued texts would otherwise
    // carry over into the next row.
    Engine e;
    // Has to come before the dispatch, so that the change to M6X_HALTED can be seen and all other
    // rows can show that the run state is left alone.
    e.SetRunState(M6X_RUNNING);
    int thrown = 0;
    // Keeps a copy of the exception for the checks after the handler, where the reference to the
    // thrown object is no longer valid.
    CKAV2Exception caught;
    try {
      e.MsgProcess(Decoded(r.word));
    } catch (const CKAV2Exception& x) {
      // Stays 0 when nothing is thrown, which is how a row expresses that no engine error is
      // expected. An exception of another class is not caught here and fails the test.
      thrown = x.GetErrorNumber();
      caught = x;
    }
    EXPECT_EQ(thrown, r.thrown);
    if (r.thrown) {
      EXPECT_EQ(caught.GetMessage(), r.message);
      EXPECT_EQ(caught.GetAction(), r.action);
      // No system error code goes with an error that the DSP reported.
      EXPECT_EQ(caught.GetWin32Code(), 0u);
      // The file name is searched for and not compared in full, because the path in front of it
      // depends on how the program was built. The line number changes with every edit, so it must
      // merely be positive.
      EXPECT_NE(std::string(caught.GetFile()).find("KAV2_Messages.cpp"), std::string::npos);
      EXPECT_GT(caught.GetLine(), 0);
      // The engine's error object holds what was thrown.
      const CKAV2Exception kept = e.GetException();
      EXPECT_EQ(kept.GetErrorNumber(), r.thrown);
      EXPECT_EQ(kept.GetMessage(), r.message);
      EXPECT_EQ(kept.GetAction(), r.action);
    }
    // Draining comes after the dispatch, and an engine error that is thrown leaves no text on
    // either queue in these rows: texts and exceptions are two separate ways of reporting.
    EXPECT_EQ(e.Drain(true), r.errors);
    EXPECT_EQ(e.Drain(false), r.status);
    EXPECT_EQ(e.GetProbeState(), r.probeState);
    EXPECT_EQ(e.GetRunState(), r.runState);
    const std::string flag = r.flag;
    EXPECT_EQ(e.Raw(), flag == "raw");
    EXPECT_EQ(e.Status(), flag == "status");
    EXPECT_EQ(e.Processed(), flag == "processed");
    EXPECT_EQ(e.DataWanted(), flag == "data");
    // The ready flag is set for every ready message, also for parameter 5, which sets none of the
    // four transfer flags.
    EXPECT_EQ(e.Ready(), r.ready ? 1 : 0);
    EXPECT_EQ(e.IsPowerLoss(), r.powerLoss ? TRUE : FALSE);
  }
}

TEST(Dispatch, TextsQueueInTheOrderTheyCame) {
  Engine e;
  // Two warnings, a control message and an error, in this order. Three of them go to the error
  // queue and one to the status queue, so the order has to hold within a queue while messages for
  // the other arrive in between.
  e.MsgProcess(Decoded(0x20000001u));
  e.MsgProcess(Decoded(0x20000007u));
  e.MsgProcess(Decoded(0x10000017u));
  e.MsgProcess(Decoded(0x30000405u));
  const std::vector<std::string> errors{
      "M6x warning (MT_BUFFER_FULL_T): Buffer is FULL, waiting to transfer.",
      "M6x warning. Unrecognised error number (7)",
      "M6x error (MT_INVALID_MESSAGE_TYPE): Invalid message type (#4) received from HOST"};
  EXPECT_EQ(e.Drain(true), errors);
  EXPECT_EQ(e.Drain(false), std::vector<std::string>{"KAV is now responding."});
}

// ---- the engine's error object and errors --------------------------------------------------

TEST(EngineException, CarriesItsAction) {
  CKAV2Exception e;
  EXPECT_EQ(e.GetAction(), ACTION_NONE);
  // Set takes the action through a pointer, so that a caller can pass none at all. The value 215
  // below is the number the power-loss message raises with this same action.
  int action = ACTION_STOP_ACQUISITION;
  e.Set("text", 215, FALSE, "file.cpp", 12, &action);
  EXPECT_EQ(e.GetAction(), ACTION_STOP_ACQUISITION);
  EXPECT_EQ(e.GetErrorNumber(), 215);
  EXPECT_EQ(e.GetMessage(), "text");
  // The copy is made before the second Set, so it must keep the first action and line when the
  // source changes.
  CKAV2Exception copy(e);
  EXPECT_EQ(copy.GetAction(), ACTION_STOP_ACQUISITION);
  EXPECT_EQ(copy.GetLine(), 12);
  // A null action pointer puts the action back to ACTION_NONE. Without that, the stop request of
  // the earlier error would stick to an unrelated one.
  e.Set("other", 3, FALSE, "file.cpp", 13, nullptr);
  EXPECT_EQ(e.GetAction(), ACTION_NONE);
  // Set through the base class reaches the engine's own.
  CGenException& base = copy;
  base.Set("again", 4, FALSE, "f", 1, &action);
  EXPECT_EQ(copy.GetAction(), ACTION_STOP_ACQUISITION);
}

TEST(EngineException, TakesEveryFieldOfABoardError) {
  CM6xException board;
  // Number, text, file and line are all distinct from an engine's defaults, so a field that is not
  // carried over shows up.
  board.Set("CM6x::M6xGetMail(): Error reading mail: Timed-out", 120, FALSE, "M6x.cpp", 77,
            nullptr);
  Engine e;
  // This form of RecordError takes a finished board exception and an action, as a board error has
  // no action of its own. The one used with a number and a text looks up the action from the error
  // number.
  e.RecordError(board, ACTION_NONE);
  const CKAV2Exception kept = e.GetException();
  EXPECT_EQ(kept.GetErrorNumber(), 120);
  // The text is taken over as the board exception gives it, with nothing added by the engine.
  EXPECT_EQ(kept.GetMessage(), board.GetMessage());
  EXPECT_STREQ(kept.GetFile(), "M6x.cpp");
  EXPECT_EQ(kept.GetLine(), 77);
  EXPECT_EQ(kept.GetAction(), ACTION_NONE);
  // The recorded time must be that of the board error and not the moment of recording, so both
  // halves of the 64-bit time are compared.
  FILETIME a{}, b{};
  board.GetTime(&a);
  kept.GetTime(&b);
  EXPECT_EQ(a.dwLowDateTime, b.dwLowDateTime);
  EXPECT_EQ(a.dwHighDateTime, b.dwHighDateTime);
}

TEST(EngineErrors, TextsAndActions) {
  // Errors whose text needs no value filled in. Text and action are looked up by number
  // separately, so both are checked for every row.
  const struct {
    int number;
    int action;
    std::string text;
  } fixed[] = {
      {3, ACTION_WARNING,
       "Error reading detector data from M6x.\nA Synchronization time-out has occured."},
      {4, ACTION_TERMINATE_TARGET, "ERROR receiving raw-data block-size from M6x. "},
      {6, ACTION_WARNING, "Time-out has occured waiting for MT_M6XREADY message from M6x"},
      {202, ACTION_TERMINATE_TARGET, "MsgGet() failed."},
      {203, ACTION_WARNING, "Error receiving STATUS data from M6x"},
      {204, ACTION_WARNING, "Cannot send data to M6x, The comms loop is not running"},
      {205, ACTION_REPORT,
       "M6x error (MT_BAD_TIMER_INTERVAL): Invalid timer interval used to setup timer ISR."},
      {207, ACTION_REPORT,
       "Error attempting to send initialization data to M6x (SendInitData()):\nExpected handshake "
       "message is incorrect"},
      {209, ACTION_REPORT,
       "InitRawBuffer() could not allocate BusMaster transfer memory\nbecause the target M6x board "
       "has not been "
       "initialised."},
      {221, ACTION_NONE,
       "Error in CKAV2::GetConfigInfo() (attempting to retrieve configuration data from "
       "M6x).\nInvalid reply to "
       "config data request received from M6x."},
      {222, ACTION_NONE, "Communications loop not running due to thread execution failure!"},
      {223, ACTION_NONE,
       "CKAV2::Run(). Time-out occured after comms-thread initialised.\n\nSystem indicating no "
       "connection."},
  };
  for (const auto& c : fixed) {
    EXPECT_EQ(engine_errors::Text(c.number), c.text) << c.number;
    EXPECT_EQ(engine_errors::ActionOf(c.number), c.action) << c.number;
  }
  // The second argument is the value put into the text, here the number of words asked for. In the
  // same way error 225 names the count received: 7 is not a multiple of 3, the number of values in
  // a particle-count triple.
  EXPECT_EQ(engine_errors::Text(210, 524288),
            "Request to allocate 524288 WORDS for BusMaster buffer failed!");
  EXPECT_EQ(engine_errors::ActionOf(210), ACTION_REPORT);
  EXPECT_EQ(
      engine_errors::Text(225, 7),
      "Receiving 7 particle count data for history display. Num. data should be a multiple of 3.");
  EXPECT_EQ(engine_errors::ActionOf(225), ACTION_REPORT);
  // The type is printed as eight hexadecimal digits and the number without padding, so the type
  // can be matched with the message words by eye.
  EXPECT_EQ(engine_errors::UnexpectedReplyText(0x30000000u, 5),
            "Unexpected reply received by MsgINTSend() [Type = 30000000h, Number = 5h]");
  EXPECT_EQ(engine_errors::ActionOf(216), ACTION_WARNING);
  // The same error can arise in the communications thread or while an interrupt message is
  // handled. The site argument chooses the ending of the text, and the error number alone does not
  // tell the two apart.
  EXPECT_EQ(engine_errors::SystemExceptionText(EngineErrorSite::CommsThread),
            "System exception occured in comms-loop thread");
  EXPECT_EQ(engine_errors::SystemExceptionText(EngineErrorSite::InterruptHandler),
            "System exception occured while processing interrupt-message from M6x");
  EXPECT_EQ(engine_errors::UnknownExceptionText(EngineErrorSite::CommsThread),
            "Unrecognized exception occured in comms-loop thread");
  EXPECT_EQ(engine_errors::UnknownExceptionText(EngineErrorSite::InterruptHandler),
            "Unrecognized exception occured while processing interrupt-message from M6x");
  EXPECT_EQ(engine_errors::ActionOf(7), ACTION_REPORT);
  EXPECT_EQ(engine_errors::ActionOf(8), ACTION_REPORT);
  EXPECT_EQ(engine_errors::CountSyncTimeoutText(),
            "PrReadParticleCount(): Mutex synchronization time-out");
  // Board error 120 is a time-out, as in the board exception recorded above, and adds the line
  // saying which datum was awaited. For 118 the text ends after its first sentence, and the two
  // counts passed in are not used.
  EXPECT_EQ(engine_errors::CountSyncBoardErrorText(120, 1, 9),
            "PrReadParticleCount(): An Exception has occured while trying to retrieve particle "
            "count data from M6x\n"
            "\nTime-out occured waiting for datum no. 1 of 9 to be sent from the M6x\n(CM6x "
            "exception 120)");
  EXPECT_EQ(engine_errors::CountSyncBoardErrorText(118, 0, 3),
            "PrReadParticleCount(): An Exception has occured while trying to retrieve particle "
            "count data from M6x\n");
  EXPECT_EQ(engine_errors::ActionOf(224), ACTION_REPORT);
  // Numbers that are not the engine's.
  for (int n : {0, 5, 120, 206, 208, 226}) {
    EXPECT_FALSE(engine_errors::IsEngineError(n)) << n;
    EXPECT_EQ(engine_errors::Text(n), "") << n;
  }
}

TEST(EngineErrors, RecordedWithTheirActionAndPlace) {
  Engine e;
  // RecordError fills the engine's error object and also returns a copy, without throwing.
  // ThrowError below takes the same details and raises them.
  CKAV2Exception copy = e.RecordError(
      ERR_SYSTEM_EXCEPTION, engine_errors::SystemExceptionText(EngineErrorSite::CommsThread),
      "KAV2_Comms.cpp", 40, TRUE);
  EXPECT_EQ(copy.GetAction(), ACTION_REPORT);
  EXPECT_EQ(copy.GetLine(), 40);
  // Error 221 carries no place.
  try {
    // A null file name is accepted and read back as an empty string, so GetFile() can be printed
    // without a null check.
    e.ThrowError(ERR_CONFIG_REPLY, engine_errors::Text(ERR_CONFIG_REPLY), nullptr, 0);
  } catch (const CKAV2Exception& x) {
    EXPECT_EQ(x.GetErrorNumber(), 221);
    EXPECT_STREQ(x.GetFile(), "");
    EXPECT_EQ(x.GetLine(), 0);
    EXPECT_EQ(x.GetAction(), ACTION_NONE);
  }
}

// Three threads fill and copy the one error object; under the thread sanitizer this finds any
// fill or copy made outside its lock.
TEST(EngineErrors, ErrorObjectIsSharedSafely) {
  // Shared by all threads below and declared before them. The threads hold references to it and to
  // the start flag, so both must outlive the joins at the end.
  Engine e;
  // Holds the threads back until all three exist, so that their loops overlap. Without it the
  // first could be finished before the last starts.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // The thread's index is captured by value because the loop variable changes, and then ends,
    // while the threads run.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 300; ++i) {
        if (t == 0) {
          // The memory error is thrown every time and has to be caught here: an exception that
          // leaves a thread's function ends the whole process.
          try {
            e.MsgProcess(Decoded(0x30000502u));
          } catch (const CKAV2Exception&) {
          }
        } else if (t == 1) {
          CM6xException board;
          board.Set("board", 120, FALSE, "M6x.cpp", 1, nullptr);
          e.RecordError(board, ACTION_NONE);
        } else {
          // GetException() returns a copy, so the number read next cannot change under the reader
          // when another thread fills the object.
          const CKAV2Exception copy = e.GetException();
          const int n = copy.GetErrorNumber();
          // 0 is the object before its first error, 200 the memory error and 120 the board error.
          // Other numbers cannot come from these three threads.
          EXPECT_TRUE(n == 0 || n == 200 || n == 120) << n;
        }
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
}

// ---- lock-guarded values and text queues ---------------------------------------------------

TEST(SyncValue, HoldsIntsAndFloatsAcrossThreads) {
  CSyncValue<int> i;
  CSyncValue<float> f;
  // Both kinds start at zero without being set.
  EXPECT_EQ(i.Get(), 0);
  EXPECT_EQ(f.Get(), 0.0f);
  i.Set(-5);
  f.Set(2.5f);
  EXPECT_EQ(i.Get(), -5);
  EXPECT_EQ(f.Get(), 2.5f);
  // Writes 1 to 2000 in rising order while the test reads. A reader may miss values, but it must
  // not see an older one after a newer one.
  std::thread writer([&] {
    for (int k = 1; k <= 2000; ++k) i.Set(k);
  });
  // Starts at the value set above, since the first reads may come before the writer's first Set.
  int last = -5;
  for (int k = 0; k < 2000; ++k) {
    const int v = i.Get();
    EXPECT_GE(v, last) << "values are whole and in order";
    last = v;
  }
  // The final value is certain only after the join; the reading loop may finish long before the
  // writer does.
  writer.join();
  EXPECT_EQ(i.Get(), 2000);
}

TEST(TextQueue, LinesComeOutInOrder) {
  CTextQueue q;
  std::string line = "untouched";
  // Get on an empty queue reports FALSE at once and leaves the caller's string as it was, so a
  // caller must look at the result before using the line.
  EXPECT_EQ(q.Get(line), FALSE);
  EXPECT_EQ(line, "untouched");
  EXPECT_EQ(q.Add("first"), TRUE);
  // A text is split at its line breaks, so three Add calls give four lines. An empty text still
  // counts as one empty line and is not dropped.
  EXPECT_EQ(q.Add("two\nlines"), TRUE);
  EXPECT_EQ(q.Add(""), TRUE);
  const char* expected[] = {"first", "two", "lines", ""};
  for (const char* want : expected) {
    // Stops at the first missing line, because the comparison after it would look at the string of
    // the previous round.
    ASSERT_EQ(q.Get(line), TRUE);
    EXPECT_EQ(line, want);
  }
  EXPECT_EQ(q.Get(line), FALSE);
}

TEST(TextQueue, TakesLinesFromSeveralThreads) {
  CTextQueue q;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&q, t] {
      for (int i = 0; i < 200; ++i) q.Add("thread " + std::to_string(t));
    });
  }
  // Counts up to 600, three threads with 200 lines each. The lines are taken out while the threads
  // still add, so adding and removing overlap.
  int got = 0;
  std::string line;
  while (got < 600) {
    if (q.Get(line)) {
      // Checks that the line starts with the expected words, so that no line is torn or mixed with
      // another. The order between threads is left open.
      EXPECT_EQ(line.rfind("thread ", 0), 0u);
      ++got;
    } else {
      // An empty queue here means that the writers are behind, not that they are done, so the
      // reader gives way and asks again.
      std::this_thread::yield();
    }
  }
  for (auto& t : threads) t.join();
  // After the joins nothing can be added any more, so a line found now would be one too many.
  EXPECT_EQ(q.Get(line), FALSE);
}

// ---- the blocks ----------------------------------------------------------------------------

TEST(Blocks, EngineStartsWithNoProbeReadings) {
  Engine e;
  // The readings start at the largest 32-bit signed value, which keeps "nothing received yet"
  // apart from a real reading of 0. Instrument type and firmware use -1 for the same purpose.
  EXPECT_EQ(e.Probe().DetectorTemp, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().LaserTemp, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().ControllerTemp, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().FpgaTemp, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().HdHeaterTemp, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().HdAmbientTemp, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().LaserPower, 0x7FFFFFFF);
  EXPECT_EQ(e.Probe().Firmware, -1);
  EXPECT_EQ(e.Probe().InstrumentType, -1);
  EXPECT_EQ(e.GetProbeState(), PROBE_OK);
  // The dispatch test relies on these starting values: the run state is why it first sets
  // M6X_RUNNING, and the probe state and power-loss flag are the defaults of its rows.
  EXPECT_EQ(e.GetRunState(), M6X_HALTED);
  EXPECT_EQ(e.Config().Valid, 0);
  EXPECT_EQ(e.IsPowerLoss(), FALSE);
}

TEST(Blocks, InitialisationDefaultsAndSendOrder) {
  const INITBLOCK b = DefaultInitBlock();
  // Indexed by word number: word 9 is the gain of 150, words 10 and 11 are the two high-voltage
  // values and word 12 is the binning of 1000.
  const LONG expected[14] = {2, 1000, 1000, 5, 1000, 15000, 10000, 0, 0, 150, 128, 128, 1000, 10};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(InitBlockWord(b, i), expected[i]) << i;
  EXPECT_EQ(b.PMTGain, 150);
  EXPECT_EQ(b.DataBinning, 1000);
  for (int i = 0; i < 28; ++i) {
    EXPECT_EQ(b.ChGain[i], 0.0f);
    EXPECT_EQ(b.ChOffset[i], 0.0f);
  }
  // Twelve of the fourteen words are in the order; 7 and 8 are absent. Word 3 goes first, 2 comes
  // before 1 and 11 before 10, so the words cannot be sent by simply counting up.
  EXPECT_EQ(kInitSendOrder, (std::array<int, 12>{3, 0, 2, 1, 4, 5, 6, 9, 11, 10, 12, 13}));
  INITBLOCK c = b;
  // Both high-voltage words default to 128, so the defaults cannot show a mix-up between them.
  // Different values written through the word numbers do.
  SetInitBlockWord(c, 11, 77);
  EXPECT_EQ(c.PMTLargeVolHT, 77);
  SetInitBlockWord(c, 10, 66);
  EXPECT_EQ(c.PMTSmallVolHT, 66);
  // A new engine already holds the default block, without a settings file being read.
  EXPECT_EQ(Engine().Init().StatusData, 1000);
}

TEST(Blocks, StatusWordsGoWhereTheTableSays) {
  DSPSTATUS d{};
  PROBESTATUS p{};
  DWORD clock[4] = {};
  // Status words are numbered from 1. Storing 1000 plus the number makes each value name its
  // origin, so 1028 in a block means that status word 28 went there.
  for (int n = 1; n <= 33; ++n) StoreStatusWord(n, static_cast<DWORD>(1000 + n), d, p, clock);
  // DSPSTATUS words 0 to 15 and PROBESTATUS words 0 to 18, as status words.
  const LONG dsp[16] = {0,    0,    1005, 1006, 1001, 1002, 1028, 1003,
                        1004, 1029, 0,    1030, 1031, 1007, 1008, 1009};
  const LONG probe[19] = {0,    1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018,
                          1019, 1020, 1021, 1022, 1023, 1024, 1025, 1033, 1032};
  // The blocks are copied into plain arrays to be compared by position. The tables therefore fix
  // the layout as well: reordering or inserting members in either structure breaks this test.
  LONG dw[16];
  std::memcpy(dw, &d, sizeof dw);
  LONG pw[19];
  std::memcpy(pw, &p, sizeof pw);
  // Starts at 1, so word 0 of DSPSTATUS is left out of the comparison.
  for (int i = 1; i < 16; ++i) EXPECT_EQ(dw[i], dsp[i]) << "DSPSTATUS word " << i;
  for (int i = 0; i < 19; ++i) EXPECT_EQ(pw[i], probe[i]) << "PROBESTATUS word " << i;
  EXPECT_EQ(clock[0], 1026u);
  EXPECT_EQ(clock[1], 1027u);
  EXPECT_EQ(clock[2], 0u);
  EXPECT_EQ(clock[3], 0u);
  // Indexed by status word, with entry 0 unused. Up to 21 the parameter equals the word number;
  // after that it jumps, as 22 gives 24 and 28 gives 33. Words 30 and 32 share parameter 36, and
  // 31 and 33 share 37.
  const int params[34] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 24, 25, 28, 29, 30, 31, 33, 34, 36, 37, 36, 37};
  for (int n = 1; n <= 33; ++n) EXPECT_EQ(StatusWordEventParam(n), params[n]) << n;
}

TEST(Blocks, StatusCutShortAtItsTwelfthWordKeepsTheRest) {
  // The last CRC-error count is remembered outside the blocks, so new blocks alone do not give a
  // fresh start and the result would depend on the tests run before.
  ResetCrcErrorsSeenForTesting();
  DSPSTATUS d{};
  PROBESTATUS p{};
  DWORD clock[4] = {};
  // A first, complete transfer fills every word with 1, giving the cut-short transfer known old
  // values to leave alone.
  for (int n = 1; n <= 33; ++n) StoreStatusWord(n, 1, d, p, clock);
  StoreStatusWord(29, 3, d, p, clock);  // an earlier transfer's CRC-error count
  FinishStatusTransfer(d, p);
  // The next transfer: words 1 to 11 arrive; word 12 is MAIL_FAILED and ends it.
  for (int n = 1; n <= 11; ++n) StoreStatusWord(n, 4095, d, p, clock);
  EXPECT_EQ(StatusWordEventParam(12), 12);
  // The transfer is finished although it was cut short, so finishing must work on blocks that mix
  // new and old words.
  FinishStatusTransfer(d, p);
  EXPECT_EQ(p.Word3, 1) << "word 12 and on keep their old values";
  EXPECT_EQ(p.LaserTemp, 1);
  EXPECT_EQ(p.InstrumentType, 1);
  EXPECT_EQ(d.CrcErrors, 3);
  EXPECT_EQ(d.CrcErrorFlag, 0) << "the count did not rise";
  // A temperature of 4095 is kept as an ordinary reading, in contrast to the two fields checked
  // below.
  EXPECT_EQ(p.DetectorTemp, 4095);
  // 4095 means no value for the instrument type and firmware only.
  StoreStatusWord(32, 4095, d, p, clock);
  StoreStatusWord(33, 4095, d, p, clock);
  FinishStatusTransfer(d, p);
  EXPECT_EQ(p.InstrumentType, -1);
  EXPECT_EQ(p.Firmware, -1);
}

TEST(Blocks, CrcErrorFlagFollowsTheCount) {
  ResetCrcErrorsSeenForTesting();
  DSPSTATUS d{};
  PROBESTATUS p{};
  // Each step gives the count and the flag expected after finishing. The same count twice clears
  // the flag, 5 to 7 sets it, and so does a drop from 7 to a count of 2; a count of 0 leaves it
  // clear. The steps build on each other through the remembered count, so their order matters.
  const struct { LONG count, flag; } steps[] = {{5, 1}, {5, 0}, {7, 1}, {2, 1}, {0, 0}, {0, 0}};
  for (const auto& s : steps) {
    d.CrcErrors = s.count;
    FinishStatusTransfer(d, p);
    EXPECT_EQ(d.CrcErrorFlag, s.flag) << s.count;
  }
}

TEST(Blocks, ConfigurationWordsGiveTheBuildDate) {
  // The layout of the 23 words: 0 the target, 1 to 11 the date with one character each, 12 to 19
  // the time, 20 to 22 three single values.
  DWORD words[23] = {};
  words[0] = 62;
  const std::string date = "Mar 05 2007", time = "09:30:00";
  for (int i = 0; i < 11; ++i)
    words[1 + i] = static_cast<BYTE>(date[static_cast<size_t>(i)]) | 0x12300u;
  for (int i = 0; i < 8; ++i) words[12 + i] = static_cast<BYTE>(time[static_cast<size_t>(i)]);
  // Set after the loop, which also writes this word. The low byte 0x41 is the letter A, so the
  // year reads 200A in the expected text and shows that the upper byte is dropped, as the extra
  // bits 0x12300 do for the other date words.
  words[11] = 0x4141;  // the eleventh date word: only its low byte counts
  words[20] = 0xAB;
  words[21] = 1;
  words[22] = 3;
  CONFIGINFO c;
  // A non-zero filling, so that the checks see what the decoder really writes: the end of the text
  // and the last byte of the buffer must come out as 0 by its doing.
  std::memset(&c, 0x55, sizeof c);
  c.Valid = 0;
  DecodeConfigWords(words, c);
  // The decoder puts a space between date and time, which has no word of its own in the reply.
  EXPECT_STREQ(c.BuildDate, "Mar 05 200A 09:30:00");
  EXPECT_EQ(c.Target, 62u);
  EXPECT_EQ(c.Word21, 0xABu);
  EXPECT_EQ(c.EventFlags, 1u);
  EXPECT_EQ(c.Firmware, 3u);
  EXPECT_EQ(c.Valid, 0) << "Valid is the exchange's to set";
  EXPECT_EQ(c.BuildDate[31], 0);
}

}  // namespace
