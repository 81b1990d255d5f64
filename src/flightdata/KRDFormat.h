#pragma once
// The raw-data file format: the records a recording is made of, their flags, the event codes and
// the particle word stream they carry. The recorder writes these records and the reader reads
// them; both take the layouts from here. Every field is little-endian, every record a whole
// number of 32-bit words, with no gap between records.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Types.h"

static_assert(std::endian::native == std::endian::little,
              "the records are laid out in memory exactly as they lie in the file");

// ---------------------------------------------------------------------------------------------
// Flags: the first word of every record.

inline constexpr DWORD FLAG_HEADER = 0xFF000000;
inline constexpr DWORD FLAG_DATABLOCK = 0xFF000001;
inline constexpr DWORD FLAG_LASERCAL = 0xFF000002;
inline constexpr DWORD FLAG_FOOTER = 0xFFFFFFFF;

// Event codes; the code is the flag of its EVENTREC. 0xFF000012 is no code and no flag.
inline constexpr DWORD EVENT_SAVING_ON = 0xFF000010;
inline constexpr DWORD EVENT_SAVING_OFF = 0xFF000011;
inline constexpr DWORD EVENT_RESPONDING = 0xFF000013;
inline constexpr DWORD EVENT_GAIN = 0xFF000014;
inline constexpr DWORD EVENT_LARGE_VOL_HT = 0xFF000015;
inline constexpr DWORD EVENT_SMALL_VOL_HT = 0xFF000016;
inline constexpr DWORD EVENT_AIRSPEED = 0xFF000017;
inline constexpr DWORD EVENT_EXCEPTION = 0xFF000018;
inline constexpr DWORD EVENT_LOW_DISK = 0xFF000019;
inline constexpr DWORD EVENT_M6X_WARNING = 0xFF00001A;
inline constexpr DWORD EVENT_M6X_ERROR = 0xFF00001B;
inline constexpr DWORD EVENT_ALTITUDE = 0xFF00001C;

inline constexpr bool IsKrdEventCode(DWORD word) {
  return word == EVENT_SAVING_ON || word == EVENT_SAVING_OFF ||
         (word >= EVENT_RESPONDING && word <= EVENT_ALTITUDE);
}

// The word itself when it is one of the flags, else 0.
inline constexpr DWORD KrdFlagOf(DWORD word) {
  return (word == FLAG_HEADER || word == FLAG_DATABLOCK || word == FLAG_LASERCAL ||
          word == FLAG_FOOTER || IsKrdEventCode(word))
             ? word
             : 0;
}

// Bytes of an event's payload after its EventTime: none, one word, the two words of a DSP
// message, or the error number and FILETIME of an engine exception.
inline constexpr DWORD KrdEventPayloadBytes(DWORD code) {
  switch (code) {
    case EVENT_GAIN:
    case EVENT_LARGE_VOL_HT:
    case EVENT_SMALL_VOL_HT:
    case EVENT_AIRSPEED:
    case EVENT_ALTITUDE:
      return 4;
    case EVENT_M6X_WARNING:
    case EVENT_M6X_ERROR:
      return 8;
    case EVENT_EXCEPTION:
      return 12;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Format constants.

inline constexpr DWORD KRD_FORMAT_VERSION = 5;         // written
inline constexpr DWORD KRD_OLDEST_FORMAT_VERSION = 4;  // still read
inline constexpr DWORD KRD_MAX_BLOCK_WORDS = 524288;   // largest raw block of the engine
inline constexpr DWORD KRD_NUM_CHANNELS = 28;          // detector channels 3 to 30
inline constexpr size_t KRD_MAX_WRITTEN_NAME = 252;    // the recorder's limit
inline constexpr size_t KRD_MAX_READ_NAME = 255;       // what readers keep
// The footer is searched backward over the last 101 words (404 bytes) of a file.
inline constexpr DWORD KRD_FOOTER_SEARCH_BYTES = 400;
inline constexpr const char* KRD_EXTENSION = "krd";

// ---------------------------------------------------------------------------------------------
// Records. Each struct is the fixed part of its record exactly as it lies in the file.

// First record of every file, followed by the flight name padded with blanks to a multiple of
// 4 bytes (no terminating zero; nothing at all for an empty name).
struct HEADERREC {
  DWORD Flag;             // FLAG_HEADER
  DWORD SeriesId;         // equal in all files of a flight
  DWORD FileNumber;       // 1-based, also the number in the file's name
  DWORD FormatVersion;    // 5; 4 is still read
  DWORD FirmwareFlag;     // 0; in format 4 non-zero means instrument firmware 1
  DWORD MaxBlockWords;    // the engine's raw-block buffer length; readers ignore it
  DWORD DataSavingState;  // 1 when saving was on as the header was written
  FILETIME stFileStartTime;
  DWORD NameLength;  // characters of the flight name, without the blanks
};
static_assert(sizeof(HEADERREC) == 40);
static_assert(offsetof(HEADERREC, SeriesId) == 4);
static_assert(offsetof(HEADERREC, FileNumber) == 8);
static_assert(offsetof(HEADERREC, FormatVersion) == 12);
static_assert(offsetof(HEADERREC, FirmwareFlag) == 16);
static_assert(offsetof(HEADERREC, MaxBlockWords) == 20);
static_assert(offsetof(HEADERREC, DataSavingState) == 24);
static_assert(offsetof(HEADERREC, stFileStartTime) == 28);
static_assert(offsetof(HEADERREC, NameLength) == 36);

// Bytes the flight name takes in a header: its length rounded up to a multiple of 4.
inline constexpr DWORD KrdPaddedNameBytes(DWORD nameLength) {
  return static_cast<DWORD>((static_cast<uint64_t>(nameLength) + 3) & ~uint64_t{3});
}

// Laser-power calibration.
struct LASERCALREC {
  DWORD Flag;  // FLAG_LASERCAL
  float C3;
  float C2;
  float C1;
  float C0;
  float Pm;
  float Dm;
};
static_assert(sizeof(LASERCALREC) == 28);
static_assert(offsetof(LASERCALREC, C3) == 4);
static_assert(offsetof(LASERCALREC, Dm) == 24);

// The six values the recorder writes (fixed in the recorder).
inline constexpr DWORD KRD_LASERCAL_C3_BITS = 0x00000000;  // 0.0
inline constexpr DWORD KRD_LASERCAL_C2_BITS = 0x38C480CE;  // 9.37e-5
inline constexpr DWORD KRD_LASERCAL_C1_BITS = 0xB9DC3372;  // -0.00042
inline constexpr DWORD KRD_LASERCAL_C0_BITS = 0x3F78244F;  // 0.969304
inline constexpr DWORD KRD_LASERCAL_PM_BITS = 0xC2C80000;  // -100.0
inline constexpr DWORD KRD_LASERCAL_DM_BITS = 0x44FFE000;  // 2047.0

inline constexpr LASERCALREC KrdRecorderLaserCal() {
  return LASERCALREC{FLAG_LASERCAL,
                     std::bit_cast<float>(KRD_LASERCAL_C3_BITS),
                     std::bit_cast<float>(KRD_LASERCAL_C2_BITS),
                     std::bit_cast<float>(KRD_LASERCAL_C1_BITS),
                     std::bit_cast<float>(KRD_LASERCAL_C0_BITS),
                     std::bit_cast<float>(KRD_LASERCAL_PM_BITS),
                     std::bit_cast<float>(KRD_LASERCAL_DM_BITS)};
}

// One raw block from the DSP, followed by NumWords data words (NumWords may be 0).
struct DATABLOCKREC {
  DWORD Flag;  // FLAG_DATABLOCK
  FILETIME TimeSaved;
  DWORD NumWords;
};
static_assert(sizeof(DATABLOCKREC) == 16);
static_assert(offsetof(DATABLOCKREC, TimeSaved) == 4);
static_assert(offsetof(DATABLOCKREC, NumWords) == 12);

// Something the operator or the engine reported, followed by the payload of its code
// (KrdEventPayloadBytes): 12 bytes without payload, 16 with one word, 20 for a DSP message's
// two words, 24 for an engine exception (its error number and the FILETIME of the error).
struct EVENTREC {
  DWORD Code;  // the event code, which is the record's flag
  FILETIME EventTime;
};
static_assert(sizeof(EVENTREC) == 12);

struct EVENTEXCEPTIONPAYLOAD {
  DWORD ErrorNumber;
  FILETIME ErrorTime;
};
static_assert(sizeof(EVENTEXCEPTIONPAYLOAD) == 12);

struct EVENTMESSAGEPAYLOAD {
  DWORD Number;
  DWORD Param;
};
static_assert(sizeof(EVENTMESSAGEPAYLOAD) == 8);

// Last record of a closed file (format 5). A format-4 footer is read only up to PMTSmallVolHT.
struct FOOTERREC {
  DWORD Flag;      // FLAG_FOOTER
  DWORD LastFile;  // 1 in the flight's last file only
  FILETIME stFileCloseTime;
  DWORD kav2StartLow;   // low 20 bits of the instrument clock at the acquisition start
  DWORD kav2StartHigh;  // its high 20 bits
  FILETIME stAcqStart;  // host time at which the clock start was requested
  DWORD FPInterval;     // ms between forced digitisations
  DWORD PMTGain;
  DWORD PMTLargeVolHT;
  DWORD PMTSmallVolHT;
  DWORD InstrumentType;  // 0xFFFFFFFF when the probe reported none
  DWORD Firmware;        // 0xFFFFFFFF when the probe reported none
  DWORD NumChannels;     // 28
  float ChGain[KRD_NUM_CHANNELS];
  float ChOffset[KRD_NUM_CHANNELS];
};
static_assert(sizeof(FOOTERREC) == 284);
static_assert(offsetof(FOOTERREC, LastFile) == 4);
static_assert(offsetof(FOOTERREC, stFileCloseTime) == 8);
static_assert(offsetof(FOOTERREC, kav2StartLow) == 16);
static_assert(offsetof(FOOTERREC, kav2StartHigh) == 20);
static_assert(offsetof(FOOTERREC, stAcqStart) == 24);
static_assert(offsetof(FOOTERREC, FPInterval) == 32);
static_assert(offsetof(FOOTERREC, PMTGain) == 36);
static_assert(offsetof(FOOTERREC, PMTLargeVolHT) == 40);
static_assert(offsetof(FOOTERREC, PMTSmallVolHT) == 44);
static_assert(offsetof(FOOTERREC, InstrumentType) == 48);
static_assert(offsetof(FOOTERREC, Firmware) == 52);
static_assert(offsetof(FOOTERREC, NumChannels) == 56);
static_assert(offsetof(FOOTERREC, ChGain) == 60);
static_assert(offsetof(FOOTERREC, ChOffset) == 172);

// ---------------------------------------------------------------------------------------------
// The data-word stream. Bits 24 to 29 of a data word are its index within its particle, bits
// 0 to 23 its content; bits 30 and 31 carry nothing. Particles use indices up to 20, so the top
// byte of a data word is never 0xFF and no data word equals a flag.

inline constexpr DWORD KrdWordIndex(DWORD word) { return (word >> 24) & 63; }
inline constexpr DWORD KrdWordContent(DWORD word) { return word & 0xFFFFFF; }
inline constexpr DWORD KrdMakeWord(DWORD index, DWORD content) {
  return ((index & 63) << 24) | (content & 0xFFFFFF);
}

// The instrument clock: 40 bits of 50 ns ticks, carried as two 20-bit halves.
inline constexpr DWORD KRD_CLOCK_HALF_MASK = 0xFFFFF;
inline constexpr uint64_t KrdClockValue(DWORD low, DWORD high) {
  return (static_cast<uint64_t>(high) << 20) + low;
}

// The particle word formats the probes deliver.
struct KRDWORDFORMAT {
  DWORD InstrumentType;
  DWORD Firmware;
  DWORD LastWordIndex;
  DWORD WordsPerParticle;
  DWORD AllWordsMask;
  DWORD NumDetectors;
  DWORD FullScale;
};

inline constexpr KRDWORDFORMAT KRD_WORD_FORMATS[] = {
    {0, 0, 19, 20, 0xFFFFF, 27, 4096},
    {0, 1, 20, 21, 0x1FFFFF, 27, 4096},
    {0, 2, 20, 21, 0x1FFFFF, 27, 4096},
    {1, 0, 20, 21, 0x1FFFFF, 28, 2048},
};

// The format of an instrument type and firmware; null for a combination no probe has.
inline constexpr const KRDWORDFORMAT* FindKrdWordFormat(DWORD instrumentType, DWORD firmware) {
  for (const auto& f : KRD_WORD_FORMATS) {
    if (f.InstrumentType == instrumentType && f.Firmware == firmware) return &f;
  }
  return nullptr;
}

// Index of the word that carries a particle's CRC, where the format has one.
inline constexpr DWORD KRD_CRC_WORD_INDEX = 20;

// ---------------------------------------------------------------------------------------------
// File names: base name, "-", the file number with at least three digits, ".krd".

inline std::string KrdFileName(std::string_view baseName, int32_t fileNumber) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", fileNumber);
  std::string name(baseName);
  name += '-';
  name += number;
  name += '.';
  name += KRD_EXTENSION;
  return name;
}
