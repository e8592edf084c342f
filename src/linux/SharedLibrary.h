// Libraries that only some games need (video decoding, HTTP) are opened on
// first use instead of being linked in: a linked library and everything it
// depends on is mapped and bound at every start-up, and FFmpeg and libcurl
// bring well over a hundred libraries with them, most of the time and memory
// an empty game's start would otherwise take.
#pragma once

#include <cstddef>

// One function the engine calls in a library, and where its address goes.
struct SharedSymbol {
    const char* name;
    void** slot;
};

// Opens every library of the list (each stays open for the life of the
// process) and fills every slot, each symbol looked up in the libraries in
// list order. False when a library or a symbol is missing: *failure is then
// the loader's text, which lasts only until the loader's next call on this
// thread.
bool SharedLibrary_Bind(const char* const* sonames, size_t libraryCount, const SharedSymbol* symbols, size_t symbolCount,
                        const char** failure);

// A game's own native module, opened by the path given (no search of the
// loader's folders when the path holds a "/") with every symbol bound now
// and none shared with later modules. Null on failure: *failure is then
// the loader's text, valid until the loader's next call on this thread.
void* SharedLibrary_Open(const char* path, const char** failure);
// Null when the module exports no such name.
void* SharedLibrary_Symbol(void* module, const char* name);
void SharedLibrary_Close(void* module);
