// The engine and platform built-ins registered with the "Zebbo.." group:
// the per-device mouse calls and the input recorder's calls.
#pragma once

void Platform_InitFunctions();
