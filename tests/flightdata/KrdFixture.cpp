/*
 * Appends raw-data records to a byte string in memory and packs a particle's fields into indexed
 * 32-bit words. Every record method goes through the same little-endian writers and returns the
 * writer itself, so calls can be chained and the order of calls is the order in the file. Neither
 * that order nor the consistency of the fields is checked, which lets tests write damaged files.
 * Nothing reaches the disk until Save.
 */
#include "flightdata/KrdFixture.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kavtest {

// The top bit is saved before the shift, since it decides whether the polynomial is applied. With
// reg 0x800000 and a zero content bit, the shift leaves 0 and the result of that step is 0x864CFB.
uint32_t FixtureCrc24Bits(uint32_t reg, uint32_t content24) {
  for (int bit = 23; bit >= 0; --bit) {
    const uint32_t out = (reg >> 23) & 1;
    reg = ((reg << 1) | ((content24 >> bit) & 1)) & 0xFFFFFF;
    if (out) reg ^= 0x864CFB;
  }
  return reg;
}

uint32_t FixtureCrc24(const std::vector<uint32_t>& words) {
  uint32_t reg = 0xFFFFFF;
  // The mask drops the index and top bits, so the CRC does not cover them.
  for (uint32_t w : words) reg = FixtureCrc24Bits(reg, w & 0xFFFFFF);
  return reg;
}

std::vector<uint32_t> ParticleWords(const FixtureParticle& p, int wordsPerParticle) {
  // The index goes to bits 24 to 29: index 5 with content 0x001FFF and no top bits gives
  // 0x05001FFF.
  const auto word = [&p](uint32_t index, uint32_t content) {
    return ((p.topBits & 3) << 30) | (index << 24) | (content & 0xFFFFFF);
  };
  // Masking keeps the 12-bit two's complement form, so pair(-1, 5) gives 0xFFF005. Values beyond
  // 12 bits wrap.
  const auto pair = [](int high, int low) {
    return (static_cast<uint32_t>(high & 0xFFF) << 12) | static_cast<uint32_t>(low & 0xFFF);
  };
  const auto& d = p.det;
  std::vector<uint32_t> w;
  w.push_back(word(0, pair(d[0], d[1])));
  w.push_back(word(1, pair(d[2], d[3])));
  w.push_back(word(2, pair(d[4], d[5])));
  w.push_back(word(3, pair(d[6], d[7])));
  // The clock is split into 20-bit halves, the low one here and the high one in word 9. A particle
  // cut before word 9 has no complete clock.
  w.push_back(word(4, static_cast<uint32_t>(p.clock & 0xFFFFF)));
  w.push_back(word(5, pair(d[8], d[9])));
  w.push_back(word(6, pair(d[10], d[11])));
  w.push_back(word(7, pair(d[12], d[13])));
  w.push_back(word(8, pair(d[14], d[15])));
  w.push_back(word(9, static_cast<uint32_t>((p.clock >> 20) & 0xFFFFF)));
  w.push_back(word(10, pair(d[16], d[17])));
  w.push_back(word(11, pair(d[18], d[19])));
  w.push_back(word(12, pair(d[20], d[21])));
  w.push_back(word(13, pair(d[22], d[23])));
  // A time-of-flight field of 3 with 7 missed particles gives 3 * 1024 + 7 = 0xC07.
  w.push_back(word(14, ((p.tofField & 0x1FF) << 10) | (p.missing & 0x3FF)));
  w.push_back(word(15, pair(d[24], 0)));
  w.push_back(word(16, pair(d[25], 0)));
  w.push_back(word(17, pair(d[26], p.sensorRaw)));
  w.push_back(word(18, pair(d[27], p.depRaw)));
  w.push_back(word(19, (p.mux & 0xF) | ((p.forced & 1) << 4) | ((p.firmwareByte & 0xFF) << 12) |
                           ((p.crcFlags & 0xF) << 20)));
  if (wordsPerParticle == 21) {
    std::vector<uint32_t> withZero = w;
    // Content enters the register at the bottom, so 24 further zero bits are needed to carry the
    // last word through the polynomial.
    withZero.push_back(0);
    w.push_back(word(20, FixtureCrc24(withZero)));
  } else if (wordsPerParticle != 20) {
    throw std::invalid_argument("a particle has 20 or 21 words");
  }
  return w;
}

FixtureParticle SampleParticle(uint64_t clock, int seed) {
  FixtureParticle p;
  for (int i = 0; i < 28; ++i)
    p.det[static_cast<size_t>(i)] = ((seed * 37 + i * 101) % 4096) - 2048;
  p.clock = clock;
  p.tofField = static_cast<uint32_t>(seed * 7 % 512);
  p.missing = static_cast<uint32_t>(seed % 1024);
  p.sensorRaw = (seed * 13 % 4096) - 2048;
  p.depRaw = (seed * 17 % 2000);
  p.mux = static_cast<uint32_t>(seed % 16);
  p.forced = static_cast<uint32_t>(seed % 5 == 0);
  p.firmwareByte = 1;
  return p;
}

// Shifting out the lowest byte first fixes the order on any host: 0x12345678 is stored as 78 56 34
// 12.
void KrdFileWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void KrdFileWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
  U32(static_cast<uint32_t>(v >> 32));
}

void KrdFileWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

KrdFileWriter& KrdFileWriter::Header(const HeaderFields& h) {
  U32(0xFF000000);
  U32(h.seriesId);
  U32(h.fileNumber);
  U32(h.formatVersion);
  U32(h.firmwareFlag);
  U32(h.maxBlockWords);
  U32(h.dataSavingState);
  U64(h.startTime);
  // The length excludes the padding that follows: "F12" is recorded as 3 and padded to 4 bytes,
  // which keeps later records on word boundaries.
  U32(static_cast<uint32_t>(h.name.size()));
  m_Bytes += h.name;
  while (m_Bytes.size() % 4 != 0) m_Bytes.push_back(' ');
  return *this;
}

KrdFileWriter& KrdFileWriter::LaserCal() {
  U32(0xFF000002);
  for (uint32_t bits :
       {0x00000000u, 0x38C480CEu, 0xB9DC3372u, 0x3F78244Fu, 0xC2C80000u, 0x44FFE000u}) {
    U32(bits);
  }
  return *this;
}

KrdFileWriter& KrdFileWriter::LaserCal(float c3, float c2, float c1, float c0, float pm, float dm) {
  U32(0xFF000002);
  for (float v : {c3, c2, c1, c0, pm, dm}) F32(v);
  return *this;
}

KrdFileWriter& KrdFileWriter::DataBlock(const std::vector<uint32_t>& words, uint64_t timeSaved) {
  return DataBlockDeclared(static_cast<uint32_t>(words.size()), words, timeSaved);
}

KrdFileWriter& KrdFileWriter::DataBlockDeclared(uint32_t declaredCount,
                                                const std::vector<uint32_t>& words,
                                                uint64_t timeSaved) {
  U32(0xFF000001);
  // Zero selects the default, two seconds after the fixture start, so a save time of zero cannot
  // be written this way.
  U64(timeSaved != 0 ? timeSaved : kFixtureStartFileTime + 20000000ULL);
  U32(declaredCount);
  for (uint32_t w : words) U32(w);
  return *this;
}

KrdFileWriter& KrdFileWriter::Event(uint32_t code, uint64_t time,
                                    std::initializer_list<uint32_t> payload) {
  U32(code);
  U64(time);
  for (uint32_t w : payload) U32(w);
  return *this;
}

KrdFileWriter& KrdFileWriter::ExceptionEvent(uint64_t time, uint32_t errorNumber,
                                             uint64_t errorTime) {
  // The error time needs two words, low half first, which makes the record 24 bytes long.
  U32(0xFF000018);
  U64(time);
  U32(errorNumber);
  U64(errorTime);
  return *this;
}

KrdFileWriter& KrdFileWriter::Footer(const FooterFields& f) {
  U32(0xFFFFFFFF);
  U32(f.lastFile);
  U64(f.closeTime);
  U32(f.kav2Low);
  U32(f.kav2High);
  U64(f.acqStart);
  U32(f.fpInterval);
  U32(f.pmtGain);
  U32(f.pmtLargeVolHT);
  U32(f.pmtSmallVolHT);
  U32(f.instrumentType);
  U32(f.firmware);
  U32(f.numChannels);
  for (float g : f.gains) F32(g);
  for (float o : f.offsets) F32(o);
  return *this;
}

KrdFileWriter& KrdFileWriter::Footer4(const FooterFields& f) {
  U32(0xFFFFFFFF);
  U32(f.lastFile);
  U64(f.closeTime);
  U32(f.kav2Low);
  U32(f.kav2High);
  U64(f.acqStart);
  U32(f.fpInterval);
  U32(f.pmtGain);
  U32(f.pmtLargeVolHT);
  U32(f.pmtSmallVolHT);
  return *this;
}

KrdFileWriter& KrdFileWriter::Word(uint32_t w) {
  U32(w);
  return *this;
}

KrdFileWriter& KrdFileWriter::Raw(std::string_view bytes) {
  m_Bytes += bytes;
  return *this;
}

KrdFileWriter& KrdFileWriter::Truncate(size_t n) {
  // A length beyond the end changes nothing; the file never grows here.
  if (n < m_Bytes.size()) m_Bytes.resize(n);
  return *this;
}

void KrdFileWriter::Save(const std::string& nativePath) const {
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(m_Bytes.data(), static_cast<std::streamsize>(m_Bytes.size()));
  // This one check catches a failed open as well as a failed write, because the stream keeps its
  // error state.
  if (!out) throw std::runtime_error("cannot write " + nativePath);
}

}  // namespace kavtest
