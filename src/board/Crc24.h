#pragma once
// The CRC-24 that the probe puts into the last word of each particle: polynomial 0x864CFB,
// most significant bit first, the register starting at 0xFFFFFF.
#include <cstdint>

namespace kavdsp {

inline constexpr uint32_t kCrc24Init = 0xFFFFFFu;

// Feeds one byte into the register; the result keeps 24 bits.
uint32_t Crc24Byte(uint32_t reg, uint8_t byte);
// Feeds the 24 content bits of a particle word, bits 23-16, 15-8 and 7-0 in this order.
uint32_t Crc24Word(uint32_t reg, uint32_t word);

}  // namespace kavdsp
