#pragma once
// Waiting for one key press, as the help's pause does.

// Reads one key from fd. On a terminal the key is read at once and not echoed, and the terminal
// is left as it was (also when the program is ended by a signal while it waits). Anything
// else (a pipe, a file) gives up one byte; the end of the input, or a read error, ends the wait.
void WaitForKeyPress(int fd);
