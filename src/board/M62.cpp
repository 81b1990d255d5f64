// The board library's operations over the one simulated board. Only board 0 exists.
#include "board/M62.h"

#include "board/SimBoard.h"

namespace {
// Gives null for every index but 0, so each wrapper below must pick its own failure value; the
// pointer is to a shared instance and callers must not delete it.
m62sim::SimBoard* BoardOf(int board) {
  return board == 0 ? &m62sim::SimBoard::Instance() : nullptr;
}
}  // namespace

int M62_open(int board) {
  auto* b = BoardOf(board);
  return b ? b->Open() : 0;
}

// Closing an index that has no board still reports 1, so cleanup code need not check whether the
// open worked.
int M62_close(int board) {
  auto* b = BoardOf(board);
  return b ? b->Close() : 1;
}

int M62_reset(int board) {
  auto* b = BoardOf(board);
  return b ? b->Reset() : 0;
}

int M62_clear_mailboxes(int board) {
  auto* b = BoardOf(board);
  return b ? b->ClearMailboxes() : 0;
}

int M62_run(int board) {
  auto* b = BoardOf(board);
  return b ? b->Run() : 0;
}

int M62_start_talker(int board) {
  auto* b = BoardOf(board);
  return b ? b->StartTalker() : 0;
}

// Zero means loaded here, so an absent board has to give a non-zero code: 3, not ready. The
// verbose argument has no effect.
int M62_iicoffld(const char* coffFile, int board, int /*verbose*/) {
  auto* b = BoardOf(board);
  return b ? b->LoadProgram(coffFile) : 3;
}

int M62_start_app(int board) {
  auto* b = BoardOf(board);
  return b ? b->StartApp() : 0;
}

const BYTE* M62_cardinfo(int board) {
  auto* b = BoardOf(board);
  return b ? b->CardInfo() : nullptr;
}

int M62_write_mailbox(int board, int box, DWORD word) {
  auto* b = BoardOf(board);
  return b ? b->WriteMailbox(box, word) : 0;
}

DWORD M62_read_mailbox(int board, int box) {
  auto* b = BoardOf(board);
  return b ? b->ReadMailbox(box) : M62_NO_WORD;
}

// An absent board looks like a box that is still occupied, so a loop polling for 1 on index 1
// would never finish.
int M62_check_outbox(int board, int box) {
  auto* b = BoardOf(board);
  return b ? b->CheckOutbox(box) : 0;
}

int M62_check_inbox(int board, int box) {
  auto* b = BoardOf(board);
  return b ? b->CheckInbox(box) : 0;
}

// Same path as M62_write_mailbox with box 1, so both share its waiting and its result.
int M62_mailbox_interrupt(int board, DWORD word) {
  auto* b = BoardOf(board);
  return b ? b->WriteMailbox(1, word) : 0;
}

DWORD M62_mailbox_interrupt_ack(int board) {
  auto* b = BoardOf(board);
  return b ? b->InterruptAck() : M62_NO_WORD;
}

int M62_host_interrupt_install(int board, M62_HOST_INTERRUPT callback, void* context) {
  auto* b = BoardOf(board);
  return b ? b->InstallInterrupt(callback, context) : 0;
}

int M62_host_interrupt_enable(int board) {
  auto* b = BoardOf(board);
  return b ? b->EnableInterrupt() : 0;
}

// The word must go through this lookup; casting it to a pointer would not give a usable 64-bit
// address.
void* M62_host_address(int board, DWORD hostAddressWord) {
  auto* b = BoardOf(board);
  return b ? b->HostAddress(hostAddressWord) : nullptr;
}
