/*
 * Fills the engine's error object, keeping the action beside the base-class fields, which are
 * either set singly or assigned whole through a cast.
 */
#include "acquisition/KAV2Exception.h"

void CKAV2Exception::Set(const char* message, int errorNumber, BOOL win32Error,
                         const char* sourceFile, int line, int* action) {
  CGenException::Set(message, errorNumber, win32Error, sourceFile, line, action);
  m_nAction = action ? *action : ACTION_NONE;
}

void CKAV2Exception::CopyFrom(const CGenException& other, int action) {
  static_cast<CGenException&>(*this) = other;
  m_nAction = action;
}
