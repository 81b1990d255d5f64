#pragma once
// Where the footer of a raw-data file lies. The reader and the tool that marks a file as the
// flight's last file both go by this one rule, so that a word is changed on disk only where the
// reader takes the footer to be.
//
// A closed format-5 file ends in its 284-byte FOOTERREC, or in the footer followed by one
// 12-byte EVENT_SAVING_OFF: the footer flag lies 284 or 296 bytes before the end. The footer's
// own fields may hold 0xFFFFFFFF (type or firmware not reported), so the first such word met
// from the end is no proof of a footer. Only when neither place holds the flag are the last
// 101 words searched, and a flag found there counts only when a whole footer lies between it
// and the end and its channel count reads 28. A format-4 footer has no fixed length: the first
// footer flag within the last 101 words is taken.
#include <cstdint>

#include "flightdata/KRDFormat.h"
#include "platform/Types.h"

enum class KrdFooterSearch { Found, NotFound, ReadFailed };

inline constexpr int64_t KRD_FOOTER_BYTES = 284;
inline constexpr int64_t KRD_FOOTER_WITH_SAVING_OFF_BYTES = 296;
inline constexpr int64_t KRD_FOOTER_SCAN_WORDS = 101;
inline constexpr int64_t KRD_FOOTER_NUMCHANNELS_OFFSET = 56;

// readAt(offset, word) -> 1: the word was read; 0: there is no whole word (end of the file);
// -1: the read failed. On Found, flagAt holds the flag's offset; on ReadFailed, failedAt holds
// the offset whose read failed.
template <typename ReadAt>
KrdFooterSearch LocateKrdFooter(int64_t size, DWORD formatVersion, ReadAt&& readAt, int64_t& flagAt,
                                int64_t& failedAt) {
  const int64_t end = size & ~int64_t{3};  // the last whole word ends here
  DWORD w = 0;
  // 1: the word is there and equals `want`; 0: it is not; -1: the read failed.
  const auto wordIs = [&](int64_t offset, DWORD want) -> int {
    const int r = readAt(offset, w);
    if (r < 0) {
      failedAt = offset;
      return -1;
    }
    return r == 1 && w == want ? 1 : 0;
  };

  if (formatVersion != KRD_OLDEST_FORMAT_VERSION) {
    for (const int64_t back : {KRD_FOOTER_BYTES, KRD_FOOTER_WITH_SAVING_OFF_BYTES}) {
      if (end < back) break;
      if (back == KRD_FOOTER_WITH_SAVING_OFF_BYTES) {
        const int saving = wordIs(end - 12, EVENT_SAVING_OFF);
        if (saving < 0) return KrdFooterSearch::ReadFailed;
        if (saving == 0) break;
      }
      const int flag = wordIs(end - back, FLAG_FOOTER);
      if (flag < 0) return KrdFooterSearch::ReadFailed;
      if (flag == 1) {
        flagAt = end - back;
        return KrdFooterSearch::Found;
      }
    }
  }

  // The last 101 words, backward; the word at offset 0 is never examined by a backward search.
  for (int64_t i = 1; i <= KRD_FOOTER_SCAN_WORDS; ++i) {
    const int64_t at = end - 4 * i;
    if (at <= 0) break;
    const int flag = wordIs(at, FLAG_FOOTER);
    if (flag < 0) return KrdFooterSearch::ReadFailed;
    if (flag == 0) continue;
    if (formatVersion == KRD_OLDEST_FORMAT_VERSION) {
      flagAt = at;
      return KrdFooterSearch::Found;
    }
    if (at + KRD_FOOTER_BYTES > end) continue;
    const int channels = wordIs(at + KRD_FOOTER_NUMCHANNELS_OFFSET, KRD_NUM_CHANNELS);
    if (channels < 0) return KrdFooterSearch::ReadFailed;
    if (channels == 1) {
      flagAt = at;
      return KrdFooterSearch::Found;
    }
  }
  return KrdFooterSearch::NotFound;
}
