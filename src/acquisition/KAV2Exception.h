#pragma once
// The error object of the engine: a CGenException with what the operator interface is to do
// about the error.
#include "foundation/GenException.h"

enum ExceptionAction : int {
  ACTION_NONE = 0,
  ACTION_RESTART = 1,
  ACTION_TERMINATE_TARGET = 2,
  ACTION_WARNING = 3,
  ACTION_REPORT = 4,
  ACTION_STOP_ACQUISITION = 5,
};

class CKAV2Exception : public CGenException {
 public:
  CKAV2Exception() = default;
  CKAV2Exception(const CKAV2Exception&) = default;
  CKAV2Exception& operator=(const CKAV2Exception&) = default;

  // CGenException::Set with the first five, then the action pointed to (ACTION_NONE for NULL).
  void Set(const char* message, int errorNumber, BOOL win32Error, const char* sourceFile, int line,
           int* action) override;
  // Every field of another error object (a board error), with the given action.
  void CopyFrom(const CGenException& other, int action);
  int GetAction() const { return m_nAction; }

 private:
  int m_nAction = ACTION_NONE;
};
