// Fuzz target of the raw-data reader: arbitrary bytes as a flight of one to four files, opened
// from their folder as any flight is.
//
// Input: a control byte, then the files. Bits 5-6 of the control byte give the number of files
// less one; every file but the last is preceded by its length (16 bits, little-endian), the
// last takes the rest. Bit 4 makes the reader ignore file errors, bit 3 leaves detector values
// uncorrected, and bit 7 makes the first file's first 64 bytes also a time text. Bits 0-2 are
// used only when the flight does not open: the first file is then loaded as a one-file flight
// of a chosen particle word format (bits 0-1: type 0 firmware 0, type 0 firmware 1, type 1
// firmware 0, type 0 firmware 2) with a laser calibration (bit 2), so that damaged records are
// still walked.
//
// With the flight open the target walks its records (events read, data blocks loaded and
// summarised), reads every particle forwards and backwards, positions by time, by time text and
// by file position, asks for each file's data blocks, builds the flight's full history and runs
// the detector and diagnostic exports into a sink that discards their bytes, and finally marks
// a file as the flight's last and opens the flight again. Damaged data may raise the reader's
// own errors; anything else, a crash, a hang, a read outside a buffer or a history of more bins
// than the automatic width gives is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flightdata/FlightHistory.h"
#include "flightdata/KPD.h"
#include "flightdata/KRDRead.h"
#include "flightdata/TestFlight.h"

namespace {

// One folder per process for the flight's files: in memory where the system has it.
const std::string& Folder() {
  static const std::string folder = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string base = "/dev/shm";
    if (!fs::is_directory(base, ec) || access(base.c_str(), W_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp && *tmp ? tmp : "/tmp";
    }
    const std::string f = base + "/kav-krd-fuzz-" + std::to_string(getpid()) + "/";
    fs::create_directories(f, ec);
    static const std::string removeAtExit = f;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return f;
  }();
  return folder;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::perror(path.c_str());
    std::abort();
  }
}

// Walks an open flight every way the reader offers. `words` bounds every loop that moves
// strictly through the data.
void Walk(kavtest::CTestFlight& reader, uint64_t words) {
  PARTICLE p{};
  EVENTINFO ev;
  DATABLOCKINFO info{};
  DATABLOCKINFOEX ex{};
  try {
    reader.GoTo(GOTO_FIRST);
    uint64_t steps = 0;
    for (DWORD flag; (flag = reader.FindEntry(1, 0)) != 0;) {
      Check(++steps <= words, "record walk does not end");
      if (IsKrdEventCode(flag) || flag == 0xFF000012) {
        reader.ReadEvent(&ev);
      } else if (flag == FLAG_DATABLOCK) {
        reader.GetDataBlockInfo(&info);
        reader.GetDataBlockInfoEx(&ex);
        if (reader.ReadDataBlock(nullptr)) {
          Check(reader.GetBlock().GetCount() <= KRD_MAX_BLOCK_WORDS, "block larger than allowed");
          uint64_t clock = 0;
          reader.GetBlock().GoToIndex(static_cast<int>(reader.GetBlock().GetCount() / 2), &clock);
        }
      }
    }
    steps = 0;
    reader.GoTo(GOTO_LAST);
    while (reader.FindEntry(-1, 0) != 0) Check(++steps <= words, "backward walk does not end");
    if (reader.GetSeries().InstrumentType == 1) reader.CreateGainList();
  } catch (const CGenException&) {
    // The reader's own error for damaged data.
  }

  // Particles forwards, then backwards. A block that cannot be loaded raises an error; reading
  // goes on past it.
  uint64_t forward = 0;
  uint64_t errors = 0;
  try {
    reader.GoTo(GOTO_FIRST);
  } catch (const CGenException&) {
  }
  for (;;) {
    try {
      if (!reader.ReadParticle(&p)) break;
      Check(++forward <= words, "forward reading does not end");
    } catch (const CGenException&) {
      Check(++errors <= words, "forward errors do not end");
    }
  }
  // Backward, each data block is loaded once, but a damaged count can make blocks overlap, so
  // that the same words are met again in the block before: more particles than words is
  // possible, more than words squared is not.
  uint64_t backward = 0;
  errors = 0;
  for (;;) {
    try {
      if (!reader.ReadPreviousParticle(&p)) break;
      Check(++backward <= words * words, "backward reading does not end");
    } catch (const CGenException&) {
      Check(++errors <= words, "backward errors do not end");
    }
  }
  try {
    reader.GoTo(GOTO_LAST);
    for (int i = 0; i < 3 && reader.ReadPreviousParticle(&p); ++i) {
      reader.ReadParticle(&p);
      reader.ReadPreviousParticle(&p);
    }
  } catch (const CGenException&) {
  }
}

// Positioning: by time at the data's edges, inside and outside it, by time text and clock
// time, by file position, and each file's data blocks.
void Navigate(kavtest::CTestFlight& reader, const std::string& text) {
  const KRDSERIES s = reader.GetSeries();
  PARTICLE p{};
  const KRDTIME span = s.stDataEnd > s.stDataStart ? s.stDataEnd - s.stDataStart : 0;
  const KRDTIME times[] = {s.stAcqStart,
                           s.stDataStart,
                           s.stDataStart + span / 3,
                           s.stDataStart + span / 2 + 1,
                           s.stDataEnd,
                           s.stDataEnd + 1,
                           s.stSeriesEnd,
                           s.stAcqStart - 1,
                           0};
  for (const KRDTIME t : times) {
    try {
      if (reader.GoTo(t)) reader.ReadParticle(&p);
      reader.ReadParticleAt(t, &p);
    } catch (const CGenException&) {
    }
  }
  for (const char* t : {"00:00:00", "12:00", "23:59:59.999", "1.5", "1/1/2000 00:00"}) {
    try {
      reader.GoTo(t);
    } catch (const CGenException&) {
    }
  }
  if (!text.empty()) {
    try {
      reader.GoTo(text.c_str());
    } catch (const CGenException&) {
    }
  }
  for (int i = 1; i <= s.NumFiles; ++i) {
    KRDFILE* f = reader.GetFile(static_cast<int>(reader.File(i - 1)->FileNumber));
    if (!f) continue;
    const int64_t size = f->Handle.Size();
    const DWORD mid = size > 0 ? static_cast<DWORD>(size / 2) : 0;
    for (const DWORD address : {DWORD{0}, mid, mid + 2, DWORD{0xFFFFFFFF}, DWORD{0x7FFFFFF0}}) {
      try {
        reader.GoTo(static_cast<int>(f->FileNumber), address);
        reader.ReadParticle(&p);
        reader.ReadPreviousParticle(&p);
      } catch (const CGenException&) {
      }
    }
    try {
      int blocks = 0;
      if (reader.FindDataBlock(BLOCK_FIRST, f)) {
        while (reader.FindDataBlock(BLOCK_NEXT, f)) {
          Check(++blocks <= size / 16 + 1, "block list does not end");
        }
        while (reader.FindDataBlock(BLOCK_PREVIOUS, f)) {
          Check(--blocks >= -1, "backward block list does not end");
        }
      }
      reader.FindDataBlock(BLOCK_LAST, f);
    } catch (const CGenException&) {
    }
  }
}

// The export class with its output going nowhere: the exports run in full, no file is written.
class CDiscardingExport : public CKPD {
 protected:
  bool OpenOutputFile(const std::string&, platform::File& file) override {
    return file.Open("/dev/null", platform::OpenMode::OpenAlways);
  }
};

// The processing view's and the console program's work on the flight: the full history with
// the automatic widths, then the detector and the diagnostic CSV of the whole flight.
void HistoryAndExports(const std::string& flight, uint8_t control) {
  CDiscardingExport kpd;
  kpd.SetIgnoreErrors((control & 0x10) != 0);
  kpd.SetCorrection((control & 8) == 0);
  try {
    if (!kpd.Open(flight.c_str())) return;
  } catch (const CGenException&) {
    return;
  }
  {
    FLIGHTHISTORY h;
    try {
      kpd.CreateFullFlightHistory(&h, 0, 0);
    } catch (const CGenException&) {
    }
    // A 200th of the range, at least a second: about 200 bins, whatever the close time says.
    Check(h.NumBins <= 201, "history of more bins than the automatic width gives");
    Check(h.Rate.size() <= 203, "history arrays beyond their bound");
  }
  // Each export starts from the flight's full range, as after opening.
  for (int kind = 0; kind < 2; ++kind) {
    try {
      kpd.SetFullRange();
      if (kind == 0) {
        kpd.DET();
      } else {
        kpd.CSV(1);
      }
    } catch (const CGenException&) {
    }
  }
  kpd.CloseOutput();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const int files = ((control >> 5) & 3) + 1;

  // The files of the flight, and nothing else in the folder.
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Folder(), ec)) fs::remove(e.path(), ec);
  size_t at = 1;
  std::vector<std::string> paths;
  size_t firstSize = 0;
  for (int i = 1; i <= files; ++i) {
    size_t length = size - at;
    if (i < files) {
      length = 0;
      if (at + 2 <= size) length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
      at = std::min(size, at + 2);
      length = std::min(length, size - at);
    }
    paths.push_back(Folder() + KrdFileName("FZ", i));
    WriteFile(paths.back(), data + at, length);
    if (i == 1) firstSize = length;
    at += length;
  }
  std::string text;
  if (control & 0x80) {
    const size_t first = 1 + (files > 1 ? 2 : 0);
    for (size_t i = first; i < size && i < first + 64 && data[i] != 0; ++i) {
      text += static_cast<char>(data[i]);
    }
  }
  const std::string flight = Folder() + "FZ";
  const uint64_t words = (size - 1) / 4 + 4 * static_cast<uint64_t>(files) + 4;

  {
    // Time texts need no flight when they carry a date or are relative.
    kavtest::CTestFlight closed;
    KRDTIME t = 0;
    BOOL absolute = FALSE;
    try {
      closed.ParseTimeString(&t, text.c_str(), &absolute);
    } catch (const CGenException&) {
    }
  }

  kavtest::CTestFlight reader;
  reader.SetIgnoreErrors((control & 0x10) != 0);
  reader.SetCorrection((control & 8) == 0);
  bool open = false;
  try {
    open = reader.OpenFlight(flight.c_str(), TRUE) != FALSE;
  } catch (const CGenException&) {
    open = false;
  }
  if (open) {
    Check(reader.GetSeries().NumFiles >= 1 && reader.GetSeries().NumFiles <= files, "files opened");
    KRDTIME t = 0;
    try {
      FLIGHTINFO info;
      reader.GetFlightInfo(&info);  // refused for a series id of 0
    } catch (const CGenException&) {
    }
    try {
      reader.ParseTimeString(&t, text.c_str(), nullptr);
    } catch (const CGenException&) {
    }
    Walk(reader, words);
    Navigate(reader, text);
    reader.CloseFlight();
    HistoryAndExports(flight, control);

    // The last-file tool, then the flight once more.
    try {
      reader.SetLastFile(flight.c_str(), files > 1 ? files - 1 : 1);
    } catch (const CGenException&) {
    }
    Check(!reader.IsFlightOpen(), "the last-file tool leaves the flight open");
    try {
      if (reader.OpenFlight(flight.c_str(), TRUE)) Navigate(reader, text);
    } catch (const CGenException&) {
    }
    return 0;
  }

  // Not a flight that opens: the first file's records as a test-loaded one-file flight.
  static constexpr DWORD kFormats[4][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 2}};
  kavtest::TestFlightOptions options;
  options.instrumentType = kFormats[control & 3][0];
  options.firmware = kFormats[control & 3][1];
  options.tmConvert = 2 * 128160235200000000LL;
  options.pmtGain = 100;
  options.laserCalibrated = (control & 4) != 0;
  options.laserCal = LASERCAL{1, 0.0f, 9.37e-5f, -0.00042f, 0.969304f, -100.0f, 2047.0f};
  options.chGain.fill(1.25f);
  options.chOffset.fill(3.0f);
  options.seriesStart = 2 * 128160235200000000ULL;
  options.dataEnd = options.seriesStart + 2000000000ULL;
  kavtest::CTestFlight loaded;
  if (!loaded.Load(paths.front(), options)) return 0;
  loaded.SetCorrection((control & 8) == 0);
  Walk(loaded, (firstSize + 3) / 4 + 4);
  return 0;
}
