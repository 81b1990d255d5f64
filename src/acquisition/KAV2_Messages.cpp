// The engine's message words, its exchanges through the mailboxes and the dispatch of the
// DSP program's messages.
#include <cstdio>

#include "acquisition/KAV2.h"

#define KAV2_THROW(number, message) ThrowError((number), (message), __FILE__, __LINE__)

namespace {
constexpr int kBoard = 0;
constexpr int kReplyTimeoutMs = 2000;
constexpr int kEventStatusTimeoutMs = 5000;

// The format must hold exactly one %d. A text beyond 159 characters is cut, and still ends in a
// NUL.
std::string Formatted(const char* format, int value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
}  // namespace

// From the top the word holds 4 bits of type, 4 of flags, 16 of parameter and 8 of number. A PMT
// gain command with parameter 150 and the reply flag becomes 0x4100960A. A parameter above 65535
// loses its upper bits.
DWORD CKAV2::MsgEncode(DWORD type, DWORD number, DWORD param, DWORD flags) {
  // The number is not masked: a caller's number above 255 spills into the parameter.
  return type | number | ((param & 0xFFFFu) << 8) | flags;
}

// Type and flags are not shifted down, so they compare directly with the M_TYPE_ and M_FLAG_
// constants. For example, 0x1000040C gives M_TYPE_CONTROL, number 12 (MT_M6XREADY), parameter 4
// (SEND_PROCESSED) and no flags.
M6XMSG* CKAV2::MsgDecode(DWORD word, M6XMSG* out) {
  out->Type = word & 0xF0000000u;
  out->Number = word & 0xFFu;
  out->Param = (word >> 8) & 0xFFFFu;
  out->Flags = word & 0x0F000000u;
  return out;
}

// Parameter and flags take no part in the comparison.
BOOL CKAV2::MsgIs(const M6XMSG& msg, DWORD type, DWORD number) {
  return msg.Type == type && msg.Number == number ? TRUE : FALSE;
}

// A failed read ends in an exception, not in FALSE, so callers may ignore the result.
BOOL CKAV2::MsgGet(M6XMSG* out, int timeout) {
  const DWORD word = M6xGetMail(timeout, 0, kBoard);
  if (word == MAIL_FAILED) KAV2_THROW(ERR_MSGGET, engine_errors::Text(ERR_MSGGET));
  MsgDecode(word, out);
  return TRUE;
}

// Only a reply value of exactly 1 waits for an answer. Such a caller should hold m_ExchangeLock,
// as CommsCycle and GetEventStatus do, because the answer comes through mailbox 0 and another
// thread reading there could take it.
void CKAV2::MsgINTSend(DWORD type, DWORD number, DWORD param, int reply) {
  if (reply != 1) {
    M6xMailboxInterrupt(MsgEncode(type, number, param, 0), kBoard);
    return;
  }
  M6xMailboxInterrupt(MsgEncode(type, number, param, M_FLAG_REPLY), kBoard);
  M6XMSG answer{};
  // The answer is read straight from the mailbox and does not pass through MsgProcess. The first
  // message found counts as the answer: anything but MT_REPLY throws, and nothing is skipped to
  // look further.
  MsgGet(&answer, kReplyTimeoutMs);
  if (!MsgIs(answer, M_TYPE_CONTROL, MT_REPLY)) {
    KAV2_THROW(ERR_UNEXPECTED_REPLY,
               engine_errors::UnexpectedReplyText(answer.Type, answer.Number));
  }
}

// Sends as mail, without the reply flag and without waiting for an answer.
int CKAV2::MsgSend(DWORD type, DWORD number, DWORD param, int timeout, BOOL waitUntilTaken) {
  return M6xSendMail(MsgEncode(type, number, param, 0), timeout, waitUntilTaken, 0, kBoard);
}

DWORD CKAV2::GetEventStatus(DWORD* eventWord, DWORD* eventParam) {
  // An exchange of the operator's thread: the communications thread keeps off the mailboxes.
  std::lock_guard exchange(m_ExchangeLock);
  MsgINTSend(M_TYPE_CONTROL, MH_GET_EVENT_STATUS, 0, 1);
  // The DSP's three words must be read in this order. All are taken even if the caller passes null
  // pointers, since a word left behind would be read as the start of the next exchange.
  const DWORD flag = M6xGetMail(kEventStatusTimeoutMs, 0, kBoard);
  const DWORD word = M6xGetMail(kEventStatusTimeoutMs, 0, kBoard);
  const DWORD param = M6xGetMail(kEventStatusTimeoutMs, 0, kBoard);
  if (eventWord) *eventWord = word;
  if (eventParam) *eventParam = param;
  return flag;
}

int CKAV2::SetGains(int gain, int smallVolHT, int largeVolHT) {
  const struct {
    int value;
    DWORD command;
  } settings[] = {
      {gain, MH_PMT_GAIN},
      {smallVolHT, MH_SMALL_VOL_HT},
      {largeVolHT, MH_LARGE_VOL_HT},
  };
  int allQueued = 1;
  for (const auto& s : settings) {
    if (s.value == -1) continue;
    if (SendCommand(s.command, static_cast<DWORD>(s.value > 255 ? 255 : s.value)) == 0) {
      allQueued = 0;
    }
  }
  return allQueued;
}

int CKAV2::SendCommand8() { return SendCommand(MH_COMMAND_8, 0); }

// The parameter is the inverse of the flag: TRUE sends 0, FALSE sends 1.
int CKAV2::SendCommand9(BOOL flag) { return SendCommand(MH_COMMAND_9, flag ? 0u : 1u); }

// Called from HostInterruptHandler, which catches what is thrown here and sets m_bInterruptError.
// Warnings and minor errors just leave a text or a state; the serious errors throw.
void CKAV2::MsgProcess(M6XMSG msg) {
  const int number = static_cast<int>(msg.Number);
  const int param = static_cast<int>(msg.Param);
  switch (msg.Type) {
    case M_TYPE_CONTROL:
      switch (msg.Number) {
        // Accepted silently; without these cases both numbers would be reported as unrecognised.
        case 1:
        case 255:
          return;
        case MT_HALTED:
          SetRunState(M6X_HALTED);
          return;
        case MT_M6XREADY:
          // The transfer flag first: the communications thread acts once it sees the ready flag.
          switch (msg.Param) {
            case SEND_RAW:
              m_bRawFlag = 1;
              break;
            case SEND_STATUS:
              m_bStatusFlag = 1;
              break;
            case SEND_PROCESSED:
              m_bProcessedFlag = 1;
              break;
            case RECEIVE_DATA:
              m_bDataWantedFlag = 1;
              break;
            default:
              break;
          }
          // Set for an unknown offer too. The cycle then makes no transfer for it but goes on to
          // the command queue, where otherwise WaitForReady would spin until its time-out.
          m_bReadyFlag = 1;
          return;
        case MT_RESPONDING:
          SetProbeState(PROBE_RESPONDING);
          AddStatusText("KAV is now responding.");
          return;
        default:
          // MT_REPLY and the processed-data messages also end here if they arrive by interrupt, as
          // their place is in the mailbox reads of an exchange.
          AddErrorText(Formatted("Unrecognised message (#%d) received by HOST", number));
          return;
      }

    case M_TYPE_WARNING:
      switch (msg.Number) {
        case MT_BUFFER_FULL_T:
          AddErrorText("M6x warning (MT_BUFFER_FULL_T): Buffer is FULL, waiting to transfer.");
          return;
        case MT_BUFFER_FULL_A:
          AddErrorText("M6x warning (MT_BUFFER_FULL_A): Buffer is FULL, waiting to analyse data.");
          return;
        case MT_TIME_STAMP_ERROR:
          AddErrorText(
              "M6x warning (MT_TIME_STAMP_ERROR): A time-stamp inconsistency has been detected.");
          return;
        default:
          AddErrorText(Formatted("M6x warning. Unrecognised error number (%d)", number));
          return;
      }

    case M_TYPE_ERROR:
      switch (msg.Number) {
        case MT_MEM_ALLOC:
          // The throwing cases have no break: they rely on ThrowError not returning, or control
          // would run on into the next case.
          KAV2_THROW(ERR_MEM_ALLOC, engine_errors::Text(ERR_MEM_ALLOC, param));
        case MT_INVALID_MESSAGE:
          AddErrorText(Formatted(
              "M6x error (MT_INVALID_MESSAGE): Invalid message (#%d) received from HOST", param));
          return;
        case MT_INVALID_MESSAGE_TYPE:
          AddErrorText(Formatted(
              "M6x error (MT_INVALID_MESSAGE_TYPE): Invalid message type (#%d) received from HOST",
              param));
          return;
        case MT_SEND_ERROR:
          KAV2_THROW(ERR_SEND_ERROR, engine_errors::Text(ERR_SEND_ERROR, param));
        case MT_BM_TRANSFER_ERROR:
          // The parameter gives the cause, 1 to 3; any other value is put into the error text.
          switch (msg.Param) {
            case 1:
              KAV2_THROW(ERR_BM_NOT_INITIALISED, engine_errors::Text(ERR_BM_NOT_INITIALISED));
            case 2:
              KAV2_THROW(ERR_BM_BLOCK_TOO_BIG, engine_errors::Text(ERR_BM_BLOCK_TOO_BIG));
            case 3:
              KAV2_THROW(ERR_BM_INIT_FAILED, engine_errors::Text(ERR_BM_INIT_FAILED));
            default:
              KAV2_THROW(ERR_BM_UNKNOWN, engine_errors::Text(ERR_BM_UNKNOWN, param));
          }
        case MT_BAD_TIMER_INTERVAL:
          KAV2_THROW(ERR_BAD_TIMER_INTERVAL, engine_errors::Text(ERR_BAD_TIMER_INTERVAL));
        case MT_MSG_SEND_TIMEOUT:
          // The parameter uses the codes of ReadyOffer. RECEIVE_DATA (6) has no case of its own,
          // so it is reported as unspecified with its number.
          switch (msg.Param) {
            case SEND_RAW:
              KAV2_THROW(ERR_TIMEOUT_SEND_RAW, engine_errors::Text(ERR_TIMEOUT_SEND_RAW));
            case SEND_STATUS:
              KAV2_THROW(ERR_TIMEOUT_SEND_STATUS, engine_errors::Text(ERR_TIMEOUT_SEND_STATUS));
            case SEND_PROCESSED:
              KAV2_THROW(ERR_TIMEOUT_SEND_PROCESSED,
                         engine_errors::Text(ERR_TIMEOUT_SEND_PROCESSED));
            default:
              KAV2_THROW(ERR_TIMEOUT_UNSPECIFIED,
                         engine_errors::Text(ERR_TIMEOUT_UNSPECIFIED, param));
          }
        case MT_NO_PROBE_RESPONSE:
          // A silent probe does not throw, so the loop keeps running and a later MT_RESPONDING can
          // change the state again.
          SetProbeState(PROBE_NO_RESPONSE);
          return;
        case MT_NO_RESPONSE:
          SetProbeState(PROBE_STOPPED_RESPONDING);
          AddErrorText(
              "M6x error (MT_NO_RESPONSE): KAV is not responding. The instrument may be "
              "powered-down or "
              "faulty");
          return;
        case MT_KAV_POWER_LOSS:
          // Set before the throw, as nothing after it would run.
          m_bPowerLoss.Set(1);
          KAV2_THROW(ERR_POWER_LOSS, engine_errors::Text(ERR_POWER_LOSS));
        case MT_DEBUG_POINT: {
          char text[80];
          std::snprintf(text, sizeof text, "M6x DEBUG POINT:  Parameter Value: %u", msg.Param);
          AddStatusText(text);
          return;
        }
        default:
          AddErrorText(
              Formatted("M6x  error: Unrecognised error message (#%d) received by HOST", number));
          return;
      }

    case M_TYPE_COMMAND:
    // CKAV2W::MsgProcess already drops these types and unknown ones, so for that class neither
    // this case nor the default is reached.
    case M_TYPE_IGNORED:
      return;

    default:
      AddErrorText("Error in MsgProcess(). Invalid message type");
      return;
  }
}
