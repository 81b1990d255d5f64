// Record scanning: flags, searches within a file and across the flight's files, the jumps to
// the start and end of the flight, loading and summarising data blocks.
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <string>

#include "flightdata/KRDRead.h"
#include "platform/Error.h"

namespace {

// Offset of the last whole word of a file of `size` bytes (records lie on word boundaries
// from the start of the file); -1 when the file holds no whole word.
int64_t LastWordOffset(int64_t size) {
  const int64_t aligned = size & ~int64_t{3};
  return aligned >= 4 ? aligned - 4 : -1;
}

// Reads the next word of a search; false at the end of the file or on a failed read.
bool NextWord(CKRDFileHandle& h, DWORD& w) { return h.ReadWord(w); }

}  // namespace

DWORD CKRDRead::PeekFlag() {
  if (!m_pCurrentFile) return 0;
  CKRDFileHandle& h = m_pCurrentFile->Handle;
  DWORD w = 0;
  if (!h.ReadWord(w)) return 0;
  h.Seek(-4, SEEK_CUR);
  return IsFlag(w);
}

int64_t CKRDRead::SkipWords(int n) {
  if (!m_pCurrentFile) return 0;
  CKRDFileHandle& h = m_pCurrentFile->Handle;
  h.Seek(static_cast<int64_t>(n) * 4, SEEK_CUR);
  m_pCurrentFile->Position = h.Tell();
  return m_pCurrentFile->Position;
}

DWORD CKRDRead::FindFlag(KRDFILE* f, DWORD flag, BOOL forward, DWORD maxBytes, DWORD moveMethod,
                         int skipWords) {
  if (!f) f = m_pCurrentFile;
  if (!f || !f->Handle.IsOpen()) return 0;
  CKRDFileHandle& h = f->Handle;
  const int64_t start = h.Tell();
  uint64_t limit = maxBytes;
  int64_t blockAt = 0;
  char text[512];

  const auto notFound = [&]() -> DWORD {
    h.Seek(start, SEEK_SET);
    return 0;
  };
  const auto seekFailed = [&](const char* what, int64_t where) {
    h.Seek(start, SEEK_SET);
    std::snprintf(text, sizeof text, what, static_cast<int>(f->FileNumber),
                  static_cast<unsigned>(where));
    Throw(text, 0, TRUE, KRD_HERE);
  };
  static constexpr const char* kToCount =
      "FindFlag Error: Could not set file pointer to the block-size entry in the current data "
      "block header\n               File: %d\nData block location: 0x%X";
  static constexpr const char* kPastBlock =
      "Could not set file pointer past current data block\n               File: %d\nData block "
      "location: 0x%X";
  static constexpr const char* kStepBack =
      "FindFlag Error: Could not move file pointer.\n    File: %d\nlocation: 0x%X";

  // Skips a data block whose flag has just been read: 8 bytes of time, the count, the words.
  // The count comes from the file, so the skip is made in 64 bits and may land far past the
  // end of the file, where the next read simply finds nothing.
  const auto skipBlockBody = [&](uint64_t& scanned) -> bool {
    blockAt = h.Tell() - 4;
    if (!h.Seek(8, SEEK_CUR)) seekFailed(kToCount, blockAt);
    DWORD n = 0;
    if (!NextWord(h, n)) return false;
    if (!h.Seek(static_cast<int64_t>(n) * 4, SEEK_CUR)) seekFailed(kPastBlock, blockAt);
    scanned += static_cast<uint64_t>(n) * 4;
    return true;
  };

  if (flag == FLAG_FOOTER) {
    // The footer lies within the last 404 bytes: searched backward from the last word.
    forward = FALSE;
    limit = KRD_FOOTER_SEARCH_BYTES;
    const int64_t last = LastWordOffset(h.Size());
    if (last < 0) return notFound();
    h.Seek(last, SEEK_SET);
  } else if (flag == FLAG_HEADER) {
    forward = TRUE;
    limit = 0;
    h.Seek(0, SEEK_SET);
  } else if (moveMethod == KRD_FROM_CURRENT) {
    if (skipWords != 0 && !h.Seek(static_cast<int64_t>(skipWords) * 4, SEEK_CUR)) {
      return notFound();  // nothing lies before the start of the file
    }
    bool pastEnd = false;
    if (!forward) {
      // A backward search from the end of the file (or beyond it) starts with its last word,
      // which then lies before the pointer and is examined like any other.
      const int64_t last = LastWordOffset(h.Size());
      if (last < 0) return notFound();
      if (h.Tell() > last) {
        h.Seek(last, SEEK_SET);
        pastEnd = true;
      }
    }
    DWORD w = 0;
    if (!pastEnd && h.ReadWord(w)) {
      h.Seek(-4, SEEK_CUR);
      if (IsFlag(w)) {
        if (!forward) {
          if (h.Tell() < 4) return notFound();
          h.Seek(-4, SEEK_CUR);
        } else if (w == FLAG_DATABLOCK) {
          uint64_t ignored = 0;
          h.Seek(4, SEEK_CUR);
          if (!skipBlockBody(ignored)) return notFound();
        } else {
          h.Seek(4, SEEK_CUR);
        }
      }
    }
  } else if (moveMethod == KRD_FROM_START) {
    h.Seek(0, SEEK_SET);
  } else if (moveMethod == KRD_FROM_END) {
    const int64_t last = LastWordOffset(h.Size());
    if (last < 0) return notFound();
    h.Seek(last, SEEK_SET);
  } else {
    return notFound();
  }

  uint64_t scanned = 0;
  for (;;) {
    // The word at offset 0 is never examined by a backward search.
    if (!forward && h.Tell() == 0) return notFound();
    DWORD w = 0;
    if (!NextWord(h, w)) return notFound();
    scanned += 4;
    if (flag != 0 ? w == flag : IsFlag(w) != 0) {
      h.Seek(-4, SEEK_CUR);
      f->Position = h.Tell();
      m_pCurrentFile = f;
      return w;
    }
    if (forward) {
      if (w == FLAG_DATABLOCK && !skipBlockBody(scanned)) return notFound();
    } else {
      // Back onto the word before the one just read.
      if (!h.Seek(-8, SEEK_CUR)) seekFailed(kStepBack, h.Tell());
      if (h.Tell() == 0) return notFound();
    }
    if (limit != 0 && scanned > limit) return notFound();
  }
}

DWORD CKRDRead::FindEntry(int direction, DWORD flag) {
  if (!m_bFlightOpen) {
    Throw("A flight must be opened before searching for entries in the data. ", 7, FALSE, KRD_HERE);
  }
  KRDFILE* const startFile = m_pCurrentFile;
  if (!startFile) return 0;
  const int64_t startPos = startFile->Handle.Tell();
  const auto restore = [&]() -> DWORD {
    m_pCurrentFile = startFile;
    startFile->Handle.Seek(startPos, SEEK_SET);
    return 0;
  };
  const bool headerOrFooter = flag == FLAG_HEADER || flag == FLAG_FOOTER;
  const int missingCode = flag == FLAG_HEADER ? 1 : 4;
  DWORD found = 0;

  if (direction == 1) {
    if (headerOrFooter) {
      if (startFile->LastFile || !startFile->Next) return restore();
      KRDFILE* next = startFile->Next;
      m_pCurrentFile = next;
      next->Handle.Seek(0, SEEK_SET);
      found = FindFlag(next, flag, TRUE, 0, KRD_FROM_CURRENT, 0);
      if (!found) {
        next->Error = missingCode;
        return restore();
      }
    } else {
      KRDFILE* f = startFile;
      for (;;) {
        found = FindFlag(f, flag, TRUE, 0, KRD_FROM_CURRENT, 0);
        if (found) break;
        if (f->LastFile || !f->Next) return restore();
        f = f->Next;
        m_pCurrentFile = f;
        f->Handle.Seek(0, SEEK_SET);
      }
    }
  } else if (direction == -1) {
    if (!FindEntry(0, 0)) return restore();
    KRDFILE* f = m_pCurrentFile;
    if (headerOrFooter) {
      if (f->FileNumber == 1 || !f->Prev) return restore();
      KRDFILE* prev = f->Prev;
      m_pCurrentFile = prev;
      prev->Handle.Seek(0, SEEK_SET);
      found = FindFlag(prev, flag, TRUE, 0, KRD_FROM_CURRENT, 0);
      if (!found) {
        prev->Error = missingCode;
        return restore();
      }
    } else {
      int skip = -1;
      for (;;) {
        found = FindFlag(f, flag, FALSE, 0, KRD_FROM_CURRENT, skip);
        if (found) break;
        if (f->FileNumber == 1 || !f->Prev) return restore();
        f = f->Prev;
        m_pCurrentFile = f;
        f->Handle.Seek(0, SEEK_END);
        skip = 0;  // from the end, the file's last word is the first one examined
      }
    }
  } else if (direction == 0) {
    if (headerOrFooter) {
      found = FindFlag(startFile, flag, TRUE, 0, KRD_FROM_CURRENT, 0);
    } else {
      found = PeekFlag();
      if (!found) found = FindFlag(startFile, 0, FALSE, 0, KRD_FROM_CURRENT, 0);
    }
    if (!found) {
      startFile->Error = 8;
      return restore();
    }
  } else {
    return 0;
  }

  m_pCurrentFile->Position = m_pCurrentFile->Handle.Tell();
  if (direction != 0) m_Block.Invalidate();
  return found;
}

int CKRDRead::GoTo(int where) {
  if (!m_bFlightOpen) {
    Throw(
        "Error in CKRDRead::GoTo().\nCannot go to specified position in flight data. A "
        "flight has not been opened. ",
        7, FALSE, KRD_HERE);
  }
  KRDFILE* const previous = m_pCurrentFile;
  KRDFILE* target = nullptr;
  bool toEnd = false;
  switch (where) {
    case GOTO_FIRST:
      target = m_Series.NumFiles > 0 ? m_Files[0].get() : nullptr;
      break;
    case GOTO_NEXT_FILE:
      if (!m_pCurrentFile || m_pCurrentFile->LastFile || !m_pCurrentFile->Next) {
        // In the last file nothing moves, and the block in memory stays.
        if (m_pCurrentFile) m_pCurrentFile->Position = m_pCurrentFile->Handle.Tell();
        return 1;
      }
      target = m_pCurrentFile->Next;
      break;
    case GOTO_LAST:
      target = m_Series.NumFiles > 0 ? m_Files[static_cast<size_t>(m_Series.NumFiles - 1)].get()
                                     : nullptr;
      toEnd = true;
      break;
    default:
      Throw(nullptr, 0, TRUE, KRD_HERE);
  }
  if (!target) {
    platform::SetLastErrorFromErrno(EBADF);
    Throw(nullptr, 0, TRUE, KRD_HERE);
  }
  m_pCurrentFile = target;
  // A new pass through the flight sees each file as it is now.
  target->Handle.DropBuffer();
  if (!target->Handle.Seek(0, toEnd ? SEEK_END : SEEK_SET)) {
    m_pCurrentFile = previous;
    char text[600];
    std::snprintf(text, sizeof text,
                  toEnd ? "Cannot navigate to %s (File: %d, end of file)"
                        : "Cannot navigate to %s (File: %d, start of file)",
                  target->Path.c_str(), static_cast<int>(target->FileNumber));
    Throw(text, 0, TRUE, KRD_HERE);
  }
  m_Block.Invalidate();
  target->Position = target->Handle.Tell();
  return 1;
}

uint64_t CKRDRead::WordsPresent(KRDFILE* f, int64_t dataAddress, uint64_t numWords) const {
  const int64_t size = f->Handle.Size();
  if (size <= dataAddress) return 0;
  const auto available = static_cast<uint64_t>(size - dataAddress) / 4;
  return numWords < available ? numWords : available;
}

BOOL CKRDRead::ReadDataBlock(KRDTIME* timeSaved) {
  KRDFILE* f = m_pCurrentFile;
  char text[256];
  if (!f) {
    platform::SetLastErrorFromErrno(EBADF);
    SetError("Read failure at 0x0 (File # 0)in ReadDataBlock.", 0, TRUE, KRD_HERE);
    return FALSE;
  }
  CKRDFileHandle& h = f->Handle;
  const int64_t flagPos = h.Tell();
  DATABLOCKREC rec{};
  size_t got = 0;
  const bool ok = h.Read(&rec, sizeof rec, got);
  // A head cut off by the end of the file is a failed read, and so is a word count beyond the
  // largest block the engine can deliver: a damaged count must not size the buffer.
  if (!ok || got != sizeof rec || rec.NumWords > KRD_MAX_BLOCK_WORDS) {
    int64_t at = flagPos + static_cast<int64_t>(got);
    if (ok && got != sizeof rec) platform::SetLastErrorFromErrno(ENODATA);
    if (ok && got == sizeof rec) {
      platform::SetLastErrorFromErrno(EOVERFLOW);
      at = flagPos + 12;
    }
    h.Seek(flagPos, SEEK_SET);
    std::snprintf(text, sizeof text, "Read failure at 0x%X (File # %d)in ReadDataBlock.",
                  static_cast<unsigned>(at), static_cast<int>(f->FileNumber));
    SetError(text, 0, TRUE, KRD_HERE);
    return FALSE;
  }
  if (timeSaved) FileTimeToKrdTime(timeSaved, rec.TimeSaved);
  if (!m_Block.Read(f, static_cast<int>(rec.NumWords))) {
    h.Seek(flagPos, SEEK_SET);
    m_Block.Invalidate();
    SetError("Error in ReadDataBlock(). Memory allocation/re-allocation failure.", 6, FALSE,
             KRD_HERE);
    return FALSE;
  }
  h.Seek(flagPos, SEEK_SET);
  return TRUE;
}

BOOL CKRDRead::GetDataBlockInfo(DATABLOCKINFO* out) {
  *out = DATABLOCKINFO{};
  KRDFILE* f = m_pCurrentFile;
  char text[600];
  if (!f) {
    platform::SetLastErrorFromErrno(EBADF);
    SetError("Read failure at 0x0 (File # 0)in GetDataBlockInfo.", 0, TRUE, KRD_HERE);
    return FALSE;
  }
  CKRDFileHandle& h = f->Handle;
  const int64_t flagPos = h.Tell();
  const auto back = [&]() { h.Seek(flagPos, SEEK_SET); };
  const auto readFailure = [&](int64_t at) -> BOOL {
    back();
    std::snprintf(text, sizeof text, "Read failure at 0x%X (File # %d)in GetDataBlockInfo.",
                  static_cast<unsigned>(at), static_cast<int>(f->FileNumber));
    SetError(text, 0, TRUE, KRD_HERE);
    return FALSE;
  };
  const auto missingData = [&](int64_t at) -> BOOL {
    back();
    f->Error = 7;
    std::snprintf(text, sizeof text, "Missing data located in %s at position 0x%X.",
                  f->Path.c_str(), static_cast<unsigned>(at));
    SetError(text, 8, FALSE, KRD_HERE);
    return FALSE;
  };
  const auto noTimes = [&]() -> BOOL {
    out->FirstTime = 0;
    out->LastTime = 0;
    back();
    return TRUE;
  };

  DATABLOCKREC rec{};
  size_t got = 0;
  if (!h.Read(&rec, sizeof rec, got) || got != sizeof rec) {
    if (got != sizeof rec) platform::SetLastErrorFromErrno(ENODATA);
    return readFailure(flagPos + static_cast<int64_t>(got));
  }
  if (rec.NumWords > KRD_MAX_BLOCK_WORDS) {
    platform::SetLastErrorFromErrno(EOVERFLOW);
    return readFailure(flagPos + 12);
  }
  out->FileNumber = f->FileNumber;
  out->SeriesId = m_Series.SeriesId;
  FileTimeToKrdTime(&out->TimeSaved, rec.TimeSaved);
  out->NumWords = rec.NumWords;
  const int64_t data = flagPos + static_cast<int64_t>(sizeof rec);
  out->DataAddress = static_cast<DWORD>(data);
  // A block cut short by the end of its file is summarised over the words that are there.
  const uint64_t n = WordsPresent(f, data, rec.NumWords);
  const DWORD lastIndex = m_Series.LastWordIndex;

  // The first particle with a clock: an index-0 word, then indices in sequence up to 9.
  uint64_t count = 0;
  DWORD w = 0;
  for (;;) {
    bool start = false;
    while (count < n) {
      if (!h.ReadWord(w)) return readFailure(h.Tell());
      ++count;
      if (KrdWordIndex(w) == 0) {
        start = true;
        break;
      }
    }
    if (!start) return noTimes();
    DWORD previous = 0;
    DWORD low = 0;
    DWORD high = 0;
    bool done = false;
    while (count < n) {
      if (!h.ReadWord(w)) return readFailure(h.Tell());
      ++count;
      const DWORD index = KrdWordIndex(w);
      if (index != previous + 1) return missingData(h.Tell());
      previous = index;
      if (index == 4) low = w & KRD_CLOCK_HALF_MASK;
      if (index == 9) {
        high = w & KRD_CLOCK_HALF_MASK;
        done = true;
        break;
      }
    }
    if (!done) return noTimes();
    out->FirstClock = KrdClockValue(low, high);
    out->FirstTime = out->FirstClock + static_cast<uint64_t>(m_Series.TmConvert);
    if (out->FirstClock != 0) break;
  }

  // The last particle with a clock, walking backward from the last word: the format's last
  // index, then indices counting down to 4.
  const int64_t lastAddress = data + static_cast<int64_t>(n) * 4 - 4;
  out->LastAddress = static_cast<DWORD>(lastAddress);
  int64_t pos = lastAddress;
  uint64_t remaining = n;
  const auto previousWord = [&](DWORD& word) -> bool {
    if (!h.Seek(pos, SEEK_SET) || !h.ReadWord(word)) return false;
    pos -= 4;
    --remaining;
    return true;
  };
  for (;;) {
    bool end = false;
    while (remaining > 0) {
      if (!previousWord(w)) return readFailure(pos);
      if (KrdWordIndex(w) == lastIndex) {
        end = true;
        break;
      }
    }
    if (!end) return noTimes();
    DWORD previous = lastIndex;
    DWORD low = 0;
    DWORD high = 0;
    bool done = false;
    while (remaining > 0) {
      if (!previousWord(w)) return readFailure(pos);
      const DWORD index = KrdWordIndex(w);
      if (index + 1 != previous) return missingData(pos + 8);
      previous = index;
      if (index == 9) high = w & KRD_CLOCK_HALF_MASK;
      if (index == 4) {
        low = w & KRD_CLOCK_HALF_MASK;
        done = true;
        break;
      }
    }
    if (!done) return noTimes();
    out->LastClock = KrdClockValue(low, high);
    out->LastTime = out->LastClock + static_cast<uint64_t>(m_Series.TmConvert);
    if (out->LastClock != 0) {
      out->Valid = 1;
      back();
      return TRUE;
    }
  }
}

BOOL CKRDRead::GetDataBlockInfoEx(DATABLOCKINFOEX* out) {
  *out = DATABLOCKINFOEX{};
  DATABLOCKINFO info;
  if (!GetDataBlockInfo(&info)) return FALSE;
  static_cast<DATABLOCKINFO&>(*out) = info;
  KRDFILE* const f = m_pCurrentFile;
  const int64_t flagPos = f->Handle.Tell();
  char text[512];

  if (info.NumWords < 10 * m_Series.WordsPerParticle) {
    std::snprintf(text, sizeof text,
                  "CKRDRead::GetDataBlockInfoEx()\nThere is not enough particle data to retrieve "
                  "extended data block information\n\nLocation:\n     File: %d\nLocation : 0x%X",
                  static_cast<int>(f->FileNumber), static_cast<unsigned>(flagPos));
    SetError(text, 1, FALSE, KRD_HERE);
    out->Valid = 0;
    return TRUE;
  }
  if (!m_Block.IsValid() && !ReadDataBlock(nullptr)) {
    out->Valid = 0;
    return FALSE;
  }
  DWORD* const savedCur = m_Block.m_pCur;
  const BOOL savedAtStart = m_Block.m_bAtStart;
  const BOOL savedAtEnd = m_Block.m_bAtEnd;
  const DWORD blockPos = m_Block.m_nFilePos;
  const KRDFILE* const blockFile = m_Block.m_pFile;
  m_Block.m_pCur = m_Block.m_pStart;
  m_Block.m_bAtStart = 1;
  m_Block.m_bAtEnd = m_Block.m_nCount == 0;

  DWORD channels = 0;
  while (ReadParticle(nullptr)) {
    if (!m_Block.IsValid() || m_Block.m_nFilePos != blockPos || m_Block.m_pFile != blockFile) {
      // The particle came from the next block: the block asked about has been read whole.
      FindEntry(-1, FLAG_DATABLOCK);
      m_Block.Invalidate();
      if (!ReadDataBlock(nullptr)) {
        out->Valid = 0;
        throw CGenException(m_Exception);
      }
      break;
    }
    const PARTICLE& p = m_Particle;
    // Only a complete particle carries a converted sensor value; an incomplete one holds the
    // zeros it started with and would pass them off as readings.
    if (!p.Valid) continue;
    switch (p.Mux) {
      case 1:
        out->Mux1 = p.Sensor;
        break;
      case 2:
        out->Mux2 = p.Sensor;
        break;
      case 3:
        out->Mux3 = p.Sensor;
        break;
      case 4:
        out->Mux4 = p.Sensor;
        break;
      case 6:
        out->Mux6 = p.Sensor;
        break;
      case 7:
        out->Mux7 = p.Sensor;
        break;
      case 8:
        if (p.Sensor == FLT_MAX) {
          out->Laser = p.SensorRaw;
          out->LaserIsCalibrated = 0;
        } else {
          out->Laser = p.Sensor;
          out->LaserIsCalibrated = 1;
        }
        break;
      case 9:
        out->Mux9 = p.FirmwareByte >= 1 ? static_cast<double>(p.Sensor) : DBL_MAX;
        break;
      default:
        break;
    }
    if (p.Mux >= 1 && p.Mux <= 9 && p.Mux != 5) channels |= 1u << p.Mux;
    out->DepTemp = p.DepTemp;
    if (channels == 0x3DE || p.RawClock >= info.LastClock) break;
  }

  m_pCurrentFile = f;
  f->Handle.Seek(flagPos, SEEK_SET);
  f->Position = flagPos;
  if (channels == 0x3DE) {
    if (m_Block.IsValid() && m_Block.m_nFilePos == blockPos && m_Block.m_pFile == blockFile) {
      m_Block.m_pCur = savedCur;
      m_Block.m_bAtStart = savedAtStart;
      m_Block.m_bAtEnd = savedAtEnd;
    }
    return TRUE;
  }
  std::snprintf(text, sizeof text,
                "CKRDRead::GetDataBlockInfoEx()\nAll particles in data block read but not all "
                "sensor data retrieved\n\nLocation:\n     File: %d\nLocation : %0xX",
                static_cast<int>(f->FileNumber), static_cast<unsigned>(flagPos));
  SetError(text, 1, FALSE, KRD_HERE);
  out->Valid = 0;
  return TRUE;
}
