// The native stack guard of the main thread: a fault in the guard region
// below the stack runs a handler on an alternate signal stack, where there
// is still room to report. Any other fault is left to the default action.
#pragma once

// Installs the guard on the calling thread (the main thread) once; later
// calls change nothing. The handler must not return.
void StackGuard_Install(void (*onOverflow)());
// Whether a fault at this address lies in the calling thread's stack guard
// region (just below the lowest address its stack may grow to).
bool StackGuard_IsOverflowAddress(const void* address);
