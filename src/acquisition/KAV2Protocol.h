#pragma once
// The host's side of the host-DSP protocol: the message word and its decoded form, the message
// types and numbers both ways, the host commands, and the blocks the host sends (INITBLOCK) or
// fills from the DSP's words (DSPSTATUS, PROBESTATUS, CONFIGINFO).
#include <array>
#include <cstddef>

#include "platform/Types.h"

// A decoded mailbox message; also the entry of the command queue.
struct M6XMSG {
  DWORD Type;    // word AND 0xF0000000, kept in place
  DWORD Number;  // word AND 0xFF
  DWORD Param;   // (word >> 8) AND 0xFFFF
  DWORD Flags;   // word AND 0x0F000000, kept in place
};

enum MessageType : DWORD {
  M_TYPE_CONTROL = 0x10000000u,
  M_TYPE_WARNING = 0x20000000u,
  M_TYPE_ERROR = 0x30000000u,
  M_TYPE_COMMAND = 0x40000000u,
};
// A type the dispatcher accepts and ignores.
inline constexpr DWORD M_TYPE_IGNORED = 0x60000000u;

inline constexpr DWORD M_FLAG_REPLY = 0x01000000u;

// Host to DSP, M_TYPE_CONTROL.
enum HostControl : DWORD {
  MH_ACK = 1,
  MH_HOST_READY = 2,
  MH_HOST_DATA = 3,
  MH_GET_EVENT_STATUS = 10,
  MH_GET_CONFIG = 11,
};

// Host commands, M_TYPE_COMMAND.
enum HostCommand : DWORD {
  MH_QUIT = 1,
  MH_SENDRAW = 4,
  MH_GET_CLOCK_START = 7,
  MH_COMMAND_8 = 8,
  MH_COMMAND_9 = 9,
  MH_PMT_GAIN = 10,
  MH_SMALL_VOL_HT = 11,
  MH_LARGE_VOL_HT = 12,
  MH_TEST_FREEZE_COMMS = 201,
};

// DSP to host, M_TYPE_CONTROL (box 1 and, during exchanges, box 0).
enum DspControl : DWORD {
  MT_HALTED = 9,
  MT_REPLY = 11,
  MT_M6XREADY = 12,
  MT_INIT_REQUEST = 14,
  MT_DETECTOR_DATA = 15,
  MT_PARTICLE_COUNT = 17,
  MT_END_OF_DATA = 20,
  MT_COUNT_HISTORY = 21,
  MT_CONFIG_DATA = 22,
  MT_RESPONDING = 23,
};

// The transfer that MT_M6XREADY offers, in its Param.
enum ReadyOffer : DWORD {
  SEND_RAW = 2,
  SEND_STATUS = 3,
  SEND_PROCESSED = 4,
  RECEIVE_DATA = 6,
};

// DSP warnings, M_TYPE_WARNING.
enum DspWarning : DWORD {
  MT_BUFFER_FULL_T = 1,
  MT_BUFFER_FULL_A = 2,
  MT_TIME_STAMP_ERROR = 3,
};

// DSP errors, M_TYPE_ERROR.
enum DspError : DWORD {
  MT_MEM_ALLOC = 2,
  MT_INVALID_MESSAGE = 4,
  MT_INVALID_MESSAGE_TYPE = 5,
  MT_SEND_ERROR = 6,
  MT_BM_TRANSFER_ERROR = 7,
  MT_BAD_TIMER_INTERVAL = 8,
  MT_MSG_SEND_TIMEOUT = 9,
  MT_NO_PROBE_RESPONSE = 11,
  MT_NO_RESPONSE = 12,
  MT_KAV_POWER_LOSS = 13,
  MT_DEBUG_POINT = 255,
};

// DSPSTATUS RunState.
enum DspRunState : LONG {
  M6X_HALTED = 0,
  M6X_RUNNING = 1,
  M6X_ABORTING = 2,
};

// PROBESTATUS ProbeState.
enum ProbeStateCode : LONG {
  PROBE_OK = 1,
  PROBE_STOPPED_RESPONDING = 2,
  PROBE_NO_RESPONSE = 3,
  PROBE_RESPONDING = 4,
};

// The initialisation block: 14 words, then the 28 channel gains and the 28 channel offsets.
struct INITBLOCK {
  LONG ReadFIFO;       // 0: ms between reads of the probe FIFO
  LONG ProcessedData;  // 1: ms between processed-data transfers
  LONG StatusData;     // 2: ms between status transfers
  LONG Word3;          // 3: fixed 5
  LONG Force;          // 4: ms between forced digitisations
  LONG MinBlockSize;   // 5
  LONG OverrideTimer;  // 6
  LONG Word7;          // 7, 8: not sent
  LONG Word8;
  LONG PMTGain;        // 9: detector gain, 0 to 255
  LONG PMTSmallVolHT;  // 10
  LONG PMTLargeVolHT;  // 11
  LONG DataBinning;    // 12: ms per count bin
  LONG Word13;         // 13: fixed 10
  float ChGain[28];    // detector channels 3 to 30
  float ChOffset[28];
};
static_assert(sizeof(INITBLOCK) == 280);

inline constexpr int kInitBlockWords = 14;
// The order in which the words follow MT_INIT_REQUEST, before the gains and offsets.
inline constexpr std::array<int, 12> kInitSendOrder{3, 0, 2, 1, 4, 5, 6, 9, 11, 10, 12, 13};

// Word i (0-13) of the block.
LONG InitBlockWord(const INITBLOCK& block, int index);
void SetInitBlockWord(INITBLOCK& block, int index, LONG value);
// The defaults the engine starts with.
INITBLOCK DefaultInitBlock();

// The DSP status block (block A).
struct DSPSTATUS {
  DWORD ReceivedTick;      // 0: host tick at the start of the last status transfer
  LONG RunState;           // 1: host-side state of the DSP program
  LONG FifoFull;           // 2: status word 5
  LONG FifoWords;          // 3: status word 6
  LONG Word4;              // 4: status word 1
  LONG Word5;              // 5: status word 2
  LONG PartParticles;      // 6: status word 28
  LONG TransferPercent;    // 7: status word 3
  LONG ProcessingPercent;  // 8: status word 4
  LONG CrcErrors;          // 9: status word 29
  LONG CrcErrorFlag;       // 10: host-side, 1 when CrcErrors has risen
  LONG DummyData;          // 11: status word 30
  LONG Word12;             // 12: status word 31
  LONG Word13;             // 13-15: status words 7, 8, 9
  LONG Word14;
  LONG Word15;
};
static_assert(sizeof(DSPSTATUS) == 64);

// The probe status block (block B).
struct PROBESTATUS {
  LONG ProbeState;      // 0: host-side
  LONG Word1;           // 1: status word 10
  LONG DetectorTemp;    // 2: status word 11
  LONG Word3;           // 3: status word 12
  LONG LaserTemp;       // 4: status word 13
  LONG Word5;           // 5: status word 14
  LONG ControllerTemp;  // 6: status word 15
  LONG Word7;           // 7: status word 16
  LONG FpgaTemp;        // 8: status word 17
  LONG Word9;           // 9: status word 18
  LONG HdHeaterTemp;    // 10: status word 19
  LONG Word11;          // 11: status word 20
  LONG HdAmbientTemp;   // 12: status word 21
  LONG Word13;          // 13: status word 22
  LONG LaserPower;      // 14: status word 23
  LONG Word15;          // 15: status word 24
  LONG Word16;          // 16: status word 25
  LONG Firmware;        // 17: status word 33; 4095 becomes -1
  LONG InstrumentType;  // 18: status word 32; 4095 becomes -1
};
static_assert(sizeof(PROBESTATUS) == 76);

inline constexpr LONG PROBE_NO_READING = 0x7FFFFFFF;

// The seven readings "no reading", firmware and instrument type "no value".
void ClearProbeReadings(PROBESTATUS& probe);

inline constexpr int kStatusWordCount = 33;
inline constexpr int kClockWordCount = 4;

// Stores status word n (1-33, in arrival order) where it belongs: the two blocks or the clock
// words (status words 26 and 27 are clock words 0 and 1).
void StoreStatusWord(int n, DWORD word, DSPSTATUS& dsp, PROBESTATUS& probe,
                     DWORD (&clock)[kClockWordCount]);
// The parameter of communications event 32 that names status word n (1-33) when it failed.
int StatusWordEventParam(int n);
// The fix-ups after a status transfer, complete or not: 4095 becomes -1 for the instrument type
// and firmware, and the CRC-error flag follows the count against the last count seen (one
// value for the whole process, 0 at start).
void FinishStatusTransfer(DSPSTATUS& dsp, PROBESTATUS& probe);
// The last CRC-error count seen, back to 0 (for tests that start afresh).
void ResetCrcErrorsSeenForTesting();

// The DSP program's configuration.
struct CONFIGINFO {
  BYTE Valid;          // 1 once a configuration transfer has completed
  DWORD Target;        // configuration word 1, the board number
  DWORD Firmware;      // configuration word 23
  char BuildDate[32];  // words 2-12, a blank, words 13-20, NUL
  DWORD Word21;        // configuration word 21
  DWORD EventFlags;    // configuration word 22
};
static_assert(sizeof(CONFIGINFO) == 52);

inline constexpr int kConfigWordCount = 23;
// Fills the block from the 23 configuration words (words[0] is configuration word 1); Valid
// is left as it was.
void DecodeConfigWords(const DWORD (&words)[kConfigWordCount], CONFIGINFO& info);

inline constexpr int kDetectorWordCount = 28;
