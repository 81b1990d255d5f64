#pragma once
// An owner for the recorder's unit tests: every value the recorder reads from its engine is a
// plain field here, the clock start is latched (or not) as the test says, and hooks let a test
// act from inside the recorder's calls.
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/KAV2Exception.h"
#include "acquisition/RawDataOwner.h"

class FakeRecorderOwner : public CRawDataOwner {
 public:
  enum class ClockMode { Latch, Never, NoProbe, Throw };

  FakeRecorderOwner() {
    std::memset(&init, 0, sizeof init);
    acqStart = FILETIME{0x11223344u, 0x01C75123u};
  }

  void RequestClockStart() override {
    ++clockRequests;
    if (onClockRequest) onClockRequest();
    switch (clockMode) {
      case ClockMode::Latch:
        latched = true;
        break;
      case ClockMode::Never:
        break;
      case ClockMode::NoProbe:
        probeState = 3;  // the probe does not respond
        break;
      case ClockMode::Throw: {
        CKAV2Exception e;
        int action = ACTION_REPORT;
        e.Set("clock start refused", 216, FALSE, "test", 1, &action);
        throw e;
      }
    }
  }
  DWORD* GetClockStart(DWORD* out) override {
    out[0] = latched ? clockLow : 0;
    out[1] = latched ? clockHigh : 0;
    out[2] = out[3] = 0;
    return out;
  }
  LONG GetProbeState() const override { return probeState.load(); }
  FILETIME* GetAcqStartTime(FILETIME* out) const override {
    *out = acqStart;
    return out;
  }
  const DWORD* GetRawBuffer() const override { return raw.empty() ? nullptr : raw.data(); }
  int GetRawBlockWords() override { return rawWords.load(); }
  int GetMaxRawWords() override { return static_cast<int>(raw.size()); }
  INITBLOCK GetInitBlock() override { return init; }
  float GetAircraftSpeed() override {
    if (onAirspeed) {
      auto hook = std::move(onAirspeed);
      onAirspeed = nullptr;
      hook();
    }
    return airspeed;
  }
  float GetAltitude() override { return altitude; }
  CKAV2Exception GetException() const override { return exception; }
  void GetReportedInstrument(LONG* type, LONG* firmware) override {
    *type = reportedType;
    *firmware = reportedFirmware;
  }
  BOOL AddErrorText(const std::string& text) override {
    std::lock_guard lock(m_TextLock);
    m_Texts.push_back(text);
    return TRUE;
  }
  std::vector<std::string> ErrorTexts() {
    std::lock_guard lock(m_TextLock);
    return m_Texts;
  }

  // Fills the raw buffer's first `words` words with `first`, `first` + 1, ... and says that
  // many words arrived.
  void SetBlock(int words, DWORD first) {
    for (int i = 0; i < words; ++i) raw[static_cast<size_t>(i)] = first + static_cast<DWORD>(i);
    rawWords = words;
  }

  ClockMode clockMode = ClockMode::Latch;
  std::atomic<bool> latched{false};
  DWORD clockLow = 0x0ABCDu;
  DWORD clockHigh = 0x00321u;
  std::atomic<int> clockRequests{0};
  std::function<void()> onClockRequest;
  // Runs once, inside the next airspeed event (each header is followed by one).
  std::function<void()> onAirspeed;
  std::atomic<LONG> probeState{1};
  FILETIME acqStart;
  std::vector<DWORD> raw = std::vector<DWORD>(4096, 0);
  std::atomic<int> rawWords{0};
  INITBLOCK init;
  float airspeed = 0.0f;
  float altitude = 0.0f;
  CKAV2Exception exception;
  LONG reportedType = -1;
  LONG reportedFirmware = -1;

 private:
  std::mutex m_TextLock;
  std::vector<std::string> m_Texts;
};
