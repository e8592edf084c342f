// SIGINT and SIGTERM ask the program to end; a second one while it is
// already ending (a shutdown that hangs) ends the process at once with
// 128 + the signal.
//
// An arrival is kept in two ways: a flag the frame loop takes once (the game
// then ends through its usual shutdown), and a sticky state, also readable
// through a descriptor, that modal windows wait on: once a signal arrived no
// modal window stays up or opens again.
#pragma once

// Installs the handlers for both signals (once per process).
void QuitSignals_Install();
// True once after each arrival; the frame loop ends the game on it.
bool QuitSignals_Take();
// True from the first arrival on.
bool QuitSignals_Arrived();
// Readable from the first arrival on; -1 before QuitSignals_Install.
int QuitSignals_WaitDescriptor();
