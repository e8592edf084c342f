// The texts scripts keep and read back, run in-process for the texts fuzz
// target: the six structure texts and INI documents. The input's first
// byte picks the reader (its top bit the legacy value layout), the rest is
// the text. A damaged text must read as zeros or be refused, never read or
// write outside the bytes given nor allocate without bound.
#pragma once

#include <cstddef>
#include <cstdint>

void FuzzTexts_Init();
void FuzzTexts_Read(const uint8_t* data, size_t size);
