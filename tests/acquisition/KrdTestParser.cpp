/*
 * Splits a byte string into flagged records and reads little-endian fields out of them. Parse
 * walks from offset 0, asks RecordLength how far the record at the current word reaches and copies
 * that many bytes, so a record's accessors count their offsets from its own flag. A word that
 * opens no record, or a length beyond the bytes left, ends the walk with an error and keeps the
 * records before it.
 */
#include "acquisition/KrdTestParser.h"

#include <cstring>

namespace krdtest {
namespace {

// Goes through unsigned char so a byte above 0x7F is not sign-extended over the higher ones. The
// caller must make sure four bytes exist at `at`.
uint32_t Le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The length of the record that starts at `at`, 0 when the word opens no record, or the length
// it would need when it runs past the end.
size_t RecordLength(std::string_view b, size_t at, bool& known) {
  known = true;
  const uint32_t flag = Le32(b, at);
  const size_t left = b.size() - at;
  switch (flag) {
    case kHeader: {
      // Too short to hold the length word at 36: returning 40 makes Parse report a cut record
      // before that word is read.
      if (left < 40) return 40;
      const uint64_t n = Le32(b, at + 36);
      // The name is padded to whole words: n = 5 gives 40 + 8 = 48. The 64-bit n keeps n + 3 from
      // wrapping.
      return static_cast<size_t>(40 + ((n + 3) / 4) * 4);
    }
    case kDataBlock: {
      if (left < 16) return 16;
      return static_cast<size_t>(16 + 4 * static_cast<uint64_t>(Le32(b, at + 12)));
    }
    case kLaserCal:
      return 28;
    case kFooter:
      return 284;
    case kSavingOn:
    case kSavingOff:
    case kResponding:
    case kLowDisk:
      return 12;
    case kGain:
    case kLargeVolHt:
    case kSmallVolHt:
    case kAirspeed:
    case kAltitude:
      return 16;
    case kWarning:
    case kError:
      return 20;
    case kException:
      return 24;  // error number, then the 8-byte time of the error
    default:
      known = false;
      return 0;
  }
}

}  // namespace

uint32_t Record::U32(size_t at) const { return Le32(bytes, at); }
uint64_t Record::U64(size_t at) const {
  return static_cast<uint64_t>(U32(at)) | static_cast<uint64_t>(U32(at + 4)) << 32;
}
float Record::F32(size_t at) const {
  const uint32_t w = U32(at);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
// Takes the unpadded length, so the padding bytes stay out of the name.
std::string Record::Name() const { return bytes.substr(40, U32(36)); }
std::vector<uint32_t> Record::DataWords() const {
  std::vector<uint32_t> w;
  for (size_t at = 16; at + 4 <= bytes.size(); at += 4) w.push_back(U32(at));
  return w;
}
std::vector<uint32_t> Record::Payload() const {
  std::vector<uint32_t> w;
  for (size_t at = 12; at + 4 <= bytes.size(); at += 4) w.push_back(U32(at));
  return w;
}

Parsed Parse(std::string_view bytes) {
  Parsed p;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) {
      p.error = "bytes left over that are no whole word";
      break;
    }
    bool known = false;
    const size_t length = RecordLength(bytes, at, known);
    if (!known) {
      p.error = "no record starts at offset " + std::to_string(at);
      break;
    }
    if (length > bytes.size() - at) {
      p.error = "record cut short at offset " + std::to_string(at);
      break;
    }
    Record r;
    r.flag = Le32(bytes, at);
    r.offset = at;
    r.bytes = std::string(bytes.substr(at, length));
    p.records.push_back(std::move(r));
    at += length;
  }
  // Only stored records advance `at`, so after an error this is the offset where the bad one
  // starts.
  p.wholeBytes = at;
  return p;
}

std::vector<uint32_t> Flags(const Parsed& p) {
  std::vector<uint32_t> f;
  for (const auto& r : p.records) f.push_back(r.flag);
  return f;
}

}  // namespace krdtest
