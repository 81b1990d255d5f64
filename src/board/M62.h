#pragma once
// The host library of the M62 DSP board. This machine has no board: the library drives one
// simulated board (index 0) whose DSP program is the simulation described by the scenario file
// that M62_iicoffld loads. Every call is safe from several host threads at once.
//
// Waiting: the calls that wait (M62_write_mailbox, M62_read_mailbox, M62_mailbox_interrupt)
// give up after the library's wait limit (seconds), or at once when the board is closed, so a
// DSP that has stopped never holds a caller for good.
#include "platform/Types.h"

// The board record that M62_cardinfo returns: 304 bytes, little-endian words.
inline constexpr int M62_CARDINFO_SIZE = 304;
inline constexpr int M62_CARDINFO_HOST_ADDRESS = 104;  // a handle, see M62_host_address
inline constexpr int M62_CARDINFO_BUS_ADDRESS = 112;   // the area as the DSP addresses it
inline constexpr int M62_CARDINFO_BUS_SIZE = 116;      // size of the area in bytes

// What M62_read_mailbox and M62_mailbox_interrupt_ack give when no word came.
inline constexpr DWORD M62_NO_WORD = 0x80000000u;

using M62_HOST_INTERRUPT = void (*)(void* context);

// 1 when the board is open; 0 for a board that is not there.
int M62_open(int board);
// Ends the DSP program and the interrupt thread and closes the board. Always 1.
int M62_close(int board);
// Holds the DSP in reset: the running program stops and DSP-to-host interrupts are disabled.
int M62_reset(int board);
int M62_clear_mailboxes(int board);
// Releases the DSP from reset.
int M62_run(int board);
// Boots the board's loader: non-zero when it runs, 0 when the board does not answer.
int M62_start_talker(int board);
// Loads the DSP program file: 0 when loaded; 1 the file cannot be read, 2 it is not a DSP
// program (for the simulation: not a scenario), 3 the board is not ready for loading.
int M62_iicoffld(const char* coffFile, int board, int verbose);
// Starts the loaded program. 1 when it was started, 0 when nothing is loaded.
int M62_start_app(int board);
// The library's board record, valid while the board is open; NULL for a board not open.
const BYTE* M62_cardinfo(int board);

// Writes a word into an outbound box, first waiting until the box is free. 1 written; 0 when
// the box did not become free within the wait limit or the board was closed.
int M62_write_mailbox(int board, int box, DWORD word);
// The next inbound word of a box, waiting until one arrives; M62_NO_WORD when none came within
// the wait limit or the board was closed.
DWORD M62_read_mailbox(int board, int box);
// 1 when the outbound box is free (the DSP took the last word), else 0.
int M62_check_outbox(int board, int box);
// 1 when an inbound word waits in the box, else 0.
int M62_check_inbox(int board, int box);
// Writes a word into outbound box 1, which interrupts the DSP, waiting until the box is free.
// 1 written, 0 as for M62_write_mailbox.
int M62_mailbox_interrupt(int board, DWORD word);
// The inbound box-1 word that raised the current host interrupt; frees the box. Does not wait:
// M62_NO_WORD when the box is empty.
DWORD M62_mailbox_interrupt_ack(int board);
// Starts the library's interrupt thread, which calls the callback once per DSP-to-host
// interrupt, one call at a time, while interrupts are enabled. A second install replaces the
// callback. Always 1 for an open board.
int M62_host_interrupt_install(int board, M62_HOST_INTERRUPT callback, void* context);
// Enables DSP-to-host interrupts: 0 when they cannot be enabled.
int M62_host_interrupt_enable(int board);

// The host address that the 32-bit word at M62_CARDINFO_HOST_ADDRESS stands for: the record
// holds a handle, since a 64-bit address does not fit its word. NULL for a word that names no
// area of this board.
void* M62_host_address(int board, DWORD hostAddressWord);
