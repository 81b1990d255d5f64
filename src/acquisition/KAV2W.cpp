// The program's engine: the raw-block and message hooks that feed the recorder, the particle-
// count history, and the values the recorder reads.
#include "acquisition/KAV2W.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "acquisition/RawData.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kHistoryLockWait = 100ms;

}  // namespace

CKAV2W::CKAV2W() { m_DataBinning.Set(0); }

CKAV2W::~CKAV2W() {
  // The communications thread and the interrupt handler call this class's hooks: both end
  // here, while the members they use still exist.
  EndCommsThread();
  M6xClose(0);
}

int CKAV2W::OnRawBlock() {
  NoteReportedInstrument();
  if (CRawData* recorder = m_pRecorder.load()) recorder->WriteDataBlock();
  return 0;
}

void CKAV2W::MsgProcess(M6XMSG msg) {
  CRawData* recorder = m_pRecorder.load();
  switch (msg.Type) {
    case M_TYPE_CONTROL:
      if (msg.Number == MT_RESPONDING && recorder) recorder->WriteEvent(EVENT_RESPONDING, nullptr);
      break;
    case M_TYPE_WARNING:
      if (recorder) recorder->WriteEvent(EVENT_M6X_WARNING, &msg);
      break;
    case M_TYPE_ERROR:
      // Recorded first: the engine's dispatch may raise an error for it.
      if (recorder) recorder->WriteEvent(EVENT_M6X_ERROR, &msg);
      break;
    default:
      return;
  }
  CKAV2::MsgProcess(msg);
}

void CKAV2W::NoteReportedInstrument() {
  DWORD received = 0;
  LONG type = -1;
  LONG firmware = -1;
  {
    std::lock_guard lock(m_StatusLock);
    received = m_DspStatus.ReceivedTick;
    type = m_ProbeStatus.InstrumentType;
    firmware = m_ProbeStatus.Firmware;
  }
  // Until a status transfer has come in, the block holds the values its reset gave it.
  if (received == 0) {
    m_nReportedType = -1;
    m_nReportedFirmware = -1;
    return;
  }
  if (type != -1) m_nReportedType = type;
  if (firmware != -1) m_nReportedFirmware = firmware;
}

void CKAV2W::GetReportedInstrument(LONG* type, LONG* firmware) {
  // While the loop runs the status block is current; after it stopped (an error, or the
  // operator's clearing of the readings) the values noted while it ran stand.
  if (m_bCommsRunning.Get()) NoteReportedInstrument();
  *type = m_nReportedType.load();
  *firmware = m_nReportedFirmware.load();
}

BOOL CKAV2W::ProcessParticleCounts(BOOL countMode) {
  std::unique_lock lock(m_ParticleCountLock, kHistoryLockWait);
  if (!lock.owns_lock()) return 0;

  if (!m_pHistCounts) {
    m_pHistCounts = std::make_unique<double[]>(HISTORY_LENGTH);
    m_pHistTimes = std::make_unique<double[]>(HISTORY_LENGTH);
    m_pHistAges = std::make_unique<double[]>(HISTORY_LENGTH);
  }
  double* counts = m_pHistCounts.get();
  double* times = m_pHistTimes.get();
  double* ages = m_pHistAges.get();

  // A stopped loop empties the history, so that the next acquisition starts afresh.
  if (!m_bCommsRunning.Get()) {
    std::fill_n(counts, HISTORY_LENGTH, 0.0);
    std::fill_n(times, HISTORY_LENGTH, 0.0);
    std::fill_n(ages, HISTORY_LENGTH, 0.0);
    m_nNewTriples = 0;
    m_nCountWriteIndex = 0;
    m_nHistCount = 0;
  }

  // The triples that came in since the last update: those of the last transfer, or more when
  // several transfers came in between; never more than the ring keeps.
  int k = std::max(m_nNewTriples, m_nCountWriteIndex);
  k = std::clamp(k, 0, std::min(kCountRingLength, HISTORY_LENGTH));
  if (k == 0) return 1;

  const int binning = m_DataBinning.Get();
  double factor = binning / 1000.0;
  if (!countMode) {
    // cm³ sampled in one bin: m/s × 0.1 is cm per ms.
    factor = ((static_cast<double>(m_AircraftSpeed.Get()) * 0.1) *
              static_cast<double>(m_ScatteringArea.Get())) *
             binning;
  }
  // A factor of 0 or less (airspeed 0, the default) would make the scale infinite: the chart
  // then plots zero.
  m_dHistScale = factor > 0.0 ? 1.0 / factor : 0.0;

  // The oldest k drop off the end; the newest k go in at the front, the newest first.
  std::memmove(counts + k, counts, sizeof(double) * static_cast<size_t>(HISTORY_LENGTH - k));
  std::memmove(times + k, times, sizeof(double) * static_cast<size_t>(HISTORY_LENGTH - k));
  for (int j = 0; j < k; ++j) {
    const int ring =
        ((m_nCountWriteIndex - 1 - j) % kCountRingLength + kCountRingLength) % kCountRingLength;
    counts[j] = m_Counts[ring];
    times[j] = m_CountTimes[ring];
  }
  for (int i = 0; i < HISTORY_LENGTH; ++i) ages[i] = (times[0] - times[i]) / 1000.0;

  m_dRate = binning > 0 ? 1000.0 * m_dLatestCount / binning : 0.0;
  m_nHistCount = std::min(m_nHistCount + k, HISTORY_LENGTH);
  m_nNewTriples = 0;
  m_nCountWriteIndex = 0;
  return 1;
}
