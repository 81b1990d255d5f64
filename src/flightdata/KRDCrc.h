#pragma once
// The particle checksum: a 24-bit CRC of the polynomial 0x864CFB, most significant bit first,
// over the three content bytes of each particle word (bits 23-16, 15-8, 7-0). The register
// starts at 0xFFFFFF; each byte is shifted in at the bottom while the byte leaving the top
// selects the table entry. A particle whose last word holds the register of all its earlier
// words followed by one zero word leaves the register at 0.
//
// The probe computes it, the simulated DSP must produce it and the reader checks it, so it is
// header-only and needs nothing but the standard library.
#include <array>
#include <cstdint>

inline constexpr uint32_t KRD_CRC24_POLY = 0x864CFB;
inline constexpr uint32_t KRD_CRC24_INIT = 0xFFFFFF;

namespace krdcrc_detail {

constexpr std::array<uint32_t, 256> MakeByteTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t r = k << 16;
    for (int bit = 0; bit < 8; ++bit) {
      r <<= 1;
      if (r & 0x1000000) r ^= KRD_CRC24_POLY;
      r &= 0xFFFFFF;
    }
    t[k] = r;
  }
  return t;
}

}  // namespace krdcrc_detail

// T[k]: the standard table, T[1] = 0x864CFB.
inline constexpr std::array<uint32_t, 256> KRD_CRC24_TABLE = krdcrc_detail::MakeByteTable();

// One byte into the register.
inline constexpr uint32_t KrdCrc24Byte(uint32_t reg, uint32_t byte) {
  return (((reg << 8) | (byte & 0xFF)) ^ KRD_CRC24_TABLE[(reg >> 16) & 0xFF]) & 0xFFFFFF;
}

namespace krdcrc_detail {

// Within one word the three content bytes never reach the top of the register, so they only
// XOR into the result; what the old register becomes after three byte steps is linear in it
// and splits into one table per register byte.
constexpr std::array<std::array<uint32_t, 256>, 3> MakeWordTables() {
  std::array<std::array<uint32_t, 256>, 3> w{};
  for (uint32_t part = 0; part < 3; ++part) {
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t r = v << (8 * part);
      r = KrdCrc24Byte(r, 0);
      r = KrdCrc24Byte(r, 0);
      r = KrdCrc24Byte(r, 0);
      w[part][v] = r;
    }
  }
  return w;
}

inline constexpr std::array<std::array<uint32_t, 256>, 3> KRD_CRC24_WORD_TABLES = MakeWordTables();

}  // namespace krdcrc_detail

// The three content bytes of a word, high first, in one step: the same register as three
// KrdCrc24Byte calls.
inline constexpr uint32_t KrdCrc24Word(uint32_t reg, uint32_t word) {
  const auto& w = krdcrc_detail::KRD_CRC24_WORD_TABLES;
  return w[2][(reg >> 16) & 0xFF] ^ w[1][(reg >> 8) & 0xFF] ^ w[0][reg & 0xFF] ^ (word & 0xFFFFFF);
}

static_assert(KRD_CRC24_TABLE[1] == 0x864CFB);
static_assert(KrdCrc24Byte(KrdCrc24Byte(KrdCrc24Byte(KRD_CRC24_INIT, 'a'), 'b'), 'c') == 0x8C9AAD);
static_assert(KrdCrc24Word(KRD_CRC24_INIT, 0x616263) == 0x8C9AAD);
