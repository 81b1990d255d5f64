// The transfers of the communications cycle that fill shared members: detector words,
// particle-count and count-history triples, and the status blocks. Each reads the DSP
// program's words into a copy of its own, without a lock, and takes the member's lock only to
// store the copy: a slow DSP never holds the operator's thread at a lock, and a lock that is
// not obtained leaves no word unread in box 0, so the exchange stays in step.
#include <cstring>

#include "acquisition/KAV2.h"
#include "platform/Time.h"

#define KAV2_THROW(number, message) ThrowError((number), (message), __FILE__, __LINE__)

namespace {

using namespace std::chrono_literals;

constexpr int kBoard = 0;
constexpr int kDetectorWordTimeoutMs = 1000;
constexpr int kTripleWordTimeoutMs = 2000;
constexpr int kStatusWordTimeoutMs = 2000;
constexpr auto kDetectorLockWait = 50ms;
constexpr auto kDetectorCopyLockWait = 200ms;
constexpr auto kParticleCountLockWait = 1000ms;
constexpr auto kCountProcessLockWait = 200ms;
constexpr auto kCountHistoryLockWait = 200ms;
constexpr auto kStatusLockWait = 100ms;

// The last 100 triples of a transfer, in a fixed array: no allocation in the cycle.
struct Triples {
  double time[kCountRingLength];
  double count[kCountRingLength];
  double third[kCountRingLength];
  int read = 0;  // triples read; the newest min(read, 100) are kept
};

double AsSigned(DWORD word) { return static_cast<double>(static_cast<int32_t>(word)); }

// Appends the kept triples, oldest first, to a ring at its write index.
void StoreTriples(const Triples& t, double* times, double* counts, double* thirds,
                  int& writeIndex) {
  const int first = t.read > kCountRingLength ? t.read - kCountRingLength : 0;
  for (int i = first; i < t.read; ++i) {
    const int k = i % kCountRingLength;
    times[writeIndex] = t.time[k];
    counts[writeIndex] = t.count[k];
    thirds[writeIndex] = t.third[k];
    writeIndex = (writeIndex + 1) % kCountRingLength;
  }
}

}  // namespace

// ---- detector words ---------------------------------------------------------------------------

BOOL CKAV2::ReadDetectorData() {
  DWORD words[kDetectorWordCount];
  for (DWORD& word : words) word = M6xGetMail(kDetectorWordTimeoutMs, 0, kBoard);
  std::unique_lock lock(m_DetectorLock, kDetectorLockWait);
  if (!lock.owns_lock()) return FALSE;
  std::memcpy(m_DetectorWords, words, sizeof words);
  return TRUE;
}

int CKAV2::GetDetectorData(DWORD* out) {
  std::unique_lock lock(m_DetectorLock, kDetectorCopyLockWait);
  if (!lock.owns_lock()) return 0;
  std::memcpy(out, m_DetectorWords, sizeof m_DetectorWords);
  return 1;
}

// ---- particle counts and count history --------------------------------------------------------

int CKAV2::PrReadParticleCount(int words) {
  if (words % 3 != 0) {
    const std::string text = engine_errors::Text(ERR_COUNT_MULTIPLE, words);
    AddErrorText(text);
    KAV2_THROW(ERR_COUNT_MULTIPLE, text);
  }
  Triples t;
  const int triples = words / 3;
  for (int i = 0; i < triples; ++i) {
    const int k = i % kCountRingLength;
    try {
      t.time[k] = AsSigned(M6xGetMail(kTripleWordTimeoutMs, 0, kBoard));
      t.count[k] = AsSigned(M6xGetMail(kTripleWordTimeoutMs, 0, kBoard));
      t.third[k] = AsSigned(M6xGetMail(kTripleWordTimeoutMs, 0, kBoard));
    } catch (const CM6xException& error) {
      KAV2_THROW(ERR_COUNT_SYNC,
                 engine_errors::CountSyncBoardErrorText(error.GetErrorNumber(), i, words));
    }
    t.read = i + 1;
  }
  std::unique_lock lock(m_ParticleCountLock, kParticleCountLockWait);
  if (!lock.owns_lock()) KAV2_THROW(ERR_COUNT_SYNC, engine_errors::CountSyncTimeoutText());
  m_nNewTriples = triples;
  StoreTriples(t, m_CountTimes, m_Counts, m_CountThirds, m_nCountWriteIndex);
  if (t.read > 0) m_dLatestCount = t.count[(t.read - 1) % kCountRingLength];
  return 1;
}

int CKAV2::ReadCountHistory(int words) {
  // The words of an incomplete last triple are not read.
  Triples t;
  const int triples = words / 3;
  for (int i = 0; i < triples; ++i) {
    const int k = i % kCountRingLength;
    t.time[k] = AsSigned(M6xGetMail(kTripleWordTimeoutMs, 0, kBoard));
    t.count[k] = AsSigned(M6xGetMail(kTripleWordTimeoutMs, 0, kBoard));
    t.third[k] = AsSigned(M6xGetMail(kTripleWordTimeoutMs, 0, kBoard));
    t.read = i + 1;
  }
  std::unique_lock lock(m_CountHistoryLock, kCountHistoryLockWait);
  if (!lock.owns_lock()) return 0;
  m_nHistoryTriples = triples;
  StoreTriples(t, m_HistoryTimes, m_HistoryCounts, m_HistoryThirds, m_nHistoryWriteIndex);
  return 1;
}

BOOL CKAV2::ProcessParticleCounts(BOOL /*countMode*/) {
  std::unique_lock lock(m_ParticleCountLock, kCountProcessLockWait);
  if (!lock.owns_lock()) return 0;
  m_nNewTriples = 0;
  m_nCountWriteIndex = 0;
  return 1;
}

BOOL CKAV2::ProcessCountHistory() {
  std::unique_lock lock(m_CountHistoryLock, kCountHistoryLockWait);
  if (!lock.owns_lock()) return 0;
  m_nHistoryTriples = 0;
  m_nHistoryWriteIndex = 0;
  return 1;
}

// ---- status -----------------------------------------------------------------------------------

int CKAV2::ReceiveStatus() {
  DSPSTATUS dsp;
  PROBESTATUS probe;
  DWORD clock[kClockWordCount];
  bool keep = false;
  {
    std::unique_lock lock(m_StatusLock, kStatusLockWait);
    if (lock.owns_lock()) {
      // Words that are not read keep the values they had.
      dsp = m_DspStatus;
      probe = m_ProbeStatus;
      std::memcpy(clock, m_ClockWords, sizeof clock);
      keep = true;
    }
  }
  if (!keep) {
    // Read all the same, into a block that is thrown away.
    std::memset(&dsp, 0, sizeof dsp);
    std::memset(&probe, 0, sizeof probe);
    std::memset(clock, 0, sizeof clock);
  }
  dsp.ReceivedTick = GetTickCount();
  int failed = 0;
  for (int n = 1; n <= kStatusWordCount; ++n) {
    const DWORD word = M6xGetMail(kStatusWordTimeoutMs, 0, kBoard);
    if (word == MAIL_FAILED) {
      failed = n;
      break;
    }
    StoreStatusWord(n, word, dsp, probe, clock);
  }
  if (keep) {
    FinishStatusTransfer(dsp, probe);
    std::unique_lock lock(m_StatusLock, kStatusLockWait);
    if (lock.owns_lock()) {
      m_DspStatus = dsp;
      m_ProbeStatus = probe;
      std::memcpy(m_ClockWords, clock, sizeof clock);
    } else {
      keep = false;
    }
  }
  if (failed != 0) {
    SetCommsEvent(32, StatusWordEventParam(failed));
    KAV2_THROW(ERR_STATUS, engine_errors::Text(ERR_STATUS));
  }
  return keep ? 1 : 0;
}
