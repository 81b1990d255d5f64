#pragma once
// The engine's error numbers, their messages and the action each one asks of the operator
// interface.
#include <string>

#include "platform/Types.h"

enum EngineErrorCode : int {
  ERR_PROCESSED_DATA = 3,
  ERR_RAW_BLOCK_SIZE = 4,
  ERR_READY_TIMEOUT = 6,
  ERR_SYSTEM_EXCEPTION = 7,
  ERR_UNKNOWN_EXCEPTION = 8,
  ERR_MEM_ALLOC = 200,
  ERR_SEND_ERROR = 201,
  ERR_MSGGET = 202,
  ERR_STATUS = 203,
  ERR_COMMS_NOT_RUNNING = 204,
  ERR_BAD_TIMER_INTERVAL = 205,
  ERR_INIT_BAD_HANDSHAKE = 207,
  ERR_RAWBUF_NOT_LOADED = 209,
  ERR_RAWBUF_ALLOC = 210,
  ERR_BM_NOT_INITIALISED = 211,
  ERR_BM_BLOCK_TOO_BIG = 212,
  ERR_BM_INIT_FAILED = 213,
  ERR_BM_UNKNOWN = 214,
  ERR_POWER_LOSS = 215,
  ERR_UNEXPECTED_REPLY = 216,
  ERR_TIMEOUT_SEND_RAW = 217,
  ERR_TIMEOUT_SEND_STATUS = 218,
  ERR_TIMEOUT_SEND_PROCESSED = 219,
  ERR_TIMEOUT_UNSPECIFIED = 220,
  ERR_CONFIG_REPLY = 221,
  ERR_THREAD_START = 222,
  ERR_RUN_TIMEOUT = 223,
  ERR_COUNT_SYNC = 224,
  ERR_COUNT_MULTIPLE = 225,
};

// Where errors 7 and 8 were caught.
enum class EngineErrorSite { CommsThread, InterruptHandler };

namespace engine_errors {

// The action of an engine error number; ACTION_NONE for a number that is not one.
int ActionOf(int number);
// Whether the number is one of the engine's.
bool IsEngineError(int number);

// The message of an error whose text has no value in it (3, 4, 6, 202 to 205, 207, 209, 211
// to 213, 215, 217 to 219, 221 to 223); empty for any other number.
std::string Text(int number);
// The message of an error formatted from one value: 200, 201, 214 and 220 (the Param), 210
// (the word count), 225 (the word count); empty for any other number.
std::string Text(int number, int value);
// 216, from the reply's Type and Number.
std::string UnexpectedReplyText(DWORD type, DWORD number);
// 7 and 8, by where they were caught.
std::string SystemExceptionText(EngineErrorSite site);
std::string UnknownExceptionText(EngineErrorSite site);
// 224: the lock was not obtained.
std::string CountSyncTimeoutText();
// 224: a board error while reading the triples; the time-out (board error 120) names the
// datum being read (the triple's index from 0) and the word count.
std::string CountSyncBoardErrorText(int boardError, int tripleIndex, int wordCount);

}  // namespace engine_errors
