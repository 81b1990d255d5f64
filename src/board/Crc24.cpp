/*
 * Keeps a 24-bit checksum register moving byte by byte through a 256-entry table computed at
 * compile time.
 */
#include "board/Crc24.h"

#include <array>

namespace kavdsp {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t v = k << 16;
    for (int bit = 0; bit < 8; ++bit) {
      const bool top = (v & 0x800000u) != 0;
      v = (v << 1) & 0xFFFFFFu;
      if (top) v ^= 0x864CFBu;
    }
    t[k] = v;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x864CFBu);

}  // namespace

uint32_t Crc24Byte(uint32_t reg, uint8_t byte) {
  // The byte enters at the low end, so it selects a table entry only on the third call after this
  // one, once shifts have brought it to bits 23-16.
  const uint32_t top = (reg >> 16) & 0xFFu;
  return (((reg << 8) | byte) ^ kTable[top]) & 0xFFFFFFu;
}

uint32_t Crc24Word(uint32_t reg, uint32_t word) {
  reg = Crc24Byte(reg, static_cast<uint8_t>(word >> 16));
  reg = Crc24Byte(reg, static_cast<uint8_t>(word >> 8));
  return Crc24Byte(reg, static_cast<uint8_t>(word));
}

}  // namespace kavdsp
