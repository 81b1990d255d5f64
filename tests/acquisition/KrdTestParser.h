#pragma once
// A parser of raw-data files for the recorder's tests, written from the file format's own
// description (flags, record lengths, field offsets) and sharing nothing with the recorder or
// the reader: it checks the recorder's bytes, not our understanding of our own structs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krdtest {

inline constexpr uint32_t kHeader = 0xFF000000u;
inline constexpr uint32_t kDataBlock = 0xFF000001u;
inline constexpr uint32_t kLaserCal = 0xFF000002u;
inline constexpr uint32_t kFooter = 0xFFFFFFFFu;
inline constexpr uint32_t kSavingOn = 0xFF000010u;
inline constexpr uint32_t kSavingOff = 0xFF000011u;
inline constexpr uint32_t kResponding = 0xFF000013u;
inline constexpr uint32_t kGain = 0xFF000014u;
inline constexpr uint32_t kLargeVolHt = 0xFF000015u;
inline constexpr uint32_t kSmallVolHt = 0xFF000016u;
inline constexpr uint32_t kAirspeed = 0xFF000017u;
inline constexpr uint32_t kException = 0xFF000018u;
inline constexpr uint32_t kLowDisk = 0xFF000019u;
inline constexpr uint32_t kWarning = 0xFF00001Au;
inline constexpr uint32_t kError = 0xFF00001Bu;
inline constexpr uint32_t kAltitude = 0xFF00001Cu;

// One record as it lies in the file.
struct Record {
  uint32_t flag = 0;
  size_t offset = 0;  // of its flag in the file
  std::string bytes;  // the whole record

  uint32_t U32(size_t at) const;
  uint64_t U64(size_t at) const;
  float F32(size_t at) const;
  // Header: the flight name; data block: its words; event: the payload words.
  std::string Name() const;
  std::vector<uint32_t> DataWords() const;
  std::vector<uint32_t> Payload() const;
};

struct Parsed {
  std::vector<Record> records;
  size_t wholeBytes = 0;  // bytes up to the end of the last whole record
  std::string error;      // empty when the bytes are whole records to the end
};

// Every record from the start; stops at a word that opens no record or a record cut short.
Parsed Parse(std::string_view bytes);
// The flags in order, for comparing a file's shape.
std::vector<uint32_t> Flags(const Parsed& p);

}  // namespace krdtest
