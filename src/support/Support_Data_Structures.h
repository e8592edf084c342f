// Data structures: the part the engine's asynchronous events use.
//
// Least form until the data-structure subsystem exists: ds_maps made by the
// engine for the events it delivers, with text or real values under text
// keys. Indices are never reused while the table lives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "code/Code_Value.h"

class CDsMap {
public:
    CDsMap() = default;
    ~CDsMap();
    CDsMap(const CDsMap&) = delete;
    CDsMap& operator=(const CDsMap&) = delete;

    // Replaces the value under the key.
    void Set(const char* key, const RValue& value);
    // Null when the key is absent.
    const RValue* Find(const char* key) const;
    int32_t Size() const { return int32_t(m_entries.size()); }

private:
    std::vector<std::pair<std::string, RValue>> m_entries;
};

// A new map of count entries, given as count triples (const char* key,
// double real, const char* text or null): the key gets the text when there
// is one, else the real. Answers the map's index.
int32_t CreateDsMap(int32_t count, ...);
// Without a map there and with quiet off prints "DestroyDsMap Attempting to
// destroy map that has already been destroyed %d\n".
void DestroyDsMap(int32_t index, bool quiet);
// Null when no map has the index.
CDsMap* DsMap_Get(int32_t index);
// Destroys every map (game end).
void DsMap_FreeAll();
