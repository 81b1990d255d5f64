#pragma once
// The words the DSP program's own code knows: its start-up handshake, the message word and the
// numbers it sends and answers. The host keeps its own copy of these in src/acquisition; the two
// must agree, and the tests hold them to each other.
#include "platform/Types.h"

namespace kavdsp {

// Start-up handshake, all through box 0.
inline constexpr DWORD kHandshakeTarget = 0x5A5A0001u;  // first word the started program sends
inline constexpr DWORD kHandshakeHost = 0x5A5A0002u;    // the host's answer
inline constexpr DWORD kSendDspInfo = 0x5A5A0003u;      // "send the bus-master address and size"

inline constexpr DWORD kMailFailed = 0x80000000u;

// Message word: type in bits 28-31, flags 24-27, parameter 8-23, number 0-7.
inline constexpr DWORD kTypeControl = 0x10000000u;
inline constexpr DWORD kTypeWarning = 0x20000000u;
inline constexpr DWORD kTypeError = 0x30000000u;
inline constexpr DWORD kTypeCommand = 0x40000000u;
inline constexpr DWORD kFlagReply = 0x01000000u;

constexpr DWORD Message(DWORD type, DWORD number, DWORD param, DWORD flags = 0) {
  return type | (number & 0xFFu) | ((param & 0xFFFFu) << 8) | flags;
}
constexpr DWORD TypeOf(DWORD word) { return word & 0xF0000000u; }
constexpr DWORD FlagsOf(DWORD word) { return word & 0x0F000000u; }
constexpr DWORD ParamOf(DWORD word) { return (word >> 8) & 0xFFFFu; }
constexpr DWORD NumberOf(DWORD word) { return word & 0xFFu; }

// Host to DSP, control.
inline constexpr DWORD kHostAck = 1;
inline constexpr DWORD kHostReady = 2;
inline constexpr DWORD kHostData = 3;
inline constexpr DWORD kHostGetEventStatus = 10;
inline constexpr DWORD kHostGetConfig = 11;

// Host commands.
inline constexpr DWORD kCmdQuit = 1;
inline constexpr DWORD kCmdSendRaw = 4;
inline constexpr DWORD kCmdGetClockStart = 7;
inline constexpr DWORD kCmd8 = 8;
inline constexpr DWORD kCmd9 = 9;
inline constexpr DWORD kCmdPmtGain = 10;
inline constexpr DWORD kCmdSmallVolHt = 11;
inline constexpr DWORD kCmdLargeVolHt = 12;
inline constexpr DWORD kCmdFreezeComms = 201;

// DSP to host, control.
inline constexpr DWORD kMsgInitOk = 1;  // "initialisation done"; the host takes any message
inline constexpr DWORD kMsgHalted = 9;
inline constexpr DWORD kMsgReply = 11;
inline constexpr DWORD kMsgReady = 12;
inline constexpr DWORD kMsgInitRequest = 14;
inline constexpr DWORD kMsgDetectorData = 15;
inline constexpr DWORD kMsgParticleCount = 17;
inline constexpr DWORD kMsgEndOfData = 20;
inline constexpr DWORD kMsgCountHistory = 21;
inline constexpr DWORD kMsgConfigData = 22;
inline constexpr DWORD kMsgResponding = 23;

// Transfers offered with the ready message.
inline constexpr DWORD kOfferNone = 0;
inline constexpr DWORD kOfferRaw = 2;
inline constexpr DWORD kOfferStatus = 3;
inline constexpr DWORD kOfferProcessed = 4;
inline constexpr DWORD kOfferReceiveData = 6;

// DSP errors it raises itself.
inline constexpr DWORD kErrInvalidMessage = 4;
inline constexpr DWORD kErrInvalidMessageType = 5;
inline constexpr DWORD kErrNoProbeResponse = 11;
inline constexpr DWORD kErrNoResponse = 12;
inline constexpr DWORD kErrPowerLoss = 13;

// Sizes of the exchanges.
inline constexpr int kStatusWords = 33;
inline constexpr int kDetectorWords = 28;
inline constexpr int kConfigWords = 23;
inline constexpr int kEventStatusWords = 3;
inline constexpr int kInitWords = 12;
inline constexpr int kInitFloats = 56;

}  // namespace kavdsp
