// The JSON writer and the reader's text step, over json-c: script values,
// ds_maps and ds_lists to json-c values, and texts to json-c trees, with the
// marker strings that carry what JSON cannot hold. The json-c trees become
// script values in the JSON built-ins (function/Function_File_Json.h).
//
// Markers, written and recognised exactly: "@@nan$$", "@@infinity$$",
// "@@-infinity$$"; "@i64@<hex>$i64$" for an int64 that neither the int32
// range nor a double holds; "@ref <type>(<name or index>)" for references.
//
// The filter and flag globals belong to the running json_stringify or
// json_parse; both save them on entry and restore them on exit
// (JsonGlobalsScope), so a filter may call them again. Every conversion that
// reads data structures holds DsMutex.
#pragma once

#include <cstdint>

#include <json-c/json.h>

#include <utility>

#include "code/Code_ValueText.h"

struct RValue;
class CInstance;

// Cleared by option bit 30: text after the parsed value is then allowed.
extern bool g_JsonStrict;

extern const RValue* g_JsonStringifyFilter;
extern const RValue* g_JsonParseFilter;
extern bool g_JsonParseKeepStrings;
// The self that filters run with.
extern CInstance* g_JsonFilterSelf;

inline constexpr char kJsonRefPrefix[] = "@ref ";
inline constexpr char kJsonInt64Prefix[] = "@i64@";
inline constexpr char kJsonInt64Suffix[] = "$i64$";
// Reference type groups by their top byte.
inline constexpr int32_t kJsonRefGroupAsset = 0x01;
inline bool Json_IsIndexedRefGroup(int32_t group) { return group == 0x02 || group == 0x04 || group == 0x08; }

// A running json built-in's filters and flags, put back on every exit.
class JsonGlobalsScope {
public:
    explicit JsonGlobalsScope(CInstance* self)
        : m_stringify(g_JsonStringifyFilter), m_parse(g_JsonParseFilter), m_keep(g_JsonParseKeepStrings), m_self(g_JsonFilterSelf)
    {
        g_JsonFilterSelf = self;
    }
    ~JsonGlobalsScope()
    {
        g_JsonStringifyFilter = m_stringify;
        g_JsonParseFilter = m_parse;
        g_JsonParseKeepStrings = m_keep;
        g_JsonFilterSelf = m_self;
    }
    JsonGlobalsScope(const JsonGlobalsScope&) = delete;
    JsonGlobalsScope& operator=(const JsonGlobalsScope&) = delete;

private:
    const RValue* m_stringify;
    const RValue* m_parse;
    bool m_keep;
    CInstance* m_self;
};

// An address in the visited set for the life of the scope; Entered() is
// false when it was there already (a container inside itself).
class VisitGuard {
public:
    explicit VisitGuard(const void* address) : m_address(address), m_entered(!VisitedSet_Contains(address))
    {
        if (m_entered) m_position = VisitedSet_Add(address);
    }
    ~VisitGuard()
    {
        if (m_entered) VisitedSet_Remove(m_position, m_address);
    }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
    bool Entered() const { return m_entered; }

private:
    const void* m_address;
    bool m_entered;
    int32_t m_position = -1;
};

// A tree of json-c objects put back however the scope is left: a filter is
// a script, which may raise while the tree is being built or read.
class OwnedJson {
public:
    explicit OwnedJson(json_object* json) : m_json(json) {}
    ~OwnedJson() { json_object_put(m_json); }
    OwnedJson(const OwnedJson&) = delete;
    OwnedJson& operator=(const OwnedJson&) = delete;
    json_object* Get() const { return m_json; }
    json_object* Release() { return std::exchange(m_json, nullptr); }

private:
    json_object* m_json;
};

// value = filter(key, value) when the filter is callable.
void Json_ApplyFilter(const RValue* filter, const char* key, RValue* value);
// The key a filter sees for element i.
void Json_IndexKey(char (&key)[16], int32_t i);

// The json-c value of a script value (null for JSON null), through the
// running json_stringify's filter.
json_object* Json_EncodeValue(const char* key, const RValue* value);
// Parses the whole text. A value, or null with *failed false for the text
// "null"; *failed with the reason kept as the last parse error otherwise.
json_object* Json_ParseWhole(const char* text, bool* failed);
// The reason of the last failed parse.
const char* Json_LastError();
// Replaces *out (freed first) with a new copy of the map's spaced JSON
// text; nothing when no map has the index.
void DsMap_ToJsonText(int32_t index, char** out);
