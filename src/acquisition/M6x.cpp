/*
 * Drives a DSP board through the M62 library: starts a program on it, trades 32-bit words through
 * its mailboxes, copies blocks out of bus-master memory and hooks up host interrupts. Loading
 * comes first, because it sets the loaded flag that the mail, copy and card-record calls test
 * before they go on. Integer and float mail share one send and one receive routine, which poll
 * until the mailbox is ready, the time is up or the flag drops, so a close on another thread ends
 * a wait. Errors are thrown, and the latest is also kept in the object.
 */
#include "acquisition/M6x.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "board/M62.h"

namespace {

using Clock = std::chrono::steady_clock;
// Stands in for a negative timeout on reads and bounds the wait for a sent word to be taken.
// Shared by all instances, hence atomic.
std::atomic<int64_t> g_waitLimitMs{10000};

const char* const kNotLoaded = "TARGET has not been initialised with CM6x::M6xLoad().";
const char* const kMailboxFull = "Error sending mail: Couldn't send value. Mailbox full";
const char* const kSendTimeout = "Error sending mail: Timed-out while mailbox full";

// Builds the value byte by byte, so the record needs no alignment: bytes 00 10 00 00 give 0x1000,
// or 4096.
DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Whole milliseconds, rounded down; the steady clock keeps a change of system time from stretching
// or cutting a wait.
int64_t ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

// A macro, so that __LINE__ is the line of the failing check and not one inside Raise.
#define M6X_RAISE(number, message) Raise((number), (message), __LINE__)

CM6x::CM6x() = default;

CM6x::~CM6x() {
  // A board opened by a load that failed is closed too, not only a loaded one.
  if (m_bOpen.load()) M62_close(0);
}

// A read takes the limit once as it starts, while the wait for a sent word to be taken looks it up
// on each pass, so a change reaches that wait at once.
void CM6x::SetWaitLimitForTesting(std::chrono::milliseconds limit) {
  g_waitLimitMs = limit.count();
}

std::chrono::milliseconds CM6x::WaitLimit() {
  return std::chrono::milliseconds(g_waitLimitMs.load());
}

// Never returns. The shared record is filled and copied under the lock, and the copy is thrown
// after the lock is released, so a raise on another thread cannot alter the exception in flight.
void CM6x::Raise(int number, const std::string& message, int line) {
  CM6xException copy;
  {
    std::lock_guard lock(m_ExceptionLock);
    m_Exception.Set(message.c_str(), number, FALSE, __FILE__, line, nullptr);
    copy = m_Exception;
  }
  throw copy;
}

// Closes without testing the open flag, unlike M6xClose. The flags drop before the library call so
// that waiting mail loops stop polling.
void CM6x::CloseBoard(int board) {
  m_bLoaded = 0;
  m_bOpen = false;
  M62_close(board);
}

// The order matters: the board is reset and its mailboxes cleared before the talker starts, and
// the talker must answer before the program file is sent. After that both sides exchange
// handshakes, the DSP asks for the bus-master address and size, and it ends with three event
// words.
BOOL CM6x::M6xLoad(const char* path, BYTE* cardInfo, int board) {
  if (M62_open(board) != 1) {
    // An earlier load may have left the board open; it is closed before the error is raised.
    if (m_bOpen.load()) CloseBoard(board);
    M6X_RAISE(ERR_OPEN_TARGET, "Failed to open target.");
  }
  m_bOpen = true;
  M62_reset(board);
  m_bLoaded = 0;  // a program started earlier is gone with the reset
  M62_clear_mailboxes(board);
  M62_run(board);
  if (M62_start_talker(board) == 0) {
    CloseBoard(board);
    M6X_RAISE(ERR_TARGET_NOT_RESPONDING,
              "Target not responding: check installation and make sure target is not held by JTAG");
  }
  if (M62_iicoffld(path, board, 0) != 0) {
    // The board stays open for the caller to close.
    M6X_RAISE(ERR_COFF_LOAD,
              "COFF load failed. Check that the file to be loaded exists and is a COFF file");
  }
  M62_start_app(board);
  // Set before the first mail, because GetWord and SendWord refuse to work while it is 0.
  m_bLoaded = 1;

  DWORD word = M6xGetMail(5000, 0, board);
  if (word == MAIL_FAILED) {
    M6xClose(board);
    M6X_RAISE(ERR_NO_HANDSHAKE,
              "Time Out. TARGET has not sent initial handshake. Make sure TARGET program calls "
              "Initialization function at startup.");
  }
  if (word != HANDSHAKE_TARGET) {
    M6xClose(board);
    char text[200];
    std::snprintf(text, sizeof text,
                  "Invalid handshake from TARGET (0x%X). TARGET program must call Initialization "
                  "function at startup.",
                  word);
    M6X_RAISE(ERR_BAD_HANDSHAKE, text);
  }
  // Waits until the DSP has taken the word, at most for the wait limit.
  M6xSendMail(HANDSHAKE_HOST, -1, TRUE, 0, board);

  if (const BYTE* record = M62_cardinfo(board)) {
    std::memcpy(m_CardInfo.data(), record, m_CardInfo.size());
  } else {
    m_CardInfo.fill(0);
  }
  // Needs the card record copied above, since the address is read from it.
  m_pBusMaster =
      static_cast<BYTE*>(M62_host_address(board, Le32(&m_CardInfo[M62_CARDINFO_HOST_ADDRESS])));

  word = M6xGetMail(5000, 0, board);
  if (word == MAIL_FAILED) {
    M6xClose(board);
    M6X_RAISE(ERR_DSPINFO_TIMEOUT, "Timed Out waiting for target");
  }
  if (word != HST_SEND_DSPINFO) {
    M6xClose(board);
    M6X_RAISE(ERR_NO_DSPINFO, "Expected message HST_SEND_DSPINFO from TARGET ");
  }
  // Address first, then size; each is waited for until taken.
  M6xSendMail(Le32(&m_CardInfo[M62_CARDINFO_BUS_ADDRESS]), 5000, TRUE, 0, board);
  M6xSendMail(Le32(&m_CardInfo[M62_CARDINFO_BUS_SIZE]), 5000, TRUE, 0, board);
  if (cardInfo) M6xGetCardInfo(cardInfo);

  m_dwEventFlag = M6xGetMail(-1, 0, board);
  m_dwEventWord = M6xGetMail(-1, 0, board);
  m_dwEventParam = M6xGetMail(-1, 0, board);
  return TRUE;
}

BOOL CM6x::M6xClose(int board) {
  // The flag goes first, so that a mail operation waiting on another thread gives up.
  m_bLoaded = 0;
  // The exchange lets just one of several callers close the board; a later call finds the flag
  // down and returns FALSE.
  if (!m_bOpen.exchange(false)) return FALSE;
  M62_close(board);
  return TRUE;
}

DWORD CM6x::M6xGetEventStatus(DWORD* eventWord, DWORD* eventParam) const {
  if (eventWord) *eventWord = m_dwEventWord;
  if (eventParam) *eventParam = m_dwEventParam;
  return m_dwEventFlag;
}

// Zero without a mapped address, so that CopyFromBusMaster then rejects every count but 0.
DWORD CM6x::BusMasterSize() const {
  return m_pBusMaster ? Le32(&m_CardInfo[M62_CARDINFO_BUS_SIZE]) : 0;
}

bool CM6x::CopyFromBusMaster(void* destination, DWORD count) {
  if (!m_bLoaded.load()) M6X_RAISE(ERR_READ_NOT_LOADED, kNotLoaded);
  // In 64 bits: a count such as 0x40000001 must not wrap to a small byte count.
  const uint64_t bytes = uint64_t{count} * 4;
  // With 4096 bytes of memory, 1024 words pass and 1025 words, 4100 bytes, raise the error.
  if (bytes > BusMasterSize()) {
    M6X_RAISE(ERR_BLOCK_TOO_BIG, "Block size specified is greater than the BusMaster memory.");
  }
  // A count of 0 gets here even with a null address, which memcpy must not be given.
  if (bytes != 0) std::memcpy(destination, m_pBusMaster, static_cast<size_t>(bytes));
  return true;
}

int CM6x::M6xBusMasterRead(DWORD* destination, DWORD count) {
  CopyFromBusMaster(destination, count);
  return 1;
}

int CM6x::M6xBusMasterRead(LONG* destination, DWORD count) {
  CopyFromBusMaster(destination, count);
  return 1;
}

int CM6x::M6xBusMasterRead(float* destination, DWORD count) {
  CopyFromBusMaster(destination, count);
  return 1;
}

// A negative timeout writes without polling first, 0 tests the outbox once, and a positive one
// polls for that many milliseconds. The float flag only selects the error numbers.
int CM6x::SendWord(DWORD word, int timeout, BOOL waitUntilTaken, int box, int board, bool asFloat) {
  const int notLoaded = asFloat ? ERR_SEND_NOT_LOADED_F : ERR_SEND_NOT_LOADED;
  const int boxFull = asFloat ? ERR_MAILBOX_FULL_F : ERR_MAILBOX_FULL;
  const int timedOut = asFloat ? ERR_SEND_TIMEOUT_F : ERR_SEND_TIMEOUT;
  if (!m_bLoaded.load()) M6X_RAISE(notLoaded, kNotLoaded);
  if (timeout < 0) {
    if (M62_write_mailbox(board, box, word) != 1) M6X_RAISE(timedOut, kSendTimeout);
  } else {
    const auto start = Clock::now();
    bool free = false;
    for (;;) {
      if (M62_check_outbox(board, box) != 0) {
        free = true;
        break;
      }
      // Tested after the outbox, so even a timeout of 0 gets one look. A close during the wait is
      // reported as a time-out.
      if (timeout == 0 || ElapsedMs(start) >= timeout || !m_bLoaded.load()) break;
      std::this_thread::yield();
    }
    if (!free) {
      if (timeout == 0) M6X_RAISE(boxFull, kMailboxFull);
      M6X_RAISE(timedOut, kSendTimeout);
    }
    if (M62_write_mailbox(board, box, word) != 1) M6X_RAISE(timedOut, kSendTimeout);
  }
  if (waitUntilTaken) {
    // Bounded: a DSP that never takes the word gives the time-out error.
    const auto start = Clock::now();
    // The outbox reads as free again once the DSP has taken the word. An error here comes after
    // the write, so it does not prove that the word went undelivered.
    while (M62_check_outbox(board, box) == 0) {
      if (ElapsedMs(start) >= g_waitLimitMs.load() || !m_bLoaded.load())
        M6X_RAISE(timedOut, kSendTimeout);
      std::this_thread::yield();
    }
  }
  return 1;
}

int CM6x::M6xSendMail(DWORD word, int timeout, BOOL waitUntilTaken, int box, int board) {
  return SendWord(word, timeout, waitUntilTaken, box, board, false);
}

int CM6x::M6xSendMail(float value, int timeout, BOOL waitUntilTaken, int box, int board) {
  DWORD word = 0;
  // Copies the bits without converting the value: 1.0f travels as 0x3F800000.
  std::memcpy(&word, &value, sizeof word);
  return SendWord(word, timeout, waitUntilTaken, box, board, true);
}

// Returns only with a word in hand; an empty box ends in Raise, as "no data" for a timeout of 0
// and as a time-out otherwise.
DWORD CM6x::GetWord(int timeout, int box, int board, bool asFloat) {
  if (!m_bLoaded.load()) M6X_RAISE(asFloat ? ERR_GETF_NOT_LOADED : ERR_GET_NOT_LOADED, kNotLoaded);
  // "As long as it takes" is bounded too: a dead DSP gives the time-out error.
  const int64_t limit = timeout < 0 ? g_waitLimitMs.load() : timeout;
  const auto start = Clock::now();
  for (;;) {
    if (M62_check_inbox(board, box) != 0) return M62_read_mailbox(board, box);
    if (timeout == 0 || ElapsedMs(start) >= limit || !m_bLoaded.load()) break;
    std::this_thread::yield();
  }
  if (timeout == 0) {
    if (asFloat) M6X_RAISE(ERR_NO_MAIL_F, "Error reading mail: No data in mailbox");
    M6X_RAISE(ERR_NO_MAIL, "CM6x::M6xGetMail(): Error reading mail: No data in mailbox");
  }
  if (asFloat) M6X_RAISE(ERR_GET_TIMEOUT_F, "Error reading mail: Timed-out");
  M6X_RAISE(ERR_GET_TIMEOUT, "CM6x::M6xGetMail(): Error reading mail: Timed-out");
}

template <>
DWORD CM6x::M6xGetMail<DWORD>(int timeout, int box, int board) {
  return GetWord(timeout, box, board, false);
}

template <>
float CM6x::M6xGetMail<float>(int timeout, int box, int board) {
  const DWORD word = GetWord(timeout, box, board, true);
  float value = 0;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

int CM6x::M6xInstallHostInterrupt(M6X_INTERRUPT_HANDLER callback, void* context, int board) {
  // Without a context the handler receives the board number in the pointer itself, which it must
  // not dereference.
  void* passed = context ? context : reinterpret_cast<void*>(static_cast<intptr_t>(board));
  // Installed before interrupts are enabled, so the first one already finds its handler.
  M62_host_interrupt_install(board, callback, passed);
  if (M62_host_interrupt_enable(board) == 0) {
    char text[80];
    std::snprintf(text, sizeof text, "Could not enable HOST interrupts from target %d", board);
    M6X_RAISE(ERR_HOST_INTERRUPT, text);
  }
  return 1;
}

int CM6x::M6xMailboxInterrupt(DWORD word, int board) {
  if (!m_bLoaded.load()) M6X_RAISE(ERR_INT_NOT_LOADED, kNotLoaded);
  // The library gives up when the DSP does not take box 1 within its limit: a failure, not a
  // word sent.
  if (M62_mailbox_interrupt(board, word) != 1) M6X_RAISE(ERR_SEND_TIMEOUT, kSendTimeout);
  return 1;
}

// Copies the record cached by M6xLoad without asking the board; the caller's buffer must hold all
// of it.
int CM6x::M6xGetCardInfo(BYTE* cardInfo) {
  if (!m_bLoaded.load()) M6X_RAISE(ERR_INFO_NOT_LOADED, kNotLoaded);
  std::memcpy(cardInfo, m_CardInfo.data(), m_CardInfo.size());
  return 1;
}
