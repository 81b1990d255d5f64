// The detector CSV: per particle its time of day, its raw instrument clock and every detector
// value, one LF-ended line each, under a head line of column names.
#include <cstring>

#include "flightdata/KPD.h"
#include "flightdata/KPD_Text.h"

namespace {

constexpr const char* kDetHeadType0 =
    "Time,KAV2 Clock,D3+D8,D4+D5,D6+D7,D9,D10,D11,D12,D13,D14,D15,D16,D17,D18,"
    "D19,D20,D21,D22,D23,D24,D25,D26,D27,D28,D29,D30,D31,D32\n";
constexpr const char* kDetHeadOther =
    "Time,KAV2 Clock,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14,D15,D16,D17,D18,"
    "D19,D20,D21,D22,D23,D24,D25,D26,D27,D28,D29,D30\n";

// The longest row: the time, the clock and 28 detectors.
constexpr size_t kDetRowRoom = 16 + 2 * kpdtext::kNumberRoom + KRD_NUM_CHANNELS * 16;

}  // namespace

BOOL CKPD::DET() {
  if (!m_bFlightOpen)
    Throw("Error processing data. A flight has not been opened", 0, FALSE, nullptr, 0);
  if (m_RangeStart == 0 && m_RangeEnd == 0) SetFullRange();
  m_nOutputKind = KPD_KIND_DETECTOR;
  m_nOutputFormat = KPD_FORMAT_CSV;
  NewFile("det");
  m_nWritten = 0;
  m_nForced = 0;
  m_nIncomplete = 0;
  try {
    WriteDetectorHead();
    ExportPass(&CKPD::WriteDetectorRow);
    FinishOutput(-1);
  } catch (...) {
    CloseOutput();
    throw;
  }
  return TRUE;
}

void CKPD::WriteDetectorHead() {
  const char* head = m_Series.InstrumentType == 0 ? kDetHeadType0 : kDetHeadOther;
  OutputText(head, std::strlen(head));
}

void CKPD::WriteDetectorRow(const PARTICLE& p) {
  char* out = OutputSpace(kDetRowRoom);
  *out++ = '\'';
  out = kpdtext::TimeOfDay(out, p.RawClock + static_cast<uint64_t>(m_Series.TmConvert));
  *out++ = '\'';
  *out++ = ',';
  out = kpdtext::UInt64(out, p.RawClock);
  const DWORD n =
      m_Series.NumDetectors < KRD_NUM_CHANNELS ? m_Series.NumDetectors : KRD_NUM_CHANNELS;
  for (DWORD i = 0; i < n; ++i) {
    *out++ = ',';
    out = kpdtext::Int32(out, p.Det[i]);
  }
  *out++ = '\n';
  OutputCommit(out);
}
