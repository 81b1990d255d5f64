#pragma once
// What the raw-data recorder reads from the engine that owns it: the raw block, the instrument
// clock latched at the acquisition start, the initialisation block, the probe's state and the
// instrument it reported, the aircraft's speed and altitude, and the engine's error object. The
// recorder calls back into the engine only to request the clock start and to queue an error
// text. The engine of the program (CKAV2W) is the one owner; tests give the recorder their own.
#include <string>

#include "acquisition/KAV2Exception.h"
#include "acquisition/KAV2Protocol.h"
#include "platform/Types.h"

class CRawDataOwner {
 public:
  virtual ~CRawDataOwner() = default;

  // Queues the clock-start command and notes the host time of the acquisition start. An engine
  // error passes to the caller as a CKAV2Exception.
  virtual void RequestClockStart() = 0;
  // The four clock-start words: the latched instrument clock as low and high 20 bits, then two
  // words the recorder does not use. The high word stays 0 until the clock has been latched.
  virtual DWORD* GetClockStart(DWORD* out) = 0;
  // PROBE_NO_RESPONSE when the probe does not answer at all.
  virtual LONG GetProbeState() const = 0;
  // The host time at which the clock start was requested.
  virtual FILETIME* GetAcqStartTime(FILETIME* out) const = 0;

  // The raw buffer, GetMaxRawWords words long (null before it exists), and the number of words
  // of the last raw block in it.
  virtual const DWORD* GetRawBuffer() const = 0;
  virtual int GetRawBlockWords() = 0;
  virtual int GetMaxRawWords() = 0;

  virtual INITBLOCK GetInitBlock() = 0;
  virtual float GetAircraftSpeed() = 0;  // m/s
  virtual float GetAltitude() = 0;
  virtual CKAV2Exception GetException() const = 0;
  // The instrument type and firmware of the latest status block that carried them, each -1
  // when the probe has reported none.
  virtual void GetReportedInstrument(LONG* type, LONG* firmware) = 0;

  // Queues a line for the operator's log (the engine's error texts).
  virtual BOOL AddErrorText(const std::string& text) = 0;
};
