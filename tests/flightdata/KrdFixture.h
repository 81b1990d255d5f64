#pragma once
// A writer of raw-data files for tests, built byte by byte from the record layouts of the
// format (it does not use the reader's or the recorder's structs), and a builder of particle
// word runs with an independently computed CRC. Tests use them to make exactly the flights they
// need: particles of each word format, cut-short and word-missing particles, particles across
// block boundaries, empty blocks, events of every code and damaged records.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kavtest {

// 100 ns ticks of 2007-02-15 14:32:00.000 UTC, a plausible flight start.
inline constexpr uint64_t kFixtureStartFileTime = 128160235200000000ULL;

// The particle CRC computed bit by bit from its polynomial 0x864CFB (most significant bit
// first, each content bit shifted in at the bottom): independent of the reader's tables.
uint32_t FixtureCrc24Bits(uint32_t reg, uint32_t content24);
// The register after the content bytes of `words`, starting from 0xFFFFFF.
uint32_t FixtureCrc24(const std::vector<uint32_t>& words);

// What one particle carries. Values are the raw fields as the probe puts them into its words.
struct FixtureParticle {
  std::array<int, 28> det{};  // signed 12-bit raw detector values
  uint64_t clock = 0;         // 40-bit instrument clock
  uint32_t tofField = 0;      // 9-bit time-of-flight field (units of 50 ns)
  uint32_t missing = 0;       // 10-bit missed-particle count
  int sensorRaw = 0;          // signed 12-bit
  int depRaw = 0;             // signed 12-bit
  uint32_t mux = 0;           // 4 bits
  uint32_t forced = 0;        // 1 bit
  uint32_t firmwareByte = 0;  // 8 bits
  uint32_t crcFlags = 0;      // 4 bits, written to bits 20-23 of word 19
  uint32_t topBits = 0;       // bits 30-31 of every word, which carry nothing
};

// The words of a particle: indices 0 to 19, and for 21 words per particle the CRC word 20
// holding the register of words 0 to 19 followed by one zero word.
std::vector<uint32_t> ParticleWords(const FixtureParticle& p, int wordsPerParticle);
// A particle with distinct values everywhere, derived from `seed`.
FixtureParticle SampleParticle(uint64_t clock, int seed);

// One raw-data file built record by record.
class KrdFileWriter {
 public:
  struct HeaderFields {
    uint32_t seriesId = 0x45D4AD40;
    uint32_t fileNumber = 1;
    uint32_t formatVersion = 5;
    uint32_t firmwareFlag = 0;
    uint32_t maxBlockWords = 65536;
    uint32_t dataSavingState = 1;
    uint64_t startTime = kFixtureStartFileTime;
    std::string name = "15Feb07#1432";
  };
  struct FooterFields {
    uint32_t lastFile = 1;
    uint64_t closeTime = kFixtureStartFileTime + 600ULL * 10000000ULL;
    uint32_t kav2Low = 0x12345;
    uint32_t kav2High = 0x00678;
    uint64_t acqStart = kFixtureStartFileTime + 10000000ULL;
    uint32_t fpInterval = 1000;
    uint32_t pmtGain = 120;
    uint32_t pmtLargeVolHT = 700;
    uint32_t pmtSmallVolHT = 650;
    uint32_t instrumentType = 0;
    uint32_t firmware = 0;
    uint32_t numChannels = 28;
    std::array<float, 28> gains{};
    std::array<float, 28> offsets{};
  };

  KrdFileWriter& Header(const HeaderFields& h);
  KrdFileWriter& Header() { return Header(HeaderFields{}); }
  // The recorder's calibration: 0.0, 9.37e-5, -0.00042, 0.969304, -100.0, 2047.0.
  KrdFileWriter& LaserCal();
  KrdFileWriter& LaserCal(float c3, float c2, float c1, float c0, float pm, float dm);
  KrdFileWriter& DataBlock(const std::vector<uint32_t>& words, uint64_t timeSaved = 0);
  // A block whose count word says `declaredCount`, followed by `words` (damaged or cut short).
  KrdFileWriter& DataBlockDeclared(uint32_t declaredCount, const std::vector<uint32_t>& words,
                                   uint64_t timeSaved = 0);
  KrdFileWriter& Event(uint32_t code, uint64_t time, std::initializer_list<uint32_t> payload = {});
  // EVENT_EXCEPTION: error number and the FILETIME of the error.
  KrdFileWriter& ExceptionEvent(uint64_t time, uint32_t errorNumber, uint64_t errorTime);
  KrdFileWriter& Footer(const FooterFields& f);
  KrdFileWriter& Footer() { return Footer(FooterFields{}); }
  // A format-4 footer: the fields up to PMTSmallVolHT, 48 bytes.
  KrdFileWriter& Footer4(const FooterFields& f);
  KrdFileWriter& Word(uint32_t w);
  KrdFileWriter& Raw(std::string_view bytes);
  // Cuts the file to its first n bytes.
  KrdFileWriter& Truncate(size_t n);

  // Offset at which the next record starts.
  size_t Offset() const { return m_Bytes.size(); }
  const std::string& Bytes() const { return m_Bytes; }
  void Save(const std::string& nativePath) const;

 private:
  void U32(uint32_t v);
  void U64(uint64_t v);
  void F32(float v);
  std::string m_Bytes;
};

}  // namespace kavtest
