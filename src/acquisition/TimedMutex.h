#pragma once
// The engine's timed lock is the foundation's, shared with the flight-data reader.
#include "foundation/TimedMutex.h"
