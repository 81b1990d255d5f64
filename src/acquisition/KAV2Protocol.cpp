/*
 * Copies the 32-bit words received from the DSP into the host's status and configuration
 * structures, and gives indexed access to the 14 leading words of the initialisation block. Status
 * words are stored one at a time by arrival number; once a transfer ends, FinishStatusTransfer
 * goes over the same two blocks to replace 4095 by -1 and to set the CRC flag. That step compares
 * with a count kept for the whole process, so its result depends on earlier transfers. Apart from
 * this count the code keeps no state and works on the structures its callers pass in.
 */
#include "acquisition/KAV2Protocol.h"

#include <atomic>
#include <cstring>

namespace {

// Entry i points to word i, so the order here is the numbering that callers use. A further word
// needs an entry as well as a larger kInitBlockWords; a missing entry would be a null member
// pointer, which must not be dereferenced.
constexpr LONG INITBLOCK::*kInitWordsOf[kInitBlockWords] = {
    &INITBLOCK::ReadFIFO,      &INITBLOCK::ProcessedData, &INITBLOCK::StatusData,
    &INITBLOCK::Word3,         &INITBLOCK::Force,         &INITBLOCK::MinBlockSize,
    &INITBLOCK::OverrideTimer, &INITBLOCK::Word7,         &INITBLOCK::Word8,
    &INITBLOCK::PMTGain,       &INITBLOCK::PMTSmallVolHT, &INITBLOCK::PMTLargeVolHT,
    &INITBLOCK::DataBinning,   &INITBLOCK::Word13,
};

// The last CRC-error count seen by any status transfer of the process.
std::atomic<LONG> g_crcErrorsSeen{0};

// Keeps the bit pattern, so 0xFFFFFFFF becomes -1.
LONG AsLong(DWORD word) { return static_cast<LONG>(word); }

}  // namespace

LONG InitBlockWord(const INITBLOCK& block, int index) {
  // An index outside 0 to 13 reads as 0, which a caller can't tell from a word that holds 0.
  return index >= 0 && index < kInitBlockWords ? block.*kInitWordsOf[index] : 0;
}

void SetInitBlockWord(INITBLOCK& block, int index, LONG value) {
  if (index >= 0 && index < kInitBlockWords) block.*kInitWordsOf[index] = value;
}

INITBLOCK DefaultInitBlock() {
  INITBLOCK b;
  // Word7, Word8 and the 56 gains and offsets are not assigned below, so they keep this 0.
  std::memset(&b, 0, sizeof b);
  b.ReadFIFO = 2;
  b.ProcessedData = 1000;
  b.StatusData = 1000;
  b.Word3 = 5;
  b.Force = 1000;
  b.MinBlockSize = 15000;
  b.OverrideTimer = 10000;
  b.PMTGain = 150;
  b.PMTSmallVolHT = 128;
  b.PMTLargeVolHT = 128;
  b.DataBinning = 1000;
  b.Word13 = 10;
  return b;
}

void ClearProbeReadings(PROBESTATUS& probe) {
  probe.DetectorTemp = PROBE_NO_READING;
  probe.LaserTemp = PROBE_NO_READING;
  probe.ControllerTemp = PROBE_NO_READING;
  probe.FpgaTemp = PROBE_NO_READING;
  probe.HdHeaterTemp = PROBE_NO_READING;
  probe.HdAmbientTemp = PROBE_NO_READING;
  probe.LaserPower = PROBE_NO_READING;
  // The same "no value" mark that FinishStatusTransfer writes in place of 4095.
  probe.Firmware = -1;
  probe.InstrumentType = -1;
}

void StoreStatusWord(int n, DWORD word, DSPSTATUS& dsp, PROBESTATUS& probe,
                     DWORD (&clock)[kClockWordCount]) {
  const LONG v = AsLong(word);
  // Arrival order differs from field order: word 5 goes to FifoFull, the third field of its block.
  // A number outside 1 to 33 is dropped.
  switch (n) {
    case 1:
      dsp.Word4 = v;
      break;
    case 2:
      dsp.Word5 = v;
      break;
    case 3:
      dsp.TransferPercent = v;
      break;
    case 4:
      dsp.ProcessingPercent = v;
      break;
    case 5:
      dsp.FifoFull = v;
      break;
    case 6:
      dsp.FifoWords = v;
      break;
    case 7:
      dsp.Word13 = v;
      break;
    case 8:
      dsp.Word14 = v;
      break;
    case 9:
      dsp.Word15 = v;
      break;
    case 10:
      probe.Word1 = v;
      break;
    case 11:
      probe.DetectorTemp = v;
      break;
    case 12:
      probe.Word3 = v;
      break;
    case 13:
      probe.LaserTemp = v;
      break;
    case 14:
      probe.Word5 = v;
      break;
    case 15:
      probe.ControllerTemp = v;
      break;
    case 16:
      probe.Word7 = v;
      break;
    case 17:
      probe.FpgaTemp = v;
      break;
    case 18:
      probe.Word9 = v;
      break;
    case 19:
      probe.HdHeaterTemp = v;
      break;
    case 20:
      probe.Word11 = v;
      break;
    case 21:
      probe.HdAmbientTemp = v;
      break;
    case 22:
      probe.Word13 = v;
      break;
    case 23:
      probe.LaserPower = v;
      break;
    case 24:
      probe.Word15 = v;
      break;
    case 25:
      probe.Word16 = v;
      break;
    case 26:
      // Clock words stay unsigned; clock[2] and clock[3] are not touched here.
      clock[0] = word;
      break;
    case 27:
      clock[1] = word;
      break;
    case 28:
      dsp.PartParticles = v;
      break;
    case 29:
      dsp.CrcErrors = v;
      break;
    case 30:
      dsp.DummyData = v;
      break;
    case 31:
      dsp.Word12 = v;
      break;
    case 32:
      probe.InstrumentType = v;
      break;
    case 33:
      probe.Firmware = v;
      break;
    default:
      break;
  }
}

int StatusWordEventParam(int n) {
  static constexpr int kAfter21[] = {24, 25, 28, 29, 30, 31, 33, 34, 36, 37, 36, 37};
  if (n >= 1 && n <= 21) return n;
  // From word 22 on the parameters have gaps: word 25 takes entry 3 and gives 29. They are not
  // unique either, as words 30 and 32 both give 36.
  if (n >= 22 && n <= kStatusWordCount) return kAfter21[n - 22];
  return 0;
}

void FinishStatusTransfer(DSPSTATUS& dsp, PROBESTATUS& probe) {
  // CKAV2W::NoteReportedInstrument skips -1, so the last known type and firmware stand.
  if (probe.InstrumentType == 4095) probe.InstrumentType = -1;
  if (probe.Firmware == 4095) probe.Firmware = -1;
  const LONG seen = g_crcErrorsSeen.load();
  if (seen < dsp.CrcErrors) {
    // With 3 seen and a count of 5, the flag is set and 5 is remembered; another 5 in the next
    // transfer clears the flag.
    dsp.CrcErrorFlag = 1;
    g_crcErrorsSeen = dsp.CrcErrors;
  } else if (seen > dsp.CrcErrors) {
    // The count restarted.
    g_crcErrorsSeen = 0;
    dsp.CrcErrorFlag = dsp.CrcErrors > 0 ? 1 : 0;
  } else {
    dsp.CrcErrorFlag = 0;
  }
}

void ResetCrcErrorsSeenForTesting() { g_crcErrorsSeen = 0; }

void DecodeConfigWords(const DWORD (&words)[kConfigWordCount], CONFIGINFO& info) {
  // Word k of the configuration is words[k - 1]; each date word carries one character in its
  // low byte.
  info.Target = words[0];
  std::memset(info.BuildDate, 0, sizeof info.BuildDate);
  // Text position i comes from words[i + 1] here, whereas in the second loop both indexes are
  // equal, because the blank at position 11 has no word of its own.
  for (int i = 0; i < 11; ++i) info.BuildDate[i] = static_cast<char>(words[1 + i] & 0xFFu);
  info.BuildDate[11] = ' ';
  for (int i = 0; i < 8; ++i) info.BuildDate[12 + i] = static_cast<char>(words[12 + i] & 0xFFu);
  info.BuildDate[20] = '\0';
  info.Word21 = words[20];
  info.EventFlags = words[21];
  info.Firmware = words[22];
}
