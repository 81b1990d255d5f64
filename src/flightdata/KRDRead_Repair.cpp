// The flight's error report, the repair in memory of a file without footer, and the tool that
// makes a file of a flight its last file on disk.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "flightdata/KRDFooterRule.h"
#include "flightdata/KRDRead.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

const char* ReportLine(int code) {
  switch (code) {
    case 1:
      return "A missing flag error in file %d (%s). This is not currently processed!\n";
    case 2:
      return "A series ID mismatch occurs in file %d (%s). This is not currently processed!\n";
    case 3:
      return "File %d has the wrong format (%s).\n";
    case 4:
      return "Missing footer in file %d (%s). Data recovery attempted\n";
    case 5:
      return "The global footer is corrupted in file %d (%s). This is not currently processed!\n";
    case 7:
      return "There appears to be particle data missing in file %d (%s). This is not currently "
             "processed!\n";
    case 8:
      return "A flag was expected during a search in file %d (%s).  This is not currently "
             "processed!\n";
    default:
      return nullptr;
  }
}

}  // namespace

BOOL CKRDRead::BuildErrorReport(std::string& out) {
  out.clear();
  bool any = false;
  for (int i = 1; i <= m_Series.NumFiles; ++i) {
    KRDFILE* const f = FileAt(i);
    if (!f) continue;
    const char* line = ReportLine(f->Error);
    if (!line) continue;
    if (f->Error == 4) RepairFileRecord(f, i);
    const int needed =
        std::snprintf(nullptr, 0, line, static_cast<int>(f->FileNumber), f->Path.c_str());
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), line, static_cast<int>(f->FileNumber), f->Path.c_str());
    text.resize(static_cast<size_t>(needed));
    out += text;
    any = true;
  }
  if (!any) {
    out = "No errors\n";
    return FALSE;
  }
  return TRUE;
}

BOOL CKRDRead::GetErrorReport(std::string& out) const {
  out = m_ErrorReport;
  return m_bErrorsPresent;
}

BOOL CKRDRead::RepairMissingFooter(int fileNumber) {
  for (int i = 1; i <= m_Series.NumFiles; ++i) {
    KRDFILE* const f = FileAt(i);
    if (f && f->FileNumber == static_cast<DWORD>(fileNumber)) {
      RepairFileRecord(f, i);
      break;
    }
  }
  return TRUE;
}

const KRDWORDFORMAT* CKRDRead::ProvisionalWordFormat() const {
  if (m_Series.FormatVersion == KRD_OLDEST_FORMAT_VERSION) {
    return FindKrdWordFormat(0, m_Series.FirmwareFlag != 0 ? 1 : 0);
  }
  return FindKrdWordFormat(m_Series.InstrumentType, m_Series.Firmware);
}

bool CKRDRead::LearnInstrumentFromData(KRDFILE* f) {
  // The first blocks hold whole particles unless the recording stopped at once: a bounded
  // look is enough, and a damaged file costs no more.
  constexpr int kMaxBlocks = 64;
  constexpr uint64_t kMaxWords = 4096;
  constexpr DWORD kShortLastIndex = 19;
  CKRDFileHandle& h = f->Handle;
  KRDFILE* const current = m_pCurrentFile;
  const int64_t saved = h.Tell();
  const auto restore = [&](bool result) {
    m_pCurrentFile = current;
    h.Seek(saved, SEEK_SET);
    return result;
  };
  try {
    BOOL more = FindDataBlock(BLOCK_FIRST, f);
    std::vector<DWORD> words;
    for (int block = 0; more && block < kMaxBlocks; ++block) {
      const int64_t flag = h.Tell();
      DATABLOCKREC rec{};
      size_t got = 0;
      if (h.Read(&rec, sizeof rec, got) && got == sizeof rec &&
          rec.NumWords <= KRD_MAX_BLOCK_WORDS) {
        uint64_t n = WordsPresent(f, flag + static_cast<int64_t>(sizeof rec), rec.NumWords);
        if (n > kMaxWords) n = kMaxWords;
        words.assign(static_cast<size_t>(n), 0);
        if (n > 0 && h.Read(words.data(), static_cast<size_t>(n) * 4, got)) {
          words.resize(got / 4);
          // A particle's words carry the indices 0, 1, 2, ...: the word after index 19 is its
          // index 20 in the longer format and the next particle's index 0 in the shorter one.
          for (size_t i = 0; i + kShortLastIndex + 1 < words.size(); ++i) {
            bool run = true;
            for (DWORD k = 0; k <= kShortLastIndex && run; ++k) {
              run = KrdWordIndex(words[i + k]) == k;
            }
            if (!run) continue;
            const DWORD after = KrdWordIndex(words[i + kShortLastIndex + 1]);
            if (after != 0 && after != kShortLastIndex + 1) continue;
            const DWORD firmwareByte = (words[i + kShortLastIndex] >> 12) & 0xFF;
            if (after == 0) {
              m_Series.InstrumentType = 0;
              m_Series.Firmware = 0;
            } else {
              // The type-1 probe leaves the firmware byte 0; a type-0 probe puts its firmware
              // there.
              m_Series.InstrumentType = firmwareByte == 0 ? 1 : 0;
              m_Series.Firmware = firmwareByte;
            }
            return restore(true);
          }
        }
      }
      h.Seek(flag, SEEK_SET);
      more = FindDataBlock(BLOCK_NEXT, f);
    }
  } catch (const CGenException&) {
    // A file whose blocks cannot be walked tells nothing.
  } catch (const std::bad_alloc&) {
  }
  return restore(false);
}

BOOL CKRDRead::FirstBlockSummary(KRDFILE* f, DATABLOCKINFO* info) {
  BOOL more = FindDataBlock(BLOCK_FIRST, f);
  while (more) {
    if (GetDataBlockInfo(info) && info->Valid) return TRUE;
    more = FindDataBlock(BLOCK_NEXT, f);
  }
  return FALSE;
}

void CKRDRead::RepairFileRecord(KRDFILE* f, int position) {
  CKRDFileHandle& h = f->Handle;
  KRDFILE* const current = m_pCurrentFile;
  const int64_t saved = h.Tell();
  // The repair runs before the flight's word format is chosen: the block summaries need it, so
  // they take the format the footers read so far give, and leave the choice itself to the open.
  const DWORD lastIndex = m_Series.LastWordIndex;
  if (lastIndex == 0) {
    if (const KRDWORDFORMAT* format = ProvisionalWordFormat()) {
      m_Series.LastWordIndex = format->LastWordIndex;
    }
  }
  const bool knownFormat = m_Series.LastWordIndex != 0;
  const auto restore = [&]() {
    m_Series.LastWordIndex = lastIndex;
    m_pCurrentFile = current;
    h.Seek(saved, SEEK_SET);
  };

  // Only the file at the last opening position can be the flight's end: its number says
  // nothing when the numbering has a gap.
  if (m_Series.NumFiles == 1 || position == m_Series.NumFiles) f->LastFile = 1;

  // A flight of one file has no footer to give its clock start and acquisition start: its
  // first particle is taken to stand at the file's start. The close time below is then a time
  // of the same flight.
  if (f->HasData && knownFormat && m_Series.NumFiles == 1) {
    const int code = f->Error;
    DATABLOCKINFO first;
    BOOL found = FALSE;
    try {
      found = FirstBlockSummary(f, &first);
    } catch (const CGenException&) {
      found = FALSE;
    }
    f->Error = code;
    if (found) {
      m_Series.kav2Start = first.FirstClock;
      m_Series.stAcqStart = f->stFileStartTime;
      KrdTimeToSystemTime(m_Series.stAcqStart, &m_Series.SysAcqStart);
      m_Series.TmConvert = static_cast<int64_t>(m_Series.stAcqStart - m_Series.kav2Start);
      f->stDataStart = first.FirstClock + static_cast<uint64_t>(m_Series.TmConvert);
    }
  }

  // The close time is the end of the next-to-last block: the last one may have been cut short
  // when the recording stopped.
  f->stFileCloseTime = f->stFileStartTime;
  KRDTIME summarisedEnd = 0;
  if (FindFlag(f, FLAG_DATABLOCK, FALSE, 0, KRD_FROM_END, 0) == FLAG_DATABLOCK &&
      FindFlag(f, FLAG_DATABLOCK, FALSE, 0, KRD_FROM_CURRENT, 0) == FLAG_DATABLOCK) {
    DATABLOCKINFO info;
    const int64_t at = h.Tell();
    const BOOL ok = knownFormat ? GetDataBlockInfo(&info) : FALSE;
    if (ok) {
      f->stFileCloseTime = info.LastTime;
      summarisedEnd = info.LastTime;
    } else if (knownFormat) {
      std::string inner;
      m_Exception.BuildReport(inner);
      const std::string message =
          FormatText("Error repairing missing footer. GetDataBlockInfo error in %s at 0x%X.\n\n",
                     f->Path.c_str(), static_cast<unsigned>(at)) +
          inner;
      restore();
      Throw(message.c_str(), 0, TRUE, KRD_HERE);
    }
  }
  // A file known to hold data ends, as far as the repair can tell, with the block it
  // summarised; the data range read later looks at the last block itself.
  f->stDataEnd = f->HasData ? summarisedEnd : 0;
  if (f->LastFile == 1) {
    f->Next = nullptr;
    m_Series.stSeriesEnd = f->stFileCloseTime;
  }
  // Otherwise the link the opening made stays: the file opened after this one.
  restore();
}

BOOL CKRDRead::SetLastFile(const char* flight, int fileNumber) {
  if (m_bFlightOpen) {
    Throw("The specified flight is open. Please close it before carrying out this operation", 0,
          FALSE, KRD_HERE);
  }
  // A flight cut in its last file is opened no further than its listing: the tool needs the
  // file records, whatever the repair of the cut file would make of them.
  struct ListingOnly {
    bool& flag;
    explicit ListingOnly(bool& f) : flag(f) { flag = true; }
    ~ListingOnly() { flag = false; }
  } listingOnly(m_bOpenForLastFile);
  try {
    OpenFlight(flight, FALSE);
  } catch (const CGenException& e) {
    // A flight without a file marked last is what this tool is for.
    if (e.GetErrorNumber() != 15) {
      const CGenException error(e);
      CloseFlight();
      m_Exception = error;
      throw;
    }
  } catch (...) {
    CloseFlight();
    throw;
  }

  std::string path;
  bool found = false;
  int steps = 0;
  for (KRDFILE* f = FileAt(1); f && steps < KRD_MAX_FILES; f = f->Next, ++steps) {
    if (f->FileNumber == static_cast<DWORD>(fileNumber)) {
      path = f->Path;
      found = true;
      break;
    }
  }
  CloseFlight();
  if (!found) {
    Throw(FormatText("File %d was not found in flight %s; nothing was changed.", fileNumber,
                     flight ? flight : "")
              .c_str(),
          0, FALSE, KRD_HERE);
  }
  MarkFileAsLast(path);
  return TRUE;
}

BOOL CKRDRead::MarkFileAsLast(const std::string& path) {
  const auto fail = [&](const char* format, int64_t at) {
    Throw(FormatText(format, path.c_str(), static_cast<unsigned>(at)).c_str(), 0, TRUE, KRD_HERE);
  };

  platform::File file;
  if (!file.Open(path, platform::OpenMode::ReadWrite)) {
    Throw(FormatText("Could not open %s.", path.c_str()).c_str(), 4, TRUE, KRD_HERE);
  }

  // The footer is taken where the reader takes it, by the rule of the file's own format; a
  // file without footer is refused, so that no other word is ever changed.
  const auto wordAt = [&file](int64_t offset, DWORD& w) -> int {
    if (!file.Seek(offset, SEEK_SET)) return -1;
    size_t got = 0;
    if (!file.Read(&w, 4, got)) return -1;
    return got == 4 ? 1 : 0;
  };
  DWORD format = KRD_FORMAT_VERSION;
  DWORD word = 0;
  if (wordAt(0, word) == 1 && word == FLAG_HEADER && wordAt(12, word) == 1) format = word;
  const int64_t size = file.Size();
  if (size < 0) fail("Error reading %s at address 0x%X", 0);
  int64_t flagAt = 0;
  int64_t failedAt = 0;
  const KrdFooterSearch search = LocateKrdFooter(size, format, wordAt, flagAt, failedAt);
  if (search == KrdFooterSearch::ReadFailed) fail("Error reading %s at address 0x%X", failedAt);
  if (search == KrdFooterSearch::NotFound) {
    Throw("Could not locate fata file footer", 0, FALSE, KRD_HERE);
  }

  // The backup holds the file as it was before its first change: an existing one is kept. A
  // copy that fails stops the change, and leaves no half-written backup behind.
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string backup = path.substr(0, dot + 1) + "bak";
    if (!platform::CopyFile(path, backup, true)) {
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_EXISTS || !platform::FileExists(backup)) {
        // Only a copy this call began is removed.
        if (code != ERROR_FILE_EXISTS) platform::DeleteFile(backup);
        SetLastError(code);
        Throw(FormatText("Could not copy %s to %s; nothing was changed.", path.c_str(),
                         backup.c_str())
                  .c_str(),
              0, TRUE, KRD_HERE);
      }
    }
  }

  const int64_t lastFileWord = flagAt + 4;
  if (!file.Seek(lastFileWord, SEEK_SET)) {
    fail("could not set file pointer for %s at address 0x%X", lastFileWord);
  }
  const DWORD one = 1;
  if (!file.Write(&one, sizeof one)) fail("Error writing to %s at address 0x%X", lastFileWord);
  file.Close();
  return TRUE;
}
