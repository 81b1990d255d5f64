// Event records: the code, its text, the time and the payload sorted by kind.
#include <cstdio>
#include <cstring>

#include "flightdata/KRDRead.h"

namespace {

struct EventKind {
  DWORD Code;
  const char* Text;
  int Kind;
};

constexpr EventKind kEvents[] = {
    {EVENT_SAVING_ON, "Data saving switched on", 1},
    {EVENT_SAVING_OFF, "Data saving switched off", 1},
    {EVENT_RESPONDING, "KAV responding again", 1},
    {EVENT_GAIN, "Detector gain changed", 2},
    {EVENT_LARGE_VOL_HT, "Large vol. PMT voltage set", 2},
    {EVENT_SMALL_VOL_HT, "Small vol. PMT voltage set", 2},
    {EVENT_AIRSPEED, "Airspeed entered by the operator", 2},
    {EVENT_EXCEPTION, "CKAV2 class exception", 3},
    {EVENT_LOW_DISK, "Disk-space available for storing KAV2 data islow.", 1},
    {EVENT_M6X_WARNING, "An M_TYPE_WARNING message received by the HOST.", 4},
    {EVENT_M6X_ERROR, "An M_TYPE_ERROR message received by the HOST.", 4},
    {EVENT_ALTITUDE, "Altitude entered by the operator", 2},
};

constexpr const char* kUnrecognised = "Unrecognised event number.";

// Reads a field whole, or leaves it zero when the file ends inside it.
template <typename T>
T ReadField(CKRDFileHandle& h) {
  T value{};
  size_t got = 0;
  if (!h.Read(&value, sizeof value, got) || got != sizeof value) value = T{};
  return value;
}

}  // namespace

BOOL CKRDRead::ReadEvent(EVENTINFO* ev) {
  if (!m_pCurrentFile) return TRUE;
  CKRDFileHandle& h = m_pCurrentFile->Handle;
  const int64_t pos = h.Tell();

  // A record cut off by the end of its file yields zeros for what is missing, never the
  // values of the event read before it.
  ev->Code = ReadField<DWORD>(h);
  FileTimeToKrdTime(&ev->Time, ReadField<FILETIME>(h));
  ev->Kind = 1;

  const EventKind* known = nullptr;
  for (const auto& e : kEvents) {
    if (e.Code == ev->Code) {
      known = &e;
      break;
    }
  }
  if (!known) {
    ev->Text = kUnrecognised;
    ev->Kind = 0;
  } else {
    ev->Text = known->Text;
    ev->Kind = known->Kind;
    switch (known->Kind) {
      case 2:
        ev->Value = static_cast<int>(ReadField<DWORD>(h));
        break;
      case 3:
        ev->Value = static_cast<int>(ReadField<DWORD>(h));
        ev->ExceptionTime = ReadField<FILETIME>(h);
        break;
      case 4:
        ev->MsgNumber = ReadField<DWORD>(h);
        ev->MsgParam = ReadField<DWORD>(h);
        break;
      default:
        break;
    }
  }
  h.Seek(pos, SEEK_SET);
  return TRUE;
}
