#pragma once
// A queue of text lines under its own lock (400 ms): the engine's error texts and status texts,
// which the operator interface drains into its log window.
#include <chrono>
#include <mutex>
#include <string>

#include "acquisition/TimedMutex.h"
#include "platform/Types.h"

class CTextQueue {
 public:
  static constexpr std::chrono::milliseconds kLockWait{400};

  // Appends the text and a line feed; FALSE, the text dropped, when the lock is not obtained.
  BOOL Add(const std::string& text);
  // The first line without its line feed, removed from the queue; FALSE when the queue is
  // empty or the lock is not obtained.
  BOOL Get(std::string& out);

 private:
  CTimedMutex m_Lock;
  std::string m_Text;
};
