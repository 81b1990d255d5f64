// Fuzz target of the raw-data reader: arbitrary bytes as a one-file flight. The first byte
// chooses the particle word format and two reader settings; the rest is the file. The target
// walks the file's records (events read, data blocks loaded and summarised), builds the gain
// list, reads every particle forwards and then backwards, and reads backward from the end.
// Damaged data may raise the reader's own errors; anything else, a crash, a hang or a read
// outside a buffer is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flightdata/KRDRead.h"
#include "flightdata/TestFlight.h"

namespace {

// The file lives in memory; the reader opens it by its path like any other file.
int MemoryFile() {
  static int fd = [] {
    const int f = memfd_create("krd-fuzz", 0);
    if (f < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    return f;
  }();
  return fd;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const int fd = MemoryFile();
  if (ftruncate(fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size - 1) {
    const ssize_t w = pwrite(fd, data + 1 + done, size - 1 - done, static_cast<off_t>(done));
    if (w <= 0) std::abort();
    done += static_cast<size_t>(w);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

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

  kavtest::CTestFlight reader;
  if (!reader.Load(path, options)) return 0;
  reader.SetCorrection((control & 8) == 0);

  // Every loop below moves strictly through the file; more steps than words is a hang.
  const uint64_t words = (size - 1) / 4 + 4;
  PARTICLE p{};
  EVENTINFO ev;
  DATABLOCKINFO info{};
  DATABLOCKINFOEX ex{};

  try {
    reader.FindFlag(nullptr, FLAG_HEADER, TRUE, 0, KRD_FROM_START, 0);
    reader.FindFlag(nullptr, FLAG_FOOTER, FALSE, 0, KRD_FROM_END, 0);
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
    if (options.instrumentType == 1) reader.CreateGainList();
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
  return 0;
}
