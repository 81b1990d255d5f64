#pragma once
// The error object of the board wrapper.
#include "foundation/GenException.h"

class CM6xException : public CGenException {
 public:
  CM6xException() = default;
  CM6xException(const CM6xException&) = default;
  CM6xException& operator=(const CM6xException&) = default;
};
