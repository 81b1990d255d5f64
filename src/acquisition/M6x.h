#pragma once
// The wrapper of the board library for one M62 DSP board: loads and starts the DSP program with
// its start-up handshake, moves single words through the two mailboxes with time-outs, copies
// blocks out of the bus-master area and installs the host-interrupt callback. Every failure is
// thrown as a CM6xException.
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "acquisition/M6xException.h"
#include "foundation/GenBase.h"
#include "platform/Types.h"

// The word that callers take for a failed read when it arrives as a mailbox word.
inline constexpr DWORD MAIL_FAILED = 0x80000000u;

// Start-up handshake words, fixed by the DSP program's start-up code.
inline constexpr DWORD HANDSHAKE_TARGET = 0x5A5A0001u;
inline constexpr DWORD HANDSHAKE_HOST = 0x5A5A0002u;
inline constexpr DWORD HST_SEND_DSPINFO = 0x5A5A0003u;

inline constexpr int M6X_CARDINFO_SIZE = 304;

enum M6xErrorCode : int {
  ERR_TARGET_NOT_RESPONDING = 100,
  ERR_COFF_LOAD = 101,
  ERR_NO_HANDSHAKE = 102,
  ERR_BAD_HANDSHAKE = 103,
  ERR_DSPINFO_TIMEOUT = 105,
  ERR_NO_DSPINFO = 106,
  ERR_OPEN_TARGET = 109,
  ERR_READ_NOT_LOADED = 110,
  ERR_BLOCK_TOO_BIG = 111,
  ERR_SEND_NOT_LOADED = 112,
  ERR_MAILBOX_FULL = 113,
  ERR_SEND_TIMEOUT = 114,
  ERR_SEND_NOT_LOADED_F = 115,
  ERR_MAILBOX_FULL_F = 116,
  ERR_SEND_TIMEOUT_F = 117,
  ERR_GET_NOT_LOADED = 118,
  ERR_NO_MAIL = 119,
  ERR_GET_TIMEOUT = 120,
  ERR_GETF_NOT_LOADED = 121,
  ERR_NO_MAIL_F = 122,
  ERR_GET_TIMEOUT_F = 123,
  ERR_HOST_INTERRUPT = 124,
  ERR_INT_NOT_LOADED = 125,
  ERR_INFO_NOT_LOADED = 126,
};

using M6X_INTERRUPT_HANDLER = void (*)(void* context);

class CM6x : public CGenBase {
 public:
  CM6x();
  ~CM6x();
  CM6x(const CM6x&) = delete;
  CM6x& operator=(const CM6x&) = delete;

  BOOL M6xLoad(const char* path, BYTE* cardInfo, int board);
  BOOL M6xClose(int board);
  int M6xIsLoaded() const { return m_bLoaded.load(); }
  DWORD M6xGetEventStatus(DWORD* eventWord, DWORD* eventParam) const;

  // Copies `count` words from the start of the bus-master area; the destination holds them.
  int M6xBusMasterRead(DWORD* destination, DWORD count);
  int M6xBusMasterRead(LONG* destination, DWORD count);
  int M6xBusMasterRead(float* destination, DWORD count);

  // Time-out in ms: -1 at once, waiting in the board library as long as it takes (within the
  // wait limit); 0 one test; positive, a deadline from the start of the call.
  int M6xSendMail(DWORD word, int timeout, BOOL waitUntilTaken, int box, int board);
  int M6xSendMail(float value, int timeout, BOOL waitUntilTaken, int box, int board);
  // M6xGetMail(...) reads a word; M6xGetMail<float>(...) the same word's bits as a float.
  template <typename T = DWORD>
  T M6xGetMail(int timeout, int box, int board);

  int M6xInstallHostInterrupt(M6X_INTERRUPT_HANDLER callback, void* context, int board);
  int M6xMailboxInterrupt(DWORD word, int board);
  int M6xGetCardInfo(BYTE* cardInfo);

  // The longest of the waits that have no time-out of their own: the wait until a written word
  // is taken and the reads "as long as it takes". 10 s unless a test sets another.
  static void SetWaitLimitForTesting(std::chrono::milliseconds limit);
  static std::chrono::milliseconds WaitLimit();

 private:
  [[noreturn]] void Raise(int number, const std::string& message, int line);
  DWORD BusMasterSize() const;
  bool CopyFromBusMaster(void* destination, DWORD count);
  // One mail operation, with the error numbers of its form (word or float).
  int SendWord(DWORD word, int timeout, BOOL waitUntilTaken, int box, int board, bool asFloat);
  DWORD GetWord(int timeout, int box, int board, bool asFloat);
  void CloseBoard(int board);

  std::array<BYTE, M6X_CARDINFO_SIZE> m_CardInfo{};
  BYTE* m_pBusMaster = nullptr;
  std::atomic<int> m_bLoaded{0};
  std::atomic<bool> m_bOpen{false};  // opened by this wrapper, loaded or not
  // The comms thread, the interrupt thread and the GUI thread all raise board errors.
  std::mutex m_ExceptionLock;
  CM6xException m_Exception;
  DWORD m_dwEventFlag = 0;
  DWORD m_dwEventWord = 0;
  DWORD m_dwEventParam = 0;
};

template <>
DWORD CM6x::M6xGetMail<DWORD>(int timeout, int box, int board);
template <>
float CM6x::M6xGetMail<float>(int timeout, int box, int board);
