/*
 * Turns an engine error number into the action asked of the operator interface and into its
 * message. One constant table, searched by number, gives the action and any fixed message; where
 * the wording depends on a value or on where the error was caught, the row's text is null and a
 * separate function builds it. The caller must pick the function that fits the number, since both
 * forms of Text return an empty string for numbers they do not cover. No function keeps state
 * between calls.
 */
#include "acquisition/EngineErrors.h"

#include <cstdio>

#include "acquisition/KAV2Exception.h"

namespace engine_errors {
namespace {

// A null text still marks a known number with a valid action; it means only that the message has
// to be built by one of the formatting or site functions.
struct Entry {
  int number;
  int action;
  const char* text;  // the whole message, or the part before a formatted value
};

// Joined at run time to the messages of 214 and 220. The table rows spell the same words out,
// because the compiler joins adjacent literals but not a literal and a pointer, so a change of
// wording has to be made in both places.
const char* const kBmPrefix = "M6x error (MT_BM_TRANSFER_ERROR): ";
const char* const kTimeoutPrefix = "M6x error (MT_MSG_SEND_TIMEOUT): ";

// Each number of EngineErrorCode has one row, in any order. A number added there without a row
// here would count as no engine error and get ACTION_NONE.
constexpr Entry kEntries[] = {
    {ERR_PROCESSED_DATA, ACTION_WARNING,
     "Error reading detector data from M6x.\nA Synchronization time-out has occured."},
    {ERR_RAW_BLOCK_SIZE, ACTION_TERMINATE_TARGET, "ERROR receiving raw-data block-size from M6x. "},
    {ERR_READY_TIMEOUT, ACTION_WARNING,
     "Time-out has occured waiting for MT_M6XREADY message from M6x"},
    {ERR_SYSTEM_EXCEPTION, ACTION_REPORT, nullptr},
    {ERR_UNKNOWN_EXCEPTION, ACTION_REPORT, nullptr},
    {ERR_MEM_ALLOC, ACTION_REPORT, nullptr},
    {ERR_SEND_ERROR, ACTION_WARNING, nullptr},
    {ERR_MSGGET, ACTION_TERMINATE_TARGET, "MsgGet() failed."},
    {ERR_STATUS, ACTION_WARNING, "Error receiving STATUS data from M6x"},
    {ERR_COMMS_NOT_RUNNING, ACTION_WARNING,
     "Cannot send data to M6x, The comms loop is not running"},
    {ERR_BAD_TIMER_INTERVAL, ACTION_REPORT,
     "M6x error (MT_BAD_TIMER_INTERVAL): Invalid timer interval used to setup timer ISR."},
    {ERR_INIT_BAD_HANDSHAKE, ACTION_REPORT,
     "Error attempting to send initialization data to M6x (SendInitData()):\nExpected handshake "
     "message is incorrect"},
    {ERR_RAWBUF_NOT_LOADED, ACTION_REPORT,
     "InitRawBuffer() could not allocate BusMaster transfer memory\nbecause the target M6x board "
     "has not been initialised."},
    {ERR_RAWBUF_ALLOC, ACTION_REPORT, nullptr},
    {ERR_BM_NOT_INITIALISED, ACTION_REPORT,
     "M6x error (MT_BM_TRANSFER_ERROR): BusMaster Transfers not initialised. DSP must call "
     "BMInit()."},
    {ERR_BM_BLOCK_TOO_BIG, ACTION_REPORT,
     "M6x error (MT_BM_TRANSFER_ERROR): Transfer block is too big"},
    {ERR_BM_INIT_FAILED, ACTION_REPORT,
     "M6x error (MT_BM_TRANSFER_ERROR): Initialisation has failed. See BMInit() for details."},
    {ERR_BM_UNKNOWN, ACTION_REPORT, nullptr},
    {ERR_POWER_LOSS, ACTION_STOP_ACQUISITION,
     "M6x error (MT_KAV_POWER_LOSS): ERROR DUE TO POWER LOSS TO KAV2\n"
     "There was a loss of power to KAV which has now been restored.\n"
     "However, the KAV clock was re-set and particle time-stamps\n"
     "are no longer synchronised with earlier data.\n"
     "If data is being saved the time-stamps are no longer valid."},
    {ERR_UNEXPECTED_REPLY, ACTION_WARNING, nullptr},
    {ERR_TIMEOUT_SEND_RAW, ACTION_WARNING,
     "M6x error (MT_MSG_SEND_TIMEOUT): BusMaster transfer (parameter value: SEND_RAW)"},
    {ERR_TIMEOUT_SEND_STATUS, ACTION_WARNING,
     "M6x error (MT_MSG_SEND_TIMEOUT): Sending KAV status data (parameter value: SEND_STATUS)"},
    {ERR_TIMEOUT_SEND_PROCESSED, ACTION_WARNING,
     "M6x error (MT_MSG_SEND_TIMEOUT): Sending analysed data (parameter value: SEND_PROCESSED)"},
    {ERR_TIMEOUT_UNSPECIFIED, ACTION_WARNING, nullptr},
    {ERR_CONFIG_REPLY, ACTION_NONE,
     "Error in CKAV2::GetConfigInfo() (attempting to retrieve configuration data from M6x).\n"
     "Invalid reply to config data request received from M6x."},
    {ERR_THREAD_START, ACTION_NONE,
     "Communications loop not running due to thread execution failure!"},
    {ERR_RUN_TIMEOUT, ACTION_NONE,
     "CKAV2::Run(). Time-out occured after comms-thread initialised.\n\nSystem indicating no "
     "connection."},
    {ERR_COUNT_SYNC, ACTION_REPORT, nullptr},
    {ERR_COUNT_MULTIPLE, ACTION_REPORT, nullptr},
};

const Entry* Find(int number) {
  for (const Entry& e : kEntries) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

}  // namespace

// ACTION_NONE can mean two things: 221 to 223 carry it as their own action, and an unknown number
// such as 206 falls back to it. IsEngineError tells them apart.
int ActionOf(int number) {
  const Entry* e = Find(number);
  return e ? e->action : ACTION_NONE;
}

bool IsEngineError(int number) { return Find(number) != nullptr; }

// The null check comes first because a std::string cannot be built from a null pointer. Text(7) is
// therefore empty although 7 is a known number.
std::string Text(int number) {
  const Entry* e = Find(number);
  return e && e->text ? e->text : std::string();
}

std::string Text(int number, int value) {
  // snprintf cuts a message that does not fit rather than writing past the end, so a longer
  // wording may need a larger array.
  char text[160];
  switch (number) {
    case ERR_MEM_ALLOC:
      std::snprintf(text, sizeof text,
                    "M6x error (MT_MEM_ALLOC): Memory Allocation failed on M6x (parameter: %d)",
                    value);
      return text;
    case ERR_SEND_ERROR:
      std::snprintf(text, sizeof text,
                    "M6x error (MT_SEND_ERROR): TARGET message to HOST failed (location %d)",
                    value);
      return text;
    case ERR_RAWBUF_ALLOC:
      std::snprintf(text, sizeof text, "Request to allocate %d WORDS for BusMaster buffer failed!",
                    value);
      return text;
    case ERR_BM_UNKNOWN:
      std::snprintf(text, sizeof text, "Unrecognised transfer error. (# %d)", value);
      // Text(214, 9) gives "M6x error (MT_BM_TRANSFER_ERROR): Unrecognised transfer error. (# 9)".
      // One operand must be a std::string, because + cannot join two character pointers.
      return kBmPrefix + std::string(text);
    case ERR_TIMEOUT_UNSPECIFIED:
      std::snprintf(text, sizeof text, "Time-out at unspecified point (parameter value: %d)",
                    value);
      return kTimeoutPrefix + std::string(text);
    case ERR_COUNT_MULTIPLE:
      std::snprintf(text, sizeof text,
                    "Receiving %d particle count data for history display. Num. data should be a "
                    "multiple of 3.",
                    value);
      return text;
    default:
      return std::string();
  }
}

std::string UnexpectedReplyText(DWORD type, DWORD number) {
  char text[120];
  // The h is plain text after each hexadecimal value: type 10 and number 27 read "[Type = Ah,
  // Number = 1Bh]".
  std::snprintf(text, sizeof text,
                "Unexpected reply received by MsgINTSend() [Type = %Xh, Number = %Xh]", type,
                number);
  return text;
}

std::string SystemExceptionText(EngineErrorSite site) {
  // Every site other than CommsThread gets the interrupt-message wording, so a new site would need
  // a branch of its own.
  return site == EngineErrorSite::CommsThread
             ? "System exception occured in comms-loop thread"
             : "System exception occured while processing interrupt-message from M6x";
}

std::string UnknownExceptionText(EngineErrorSite site) {
  return site == EngineErrorSite::CommsThread
             ? "Unrecognized exception occured in comms-loop thread"
             : "Unrecognized exception occured while processing interrupt-message from M6x";
}

std::string CountSyncTimeoutText() {
  return "PrReadParticleCount(): Mutex synchronization time-out";
}

std::string CountSyncBoardErrorText(int boardError, int tripleIndex, int wordCount) {
  std::string text =
      "PrReadParticleCount(): An Exception has occured while trying to retrieve particle count "
      "data "
      "from M6x\n";
  // Only board error 120 uses the index and the word count; other errors end after the general
  // sentence. That sentence ends in a line break and the datum text begins with one, which leaves
  // a blank line between them.
  if (boardError == 120) {
    char datum[120];
    std::snprintf(datum, sizeof datum,
                  "\nTime-out occured waiting for datum no. %d of %d to be sent from the M6x",
                  tripleIndex, wordCount);
    text += datum;
    text += "\n(CM6x exception 120)";
  }
  return text;
}

}  // namespace engine_errors
