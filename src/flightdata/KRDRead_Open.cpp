// Opening a flight: listing its files, reading each file's header and footer, linking the
// files in opening order, checking that the set starts with file 1 and ends with a file marked
// last, and filling the flight-wide record: times, time conversion, data ranges, instrument,
// laser calibration and gain list.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "flightdata/KRDFooterRule.h"
#include "flightdata/KRDRead.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace {

// Reads one word of a header or footer; a word the file does not hold reads as 0, the value of
// a fresh record.
DWORD FieldWord(CKRDFileHandle& h) {
  DWORD w = 0;
  if (!h.ReadWord(w)) return 0;
  return w;
}

FILETIME FieldTime(CKRDFileHandle& h) {
  FILETIME ft{};
  ft.dwLowDateTime = FieldWord(h);
  ft.dwHighDateTime = FieldWord(h);
  return ft;
}

float FieldFloat(CKRDFileHandle& h) { return std::bit_cast<float>(FieldWord(h)); }

// 1 word read, 0 no whole word there, -1 the read failed: the footer rule's reader.
int WordAt(CKRDFileHandle& h, int64_t offset, DWORD& w) {
  if (!h.Seek(offset, SEEK_SET)) return -1;
  size_t got = 0;
  if (!h.Read(&w, 4, got)) return -1;
  return got == 4 ? 1 : 0;
}

}  // namespace

int CKRDRead::PositionOf(const KRDFILE* f) const {
  for (int i = 1; i <= m_Series.NumFiles && i <= KRD_MAX_FILES; ++i) {
    if (m_Files[static_cast<size_t>(i - 1)].get() == f) return i;
  }
  return 0;
}

void CKRDRead::ThrowPlain(const char* message, int number) {
  m_Exception.Set(message, number, FALSE, nullptr, 0, nullptr);
  throw CGenException(m_Exception);
}

void CKRDRead::SetPath(const char* folder) {
  m_szDirectory = folder ? folder : "";
  if (m_szDirectory.empty() || (m_szDirectory.back() != '\\' && m_szDirectory.back() != '/')) {
    // A folder written with '/' alone (a Linux path) goes on with '/', so that the paths the
    // reader shows read as the user wrote them; both separate.
    const bool slashes = m_szDirectory.find('/') != std::string::npos &&
                         m_szDirectory.find('\\') == std::string::npos;
    m_szDirectory += slashes ? '/' : '\\';
  }
}

BOOL CKRDRead::OpenDataFile(KRDFILE* f) {
  if (!f->Handle.Open(f->Path)) {
    f->Handle.Close();
    char text[1200];
    std::snprintf(text, sizeof text, "Could not open %s.", f->Path.c_str());
    Throw(text, 4, FALSE, KRD_HERE);
  }
  return TRUE;
}

BOOL CKRDRead::OpenFlight(const char* path, BOOL closeOnError) {
  m_Exception.Reset();
  m_Series.FilesMissing = 0;
  // Each open learns the instrument afresh from the footers that report it.
  m_Series.InstrumentType = 0xFFFFFFFF;
  m_Series.Firmware = 0xFFFFFFFF;

  // The flight name follows the last separator; the folder before it becomes the directory.
  const std::string text = path ? path : "";
  const size_t cut = text.find_last_of("\\/");
  std::string name = text;
  if (cut != std::string::npos) {
    // The folder keeps the separator it was written with.
    SetPath(text.substr(0, cut + 1).c_str());
    name = text.substr(cut + 1);
  }
  const std::string pattern = m_szDirectory + name + "-*." + KRD_EXTENSION;

  // The names are matched literally (a flight name may hold '*', '?' or '['), the extension
  // without case, and taken in name order.
  const std::vector<std::string> names =
      platform::FindFiles(m_szDirectory, name + "-", KRD_EXTENSION);
  char message[1200];
  if (names.empty()) {
    std::snprintf(message, sizeof message, "Error opening flight. Could not find file %s.",
                  pattern.c_str());
    Throw(message, 5, FALSE, KRD_HERE);
  }
  if (names.size() > static_cast<size_t>(KRD_MAX_FILES)) {
    std::snprintf(message, sizeof message,
                  "The maximum number of data files allowable for a single flight is %d\n"
                  "The current flight comprises %d files",
                  KRD_MAX_FILES, static_cast<int>(names.size()));
    ThrowPlain(message, 9);
  }

  const auto failOpening = [&](const char* why, int number) {
    if (closeOnError) {
      CloseFlight();
    } else {
      m_bFlightOpen = 1;
    }
    ThrowPlain(why, number);
  };

  KRDFILE* previous = nullptr;
  bool footerRead = false;
  const int recordsBefore = m_Series.NumFiles;
  for (const std::string& fileName : names) {
    // Records of a flight that the caller did not close still fill the table: it holds 500.
    if (m_Series.NumFiles >= KRD_MAX_FILES) {
      std::snprintf(message, sizeof message,
                    "The maximum number of data files allowable for a single flight is %d\n"
                    "The current flight comprises %d files",
                    KRD_MAX_FILES, recordsBefore + static_cast<int>(names.size()));
      ThrowPlain(message, 9);
    }
    std::unique_ptr<KRDFILE> record;
    try {
      record = std::make_unique<KRDFILE>();
    } catch (const std::bad_alloc&) {
      if (closeOnError) {
        CloseFlight();
      } else {
        m_bFlightOpen = 1;
      }
      Throw(
          "Memory allocation failure in function OpenFlight() while creating KRD file "
          "structures.",
          3, FALSE, KRD_HERE);
    }
    KRDFILE* const f = record.get();
    m_Files[static_cast<size_t>(m_Series.NumFiles)] = std::move(record);
    ++m_Series.NumFiles;
    f->Path = m_szDirectory + fileName;
    OpenDataFile(f);
    ReadFileHeader(f);
    if (ReadFileFooter(f)) footerRead = true;

    if (m_Series.NumFiles == 1 && f->FileNumber != 1) {
      failOpening(
          "Error in flight data.\n\nThe first file is missing from the data set. The flight "
          "data cannot be read\nwithout this file.",
          14);
    }
    if (f->FileNumber != 1) {
      f->Prev = previous;
      if (previous) previous->Next = f;
    }
    previous = f;
    if (f->LastFile != 0) break;
  }

  // A recording that stopped without its last footer ends in a file without footer that
  // carries the number of the count of files: the end of the listing stands for the cut, and
  // the repair of that file makes it the last. When files are missing after it, or the last
  // file has a footer that does not mark it last, the flight's end is lost.
  KRDFILE* const cutFile = previous && previous->LastFile == 0 && previous->Error == 4 &&
                                   previous->FileNumber == static_cast<DWORD>(m_Series.NumFiles)
                               ? previous
                               : nullptr;
  if (!previous || (previous->LastFile == 0 && !cutFile)) {
    failOpening(
        "Error in flight data.\n\nThe last file is missing from the data set. The flight data "
        "cannot be read\nwithout this file.",
        15);
  }
  if (cutFile && m_bOpenForLastFile) {
    // The last-file tool needs the files as listed and linked, and nothing read from them.
    m_bFlightOpen = 1;
    return FALSE;
  }
  if (previous->FileNumber != static_cast<DWORD>(m_Series.NumFiles)) m_Series.FilesMissing = 1;

  // Two's complement of the unsigned difference: a damaged footer cannot overflow it.
  m_Series.TmConvert = static_cast<int64_t>(m_Series.stAcqStart - m_Series.kav2Start);
  m_bFlightOpen = 1;

  if (cutFile) {
    // No footer of the flight could be read to tell its instrument: its data tells the word
    // format.
    if (!footerRead && m_Series.FormatVersion != KRD_OLDEST_FORMAT_VERSION &&
        m_Series.InstrumentType == 0xFFFFFFFF) {
      LearnInstrumentFromData(cutFile);
    }
    // The repair takes the cut file's series values and data end from its blocks: whether it
    // holds any is learned now, in the word format the footers give. A block summary that
    // fails here must not hide the missing footer that the report names.
    const int code = cutFile->Error;
    const DWORD lastIndex = m_Series.LastWordIndex;
    if (const KRDWORDFORMAT* format = ProvisionalWordFormat()) {
      m_Series.LastWordIndex = format->LastWordIndex;
      try {
        ReadFileDataRange(cutFile);
      } catch (const CGenException&) {
        cutFile->HasData = 0;
      }
    }
    m_Series.LastWordIndex = lastIndex;
    cutFile->Error = code;
  }

  m_bErrorsPresent = BuildErrorReport(m_ErrorReport) ? 1 : 0;
  if (m_bErrorsPresent && !m_bIgnoreErrors) {
    CloseFlight();
    return FALSE;
  }

  if (m_Series.FormatVersion == KRD_OLDEST_FORMAT_VERSION) {
    m_Series.Firmware = m_Series.FirmwareFlag != 0 ? 1 : 0;
    m_Series.InstrumentType = 0;
  }
  if (!CheckInstrument()) {
    const CGenException error(m_Exception);
    if (closeOnError) CloseFlight();
    m_Exception = error;
    throw CGenException(m_Exception);
  }

  GoTo(GOTO_FIRST);
  ResetProgress();
  SetProgressRange(m_Series.NumFiles + 1);
  UpdateProgress();
  for (int i = 1; i <= m_Series.NumFiles; ++i) {
    KRDFILE* const f = FileAt(i);
    ReadFileDataRange(f);
    if (f->stDataStart != 0 && m_Series.stDataStart == 0) m_Series.stDataStart = f->stDataStart;
    if (f->stDataEnd != 0) m_Series.stDataEnd = f->stDataEnd;
    std::snprintf(message, sizeof message, "Obtaining File info (file %d of %d)",
                  static_cast<int>(f->FileNumber), m_Series.NumFiles);
    SetProgress(i, message);
    UpdateProgress();
  }

  // The repair took the cut file's close time from its next-to-last block, the last one known
  // to be whole; its data, read since, may reach further, up to the last whole particle of a
  // block cut short. The flight ends no earlier than that particle.
  if (cutFile && cutFile->LastFile == 1 && cutFile->stDataEnd > cutFile->stFileCloseTime) {
    cutFile->stFileCloseTime = cutFile->stDataEnd;
    m_Series.stSeriesEnd = cutFile->stDataEnd;
  }

  SetProgress(m_Series.NumFiles, "Reading Laser calibration data ...");
  UpdateProgress();
  ReadLaserCalibration(nullptr);
  SetProgress(0x7FFFFFFF, nullptr);
  UpdateProgress();

  // The flight starts no later than its first particle. Only a complete particle has a clock:
  // one cut short at the start of the data would place the start where the instrument clock
  // read zero.
  GoTo(GOTO_FIRST);
  bool found = false;
  try {
    while (ReadParticle(nullptr)) {
      if (m_Particle.Complete) {
        found = true;
        break;
      }
    }
  } catch (const CGenException&) {
    // A data block that cannot be loaded ends the search; the flight keeps its header start.
  }
  if (found) {
    if (m_Particle.FileNumber == 1) {
      const KRDTIME t = m_Particle.RawClock + static_cast<uint64_t>(m_Series.TmConvert);
      if (t < m_Series.stSeriesStart) m_Series.stSeriesStart = t;
    }
    KrdTimeToSystemTime(m_Series.stSeriesStart, &m_Series.SysSeriesStart);
    if (m_Series.FormatVersion == KRD_OLDEST_FORMAT_VERSION) {
      m_Series.Firmware = m_Particle.FirmwareByte;
    }
  }

  GoTo(GOTO_FIRST);
  CreateGainList();
  return TRUE;
}

BOOL CKRDRead::GetFlightInfo(FLIGHTINFO* out) {
  if (m_Series.SeriesId == 0) {
    Throw("Cannot retrieve flight info; No flight open. ", 7, FALSE, KRD_HERE);
  }
  out->FlightName = m_Series.FlightName;
  KrdTimeToSystemTime(m_Series.stSeriesStart, &out->SeriesStart);
  KrdTimeToSystemTime(m_Series.stAcqStart, &out->AcqStart);
  KrdTimeToSystemTime(m_Series.stSeriesEnd, &out->SeriesEnd);
  out->NumFiles = m_Series.NumFiles;
  out->FilesMissing = m_Series.FilesMissing;
  out->SeriesId = static_cast<int32_t>(m_Series.SeriesId);
  out->FormatVersion = static_cast<int32_t>(m_Series.FormatVersion);
  out->FirmwareFlag = static_cast<int32_t>(m_Series.FirmwareFlag);
  out->Firmware = static_cast<int32_t>(m_Series.Firmware);
  out->InstrumentType = static_cast<int32_t>(m_Series.InstrumentType);
  out->NumDetectors = static_cast<int32_t>(m_Series.NumDetectors);
  out->FullScale = static_cast<int32_t>(m_Series.FullScale);
  return TRUE;
}

BOOL CKRDRead::ReadFileHeader(KRDFILE* f) {
  CKRDFileHandle& h = f->Handle;
  const int64_t saved = h.Tell();
  const auto fail = [&](int code) -> BOOL {
    f->Error = code;
    h.Seek(saved, SEEK_SET);
    return FALSE;
  };
  if (FindFlag(f, FLAG_HEADER, TRUE, 0, KRD_FROM_START, 0) != FLAG_HEADER) return fail(1);
  h.Seek(4, SEEK_CUR);

  f->SeriesId = FieldWord(h);
  if (m_Series.SeriesId == 0) m_Series.SeriesId = f->SeriesId;
  if (f->SeriesId != m_Series.SeriesId) return fail(2);

  f->FileNumber = FieldWord(h);
  f->FormatVersion = FieldWord(h);
  if (f->FormatVersion < KRD_OLDEST_FORMAT_VERSION || f->FormatVersion > KRD_FORMAT_VERSION) {
    return fail(3);
  }
  f->FirmwareFlag = FieldWord(h);
  f->MaxBlockWords = FieldWord(h);
  f->DataSavingState = FieldWord(h);
  FileTimeToKrdTime(&f->stFileStartTime, FieldTime(h));
  if (f->FileNumber == 1) {
    m_Series.stSeriesStart = f->stFileStartTime;
    KrdTimeToSystemTime(m_Series.stSeriesStart, &m_Series.SysSeriesStart);
  }

  const DWORD length = FieldWord(h);
  const size_t keep = length < KRD_MAX_READ_NAME ? length : KRD_MAX_READ_NAME;
  std::string flightName(keep, '\0');
  size_t got = 0;
  if (keep > 0 && h.Read(flightName.data(), keep, got)) {
    flightName.resize(got);
  } else {
    flightName.clear();
  }
  // The name ends at its first zero byte, as a terminated text does.
  const size_t zero = flightName.find('\0');
  if (zero != std::string::npos) flightName.resize(zero);
  f->FlightName = flightName;

  if (f->FileNumber == 1) {
    m_Series.FlightName = f->FlightName;
    m_Series.FormatVersion = f->FormatVersion;
    m_Series.FirmwareFlag = f->FirmwareFlag;
  }
  h.Seek(saved, SEEK_SET);
  return TRUE;
}

BOOL CKRDRead::ReadFileFooter(KRDFILE* f) {
  CKRDFileHandle& h = f->Handle;
  const int64_t saved = h.Tell();
  const auto fail = [&](int code) -> BOOL {
    f->Error = code;
    h.Seek(saved, SEEK_SET);
    return FALSE;
  };

  int64_t flagAt = 0;
  int64_t failedAt = 0;
  const int64_t size = h.Size();
  const KrdFooterSearch search =
      size < 0
          ? KrdFooterSearch::NotFound
          : LocateKrdFooter(
                size, f->FormatVersion,
                [&h](int64_t offset, DWORD& w) { return WordAt(h, offset, w); }, flagAt, failedAt);
  if (search != KrdFooterSearch::Found) return fail(4);
  h.Seek(flagAt + 4, SEEK_SET);

  f->LastFile = static_cast<int>(FieldWord(h));
  FileTimeToKrdTime(&f->stFileCloseTime, FieldTime(h));
  if (f->LastFile == 1) m_Series.stSeriesEnd = f->stFileCloseTime;

  const DWORD low = FieldWord(h);
  const DWORD high = FieldWord(h);
  const uint64_t clockStart = KrdClockValue(low, high);
  if (f->FileNumber == 1) {
    m_Series.kav2Start = clockStart;
    FileTimeToKrdTime(&m_Series.stAcqStart, FieldTime(h));
    KrdTimeToSystemTime(m_Series.stAcqStart, &m_Series.SysAcqStart);
  } else {
    if (clockStart != m_Series.kav2Start) return fail(5);
    KRDTIME acqStart = 0;
    FileTimeToKrdTime(&acqStart, FieldTime(h));
    if (acqStart != m_Series.stAcqStart) return fail(5);
  }

  f->FPInterval = FieldWord(h);
  f->PMTGain = FieldWord(h);
  f->PMTLargeVolHT = FieldWord(h);
  f->PMTSmallVolHT = FieldWord(h);

  if (m_Series.FormatVersion >= KRD_FORMAT_VERSION) {
    const DWORD type = FieldWord(h);
    const DWORD firmware = FieldWord(h);
    // A footer written while the probe had not reported itself says so with 0xFFFFFFFF; it
    // must not undo what another footer reported.
    if (type != 0xFFFFFFFF && firmware != 0xFFFFFFFF) {
      m_Series.InstrumentType = type;
      m_Series.Firmware = firmware;
    }
  } else if (m_Series.FormatVersion != KRD_OLDEST_FORMAT_VERSION) {
    f->Error = 3;
  }

  if (m_Series.FormatVersion >= KRD_FORMAT_VERSION && f->FileNumber == 1) {
    const DWORD channels = FieldWord(h);
    if (channels > 0) {
      const int64_t gains = h.Tell();
      for (DWORD i = 0; i < channels && i < KRD_NUM_CHANNELS; ++i) {
        m_Series.ChGain[i] = FieldFloat(h);
      }
      h.Seek(gains + 4 * static_cast<int64_t>(channels), SEEK_SET);
      for (DWORD i = 0; i < channels && i < KRD_NUM_CHANNELS; ++i) {
        m_Series.ChOffset[i] = FieldFloat(h);
      }
    }
  }
  h.Seek(saved, SEEK_SET);
  return TRUE;
}

BOOL CKRDRead::ReadFileDataRange(KRDFILE* f) {
  CKRDFileHandle& h = f->Handle;
  KRDFILE* const current = m_pCurrentFile;
  const int64_t saved = h.Tell();
  const auto restore = [&](BOOL result) -> BOOL {
    m_pCurrentFile = current;
    h.Seek(saved, SEEK_SET);
    return result;
  };
  f->stDataStart = 0;
  f->stDataEnd = 0;
  f->HasData = 0;

  // The first block whose summary has a first particle time, going inward from the start; a
  // summary that fails (missing data) keeps the file's error code and is passed over too.
  DATABLOCKINFO info;
  BOOL more = FindDataBlock(BLOCK_FIRST, f);
  if (!more) return restore(FALSE);
  while (more) {
    if (GetDataBlockInfo(&info) && info.Valid) {
      f->stDataStart = info.FirstTime;
      break;
    }
    more = FindDataBlock(BLOCK_NEXT, f);
  }
  if (f->stDataStart == 0) return restore(FALSE);

  // The last block with a valid summary, going inward from the end.
  more = FindDataBlock(BLOCK_LAST, f);
  while (more) {
    if (GetDataBlockInfo(&info) && info.Valid) {
      f->stDataEnd = info.LastTime;
      break;
    }
    more = FindDataBlock(BLOCK_PREVIOUS, f);
  }
  if (f->stDataEnd == 0) {
    f->stDataStart = 0;
    return restore(FALSE);
  }
  f->HasData = 1;
  return restore(TRUE);
}

BOOL CKRDRead::ReadLaserCalibration(LASERCAL* copy) {
  if (!m_bFlightOpen) return FALSE;
  KRDFILE* const current = m_pCurrentFile;
  const int64_t saved = current ? current->Handle.Tell() : 0;
  const auto restore = [&]() {
    m_pCurrentFile = current;
    if (current) {
      current->Handle.Seek(saved, SEEK_SET);
      current->Position = saved;
    }
  };
  GoTo(GOTO_FIRST);
  if (FindEntry(1, FLAG_LASERCAL) != FLAG_LASERCAL) {
    m_LaserCal.Valid = 0;
    m_Series.LaserCalibrated = 0;
    restore();
    return FALSE;
  }
  CKRDFileHandle& h = m_pCurrentFile->Handle;
  h.Seek(4, SEEK_CUR);
  m_LaserCal.C3 = FieldFloat(h);
  m_LaserCal.C2 = FieldFloat(h);
  m_LaserCal.C1 = FieldFloat(h);
  m_LaserCal.C0 = FieldFloat(h);
  m_LaserCal.Pm = FieldFloat(h);
  m_LaserCal.Dm = FieldFloat(h);
  m_LaserCal.Valid = 1;
  m_Series.LaserCalibrated = 1;
  if (copy) *copy = m_LaserCal;
  restore();
  return TRUE;
}
