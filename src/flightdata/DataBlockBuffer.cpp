#include "flightdata/DataBlockBuffer.h"

#include <algorithm>
#include <new>

#include "flightdata/KRDRecords.h"

void CDataBlockBuffer::Invalidate() {
  m_bAtStart = 0;
  m_bAtEnd = 0;
  m_nFilePos = 0;
  m_nFileNumber = 0;
  m_pFile = nullptr;
  m_bValid = 0;
  m_pCur = nullptr;
}

BOOL CDataBlockBuffer::Allocate(int nWords) {
  const auto n = static_cast<DWORD>(std::max(nWords, 0));
  if (!m_pWords || n > m_nCapacity) {
    // At least one word is always allocated, so that the pointers of an empty block still
    // point into the buffer.
    const DWORD capacity = std::max<DWORD>(n, 1);
    std::unique_ptr<DWORD[]> words(new (std::nothrow) DWORD[capacity]());
    if (!words) {
      m_pWords.reset();
      m_nCapacity = 0;
      m_nCount = 0;
      m_pStart = m_pCur = m_pLast = nullptr;
      Invalidate();
      return FALSE;
    }
    m_pWords = std::move(words);
    m_nCapacity = capacity;
  }
  m_pStart = m_pWords.get();
  m_nCount = n;
  m_pLast = n > 0 ? m_pStart + (n - 1) : m_pStart;
  return TRUE;
}

BOOL CDataBlockBuffer::Read(KRDFILE* f, int nWords) {
  if (!Allocate(nWords)) return FALSE;
  m_nFilePos = static_cast<DWORD>(f->Handle.Tell());
  size_t got = 0;
  // A read that fails or stops short leaves the words it got; the rest of the block is not
  // there, and reading simply ends after the last whole word.
  f->Handle.Read(m_pStart, static_cast<size_t>(m_nCount) * 4, got);
  const auto words = static_cast<DWORD>(got / 4);
  if (words < m_nCount) {
    m_nCount = words;
    m_pLast = words > 0 ? m_pStart + (words - 1) : m_pStart;
  }
  m_pCur = m_pStart;
  m_nFileNumber = f->FileNumber;
  m_pFile = f;
  m_bAtEnd = m_nCount == 0;
  m_bAtStart = 1;
  m_bValid = 1;
  return TRUE;
}

void CDataBlockBuffer::ToEnd() {
  m_pCur = m_pLast;
  m_bAtEnd = 1;
  m_bAtStart = m_nCount == 0;
}

void CDataBlockBuffer::GoToIndex(int i) {
  if (i < 0) i = 0;
  if (m_nCount == 0) {
    if (m_bValid) m_pCur = m_pStart;
    return;
  }
  const auto index = static_cast<DWORD>(i);
  if (index >= m_nCount) {
    m_pCur = m_pLast;
    m_bAtEnd = 1;
    m_bAtStart = 0;
  } else if (index > 0) {
    m_pCur = m_pStart + index;
    m_bAtEnd = 0;
    m_bAtStart = 0;
  } else if (m_bValid) {
    m_pCur = m_pStart;
  }
}

BOOL CDataBlockBuffer::GoToIndex(int i, uint64_t* clock) {
  GoToIndex(i);
  return GetParticleTime(clock);
}

void CDataBlockBuffer::SetPos(DWORD* p) {
  if (!m_bValid || m_nCount == 0 || p < m_pStart || p > m_pLast) return;
  m_pCur = p;
  // The cursor stands on p, so it has not passed the last word: a following ReadParticle
  // starts with p, also when p is the block's last word.
  m_bAtEnd = 0;
  m_bAtStart = p == m_pStart;
}

BOOL CDataBlockBuffer::SetPos(DWORD* p, uint64_t* clock) {
  SetPos(p);
  return GetParticleTime(clock);
}

void CDataBlockBuffer::PlaceOn(DWORD i) {
  m_pCur = m_pStart + std::min(i, m_nCount - 1);
  m_bAtEnd = 0;
  m_bAtStart = m_pCur == m_pStart;
}

BOOL CDataBlockBuffer::GetParticleTime(uint64_t* clock) {
  if (!m_bValid || m_nCount == 0) return FALSE;
  // Back to the first word of the particle that holds the cursor's word.
  DWORD* first = m_pCur;
  while (KrdWordIndex(*first) != 0) {
    if (first == m_pStart) {
      m_bAtStart = 1;
      m_pCur = m_pStart;
      return FALSE;
    }
    --first;
  }
  for (;;) {
    // Forward to the particle's own index-4 and index-9 words. The next index-0 word ends the
    // particle: one cut short before them has no clock of its own, and the clock is then the
    // next particle's.
    DWORD low = 0;
    DWORD high = 0;
    bool haveLow = false;
    DWORD* p = first;
    DWORD* nextFirst = nullptr;
    while (p < m_pLast) {
      ++p;
      const DWORD index = KrdWordIndex(*p);
      if (index == 0) {
        nextFirst = p;
        break;
      }
      if (!haveLow) {
        if (index == 4) {
          low = *p & KRD_CLOCK_HALF_MASK;
          haveLow = true;
        }
      } else if (index == 9) {
        high = *p & KRD_CLOCK_HALF_MASK;
        *clock = KrdClockValue(low, high);
        m_pCur = first;
        m_bAtEnd = 0;
        m_bAtStart = first == m_pStart;
        return TRUE;
      }
    }
    if (!nextFirst) {
      m_pCur = m_pLast;
      m_bAtEnd = 1;
      m_bAtStart = 0;
      return FALSE;
    }
    first = nextFirst;
  }
}
