// The export class: opening, output naming and writing, the processing ranges, the summary of
// the last export and the export pass that the CSV exports share.
#include "flightdata/KPD.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace {

// The export buffer: large enough that writing costs one system call per megabyte of rows.
constexpr size_t kOutputBufferBytes = 1 << 20;

constexpr const char* kNoFlightForRange = "A flight must be opened before a time range can be set";

// Whether a directory entry is an output of the kind: the flight name, a dot, the kind and a
// dot, then anything. The flight name is compared as it is (a name may hold any character,
// wildcards included); the kind, a fixed word, without case.
bool IsOutputOfKind(std::string_view entry, std::string_view flightName, std::string_view kind) {
  const size_t length = flightName.size() + kind.size() + 2;
  if (entry.size() < length) return false;
  if (entry.substr(0, flightName.size()) != flightName) return false;
  if (entry[flightName.size()] != '.' || entry[length - 1] != '.') return false;
  return platform::AsciiIEquals(entry.substr(flightName.size() + 1, kind.size()), kind);
}

}  // namespace

const char* CKPD::SourceTimestamp() { return __TIMESTAMP__; }

CKPD::CKPD() { SetBuildInfo(SourceTimestamp(), "..\\..\\src\\CKPD", BuildConfiguration()); }

CKPD::~CKPD() { CloseOutput(); }

BOOL CKPD::Open(const char* flight) {
  if (!OpenFlight(flight, TRUE)) return FALSE;
  GetFlightInfo(&m_FlightInfo);
  SetFullRange();
  GoTo(GOTO_FIRST);
  m_OpenedTemperature = {m_fLastTemp, m_LastTempClock, m_bHaveTemp};
  return TRUE;
}

void CKPD::GetFileNumberRange(int* firstFile, int* lastFile) const {
  const int n = m_Series.NumFiles;
  const KRDFILE* first = n > 0 ? m_Files[0].get() : nullptr;
  const KRDFILE* last =
      n > 0 && n <= KRD_MAX_FILES ? m_Files[static_cast<size_t>(n - 1)].get() : nullptr;
  if (firstFile) *firstFile = first ? static_cast<int>(first->FileNumber) : 0;
  if (lastFile) *lastFile = last ? static_cast<int>(last->FileNumber) : 0;
}

// --- Output files ------------------------------------------------------------------------

BOOL CKPD::NewFile(const char* kind) {
  const std::string& name = m_Series.FlightName;
  // The name comes from the flight's first file: a separator in it would place the output
  // outside the flight's folder.
  if (name.find_first_of("/\\") != std::string::npos) {
    const std::string text = "The flight name \"" + name +
                             "\" recorded in the flight's first file holds a path separator; "
                             "no output file can be named from it.";
    Throw(text.c_str(), 0, FALSE, KRD_HERE);
  }
  CloseOutput();
  const std::string_view kindText = kind ? kind : "";
  m_csOutputFile = m_szDirectory + name + "." + std::string(kindText) + ".";

  // Count the outputs of this kind already in the folder. A folder that cannot be listed
  // holds none; creating the file then reports why.
  int count = 0;
  const std::string folder = m_szDirectory.empty() ? "." : platform::NativePath(m_szDirectory);
  if (DIR* dir = opendir(folder.c_str())) {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (!entry) break;
      if (IsOutputOfKind(entry->d_name, name, kindText)) ++count;
    }
    const int err = errno;
    closedir(dir);
    if (err != 0) {
      platform::SetLastErrorFromErrno(err);
      Throw("Win32 error in CKPD::NewFile() due to failure of FindNextFile().", 0, TRUE, KRD_HERE);
    }
  }
  char number[16];
  std::snprintf(number, sizeof number, "%02d.", count + 1);
  m_csOutputFile += number;
  if (m_nOutputFormat == KPD_FORMAT_CSV) {
    m_csOutputFile += "csv";
  } else if (m_nOutputFormat == KPD_FORMAT_HTML) {
    m_csOutputFile += "htm";
  }

  // Never over an existing file: the count may miss a number that a removed file left free.
  platform::File file;
  if (!OpenOutputFile(m_csOutputFile, file)) {
    const std::string text =
        "Win32 Error in CKPD::NewFile(). Could not open " + m_csOutputFile + ".";
    Throw(text.c_str(), 0, TRUE, KRD_HERE);
  }
  m_hOutput = std::move(file);
  m_bOutputOpen = 1;
  if (m_OutBuffer.size() != kOutputBufferBytes) m_OutBuffer.resize(kOutputBufferBytes);
  m_nOutUsed = 0;
  m_nOutFlushed = 0;
  return TRUE;
}

bool CKPD::OpenOutputFile(const std::string& path, platform::File& file) {
  return file.Open(path, platform::OpenMode::CreateNew);
}

void CKPD::CloseOutput() {
  if (m_bOutputOpen == 1 && m_hOutput.IsOpen()) {
    // What was written so far stays in the file, also after a failure.
    FlushOutput();
    m_hOutput.Close();
  }
  m_nOutUsed = 0;
}

bool CKPD::FlushOutput() {
  if (m_nOutUsed == 0) return true;
  const size_t n = m_nOutUsed;
  m_nOutUsed = 0;
  if (!m_hOutput.IsOpen() || !m_hOutput.Write(m_OutBuffer.data(), n)) {
    if (!m_hOutput.IsOpen()) platform::SetLastErrorFromErrno(EBADF);
    const std::string text =
        "Win32 Error in CKPD::WriteOutput(). Could not write to " + m_csOutputFile + ".";
    SetError(text.c_str(), 0, TRUE, KRD_HERE);
    return false;
  }
  m_nOutFlushed += static_cast<int64_t>(n);
  return true;
}

void CKPD::ThrowWriteFailure() { throw CGenException(m_Exception); }

char* CKPD::OutputSpace(size_t n) {
  if (m_nOutUsed + n > m_OutBuffer.size() && !FlushOutput()) ThrowWriteFailure();
  if (n > m_OutBuffer.size()) m_OutBuffer.resize(n);
  return m_OutBuffer.data() + m_nOutUsed;
}

void CKPD::OutputText(const char* text, size_t n) {
  char* out = OutputSpace(n);
  std::memcpy(out, text, n);
  m_nOutUsed += n;
}

BOOL CKPD::WriteOutput(const char* text) {
  if (!m_hOutput.IsOpen()) {
    platform::SetLastErrorFromErrno(EBADF);
    SetError("Win32 Error in CKPD::WriteOutput(). No output file is open.", 0, TRUE, KRD_HERE);
    return FALSE;
  }
  try {
    OutputText(text, std::strlen(text));
  } catch (const CGenException&) {
    return FALSE;
  }
  return TRUE;
}

void CKPD::FinishOutput(int64_t countOffset) {
  if (!FlushOutput()) ThrowWriteFailure();
  if (countOffset >= 0) {
    char count[16];
    const int n = std::snprintf(count, sizeof count, "%d", m_nWritten);
    if (!m_hOutput.Seek(countOffset, SEEK_SET) || !m_hOutput.Write(count, static_cast<size_t>(n))) {
      const std::string text =
          "Win32 Error in CKPD::WriteOutput(). Could not write to " + m_csOutputFile + ".";
      Throw(text.c_str(), 0, TRUE, KRD_HERE);
    }
  }
  CloseOutput();
}

// --- Ranges --------------------------------------------------------------------------------

BOOL CKPD::SetTimeRange(const char* start, const char* end) {
  if (!m_bFlightOpen) Throw(kNoFlightForRange, 0, FALSE, nullptr, 0);
  if (start) {
    KRDTIME t = 0;
    BOOL absolute = FALSE;
    ParseTimeString(&t, start, &absolute);
    if (!absolute) t += m_Series.stAcqStart;
    if (t < m_Series.stAcqStart || t > m_Series.stSeriesEnd) {
      Throw("Specified start-time is outside the time-period for the data.", 0, FALSE, KRD_HERE);
    }
    m_RangeStart = t;
  }
  if (end) {
    KRDTIME t = 0;
    BOOL absolute = FALSE;
    ParseTimeString(&t, end, &absolute);
    if (!absolute) t += m_RangeStart;
    if (t < m_RangeStart || t > m_Series.stSeriesEnd) {
      Throw("Specified end-time is outside the time-period for the data.", 0, FALSE, KRD_HERE);
    }
    m_RangeEnd = t;
  }
  m_bRangeByPosition = 0;
  return TRUE;
}

BOOL CKPD::SetTimeRange(const SYSTEMTIME* start, const SYSTEMTIME* end) {
  if (!m_bFlightOpen) Throw(kNoFlightForRange, 0, FALSE, nullptr, 0);
  // The date goes with the time, so that a range after midnight in a flight that crosses
  // midnight lands on its own day.
  const auto text = [](const SYSTEMTIME& st, char(&out)[64]) {
    std::snprintf(out, sizeof out, "%02d/%02d/%04d %02d:%02d:%02d.%03d", st.wDay, st.wMonth,
                  st.wYear, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return out;
  };
  char startText[64];
  char endText[64];
  return SetTimeRange(start ? text(*start, startText) : nullptr,
                      end ? text(*end, endText) : nullptr);
}

BOOL CKPD::SetFullRange() {
  if (!m_bFlightOpen) Throw(kNoFlightForRange, 0, FALSE, nullptr, 0);
  m_RangeStart = m_Series.stAcqStart;
  m_RangeEnd = m_Series.stSeriesEnd;
  m_bRangeByPosition = 0;
  return TRUE;
}

BOOL CKPD::SetDataRange(int startFile, DWORD startAddr, int endFile, DWORD endAddr) {
  if (!m_bFlightOpen) Throw(kNoFlightForRange, 0, FALSE, nullptr, 0);
  m_nStartFile = startFile;
  m_dwStartAddr = startAddr & ~DWORD{3};
  m_nEndFile = endFile;
  if (endAddr == 0xFFFFFFFF) {
    KRDFILE* f = GetFile(endFile);
    if (!f) {
      Throw("An invalid file number was specified when trying to set the data range.", 0, FALSE,
            KRD_HERE);
    }
    // The offset of the file's last word.
    const int64_t size = f->Handle.Size();
    m_dwEndAddr = size >= 4 ? static_cast<DWORD>(size - 4) : 0;
  } else {
    m_dwEndAddr = endAddr & ~DWORD{3};
  }
  m_bRangeByPosition = 1;
  return TRUE;
}

void CKPD::GetTimeRange(SYSTEMTIME* start, SYSTEMTIME* end) const {
  const auto convert = [](KRDTIME t, SYSTEMTIME* out) {
    if (!out) return;
    if (t == 0) {
      *out = SYSTEMTIME{};
    } else {
      KrdTimeToSystemTime(t, out);
    }
  };
  convert(m_RangeStart, start);
  convert(m_RangeEnd, end);
}

void CKPD::GetDataRange(int* startFile, DWORD* startAddr, int* endFile, DWORD* endAddr) const {
  if (startFile) *startFile = m_nStartFile;
  if (startAddr) *startAddr = m_dwStartAddr;
  if (endFile) *endFile = m_nEndFile;
  if (endAddr) *endAddr = m_dwEndAddr;
}

void CKPD::GetProcessingInfo(PROCESSINGINFO* info) const {
  info->FileName = m_csOutputFile;
  if (m_nOutputFormat == KPD_FORMAT_HTML) {
    info->Format = "HTML";
  } else if (m_nOutputFormat == KPD_FORMAT_CSV) {
    info->Format = "CSV";
  }
  if (m_nOutputKind == KPD_KIND_DETECTOR) {
    info->Description = "Detector outputs for individual particles.";
  } else if (m_nOutputKind == KPD_KIND_REPORT) {
    info->Description = "Extended information about data  and files.";
  }
  KrdTimeToSystemTime(m_RangeStart, &info->RangeStart);
  KrdTimeToSystemTime(m_RangeEnd, &info->RangeEnd);
  const bool report = m_nOutputKind == KPD_KIND_REPORT;
  info->NumWritten = report ? -1 : m_nWritten;
  info->NumForced = report ? -1 : m_nForced;
  info->NumIncomplete = report ? -1 : m_nIncomplete;
}

// --- Particles -----------------------------------------------------------------------------

BOOL CKPD::GetParticle(PARTICLE* out, bool backward) {
  for (;;) {
    const BOOL read = backward ? ReadPreviousParticle(out) : ReadParticle(out);
    if (!read) {
      Throw(backward ? "Start of data has been reached. There are no particles prior to this one."
                     : "End of data has been reached. There are no more particles.",
            0, FALSE, nullptr, 0);
    }
    if (m_Particle.Forced == 0) return TRUE;
  }
}

void CKPD::ExportPass(void (CKPD::*writeRow)(const PARTICLE&)) {
  // The laser power is calibrated with the last temperature reading the reader met. An export
  // starts from the reading the opening left, so that its rows depend on the flight and the
  // range alone, not on where the reader was moved before (a history build, the particles
  // stepped through).
  m_fLastTemp = m_OpenedTemperature.value;
  m_LastTempClock = m_OpenedTemperature.clock;
  m_bHaveTemp = m_OpenedTemperature.valid;
  if (m_bRangeByPosition) {
    GoTo(m_nStartFile, m_dwStartAddr);
  } else if (!GoTo(m_RangeStart)) {
    throw CGenException(m_Exception);
  }
  const PARTICLE& p = m_Particle;
  const bool byPosition = m_bRangeByPosition != 0;
  const int64_t endFile = m_nEndFile;
  const DWORD endAddr = m_dwEndAddr;
  const KRDTIME rangeStart = m_RangeStart;
  const KRDTIME rangeEnd = m_RangeEnd;
  const int mode = m_nForcedMode;
  while (ReadParticle(nullptr)) {
    if (!p.Complete) {
      ++m_nIncomplete;
      continue;
    }
    const KRDTIME t = p.RawClock + static_cast<uint64_t>(m_Series.TmConvert);
    if (byPosition) {
      const int64_t file = p.FileNumber;
      if (file > endFile || (file == endFile && p.Position >= endAddr)) break;
    } else {
      if (rangeEnd != 0 && t > rangeEnd) break;
      // Positioning may stand on a particle just before the start; both limits are inclusive
      // and nothing earlier belongs to the range.
      if (t < rangeStart) continue;
    }
    bool pass;
    if (p.Forced != 0) {
      ++m_nForced;
      pass = mode == KPD_FORCED_ALL || mode == KPD_FORCED_ONLY;
    } else {
      pass = mode != KPD_FORCED_ONLY;
    }
    if (!pass) continue;
    ++m_nWritten;
    (this->*writeRow)(p);
  }
}
