// The built-in function table: every script built-in, registered once at
// start-up by name, handler and argument count.
//
// Invariant: an entry's index never changes once added (compiled code and the
// data file bind built-ins by index), and the name index maps each name to
// the entry last registered under it. The argument count is metadata only:
// nothing compares it at call time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "code/Code_Value.h"

struct BuiltinFunctionEntry {
    const char* name; // constant text, not copied
    BuiltinHandler handler;
    int32_t argc; // -1 = any
};

extern BuiltinFunctionEntry* g_BuiltinFunctions;
extern int32_t g_BuiltinFunctionCount;
extern int32_t g_BuiltinFunctionCapacity;

// Appends an entry; the fourth argument is not used. The name is constant
// text that lives as long as the process: the name index keeps it after the
// table is emptied, for the next run to follow. A second registration of a
// name reports "Function_Add being called twice for the same function name
// %s" and then maps the name to the new entry.
void Function_Add(const char* name, BuiltinHandler handler, int32_t argc, bool unused);
// The entry's fields for 0 <= index < count; otherwise false and the outputs
// unchanged.
bool Function_GetInfo(int32_t index, const char** name, BuiltinHandler* handler, int32_t* argc);
// The index of the built-in of that name, -1 when there is none.
int32_t Function_Find(const char* name);
// Calls a built-in's handler with argc arguments. Handlers read the
// arguments they take without comparing the count, so a call with fewer than
// the built-in was registered with (`registeredArgc`; -1 for any, whose
// handlers read up to 16 leading ones) hands them undefined for the rest
// instead of whatever lies past the given ones; the handler still sees argc.
// Inline, since every built-in call passes here and nearly all bring the
// count they were registered with; the padded call is kept out of line.
void Function_CallHandlerPadded(BuiltinHandler handler, int32_t registeredArgc, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args);
inline constexpr int32_t kVariadicLeadingArguments = 16;
inline void Function_CallHandler(BuiltinHandler handler, int32_t registeredArgc, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args)
{
    if ((registeredArgc >= 0 ? registeredArgc : kVariadicLeadingArguments) <= argc) return handler(result, self, other, argc, args);
    Function_CallHandlerPadded(handler, registeredArgc, result, self, other, argc, args);
}

// Gives the built-in of that name a new handler; nothing for an unknown name.
void Function_Replace(const char* name, BuiltinHandler handler);
// Empties the table (shutdown), so the next run registers every built-in
// afresh; the name index stays for a run that registers the same rows.
void Function_Clear();

// One row of a family's registration table.
struct BuiltinRow {
    const char* name;
    BuiltinHandler handler;
    int32_t argc; // -1 = any
};
// Registers a family's rows in their order.
template <size_t N> void Function_AddRows(const BuiltinRow (&rows)[N])
{
    for (const BuiltinRow& row : rows) Function_Add(row.name, row.handler, row.argc, false);
}

// Callable ids: a built-in's entry index, a script's index + kScriptIdBase,
// an extension function's index + kExtensionIdBase.
inline constexpr int32_t kScriptIdBase = 100000;
inline constexpr int32_t kExtensionIdBase = 500000;
// The callable id of a name: script index + 100000, else extension function
// index + 500000, else the built-in's index; false and -1 for an empty or
// unknown name.
bool Script_FindIdByName(const char* name, int32_t* id);

// The load error of a function name that names no callable:
// "Error on load\nUnable to find function %s\n", exit code 1.
void Function_FailUnknownOnLoad(const char* name);

// The 64-bit FNV-1a hash over a name's bytes, for the engine's name maps.
struct NameHashFnv1a {
    size_t operator()(std::string_view text) const
    {
        uint64_t hash = 0xcbf29ce484222325ull;
        for (unsigned char c : text) {
            hash ^= c;
            hash *= 0x100000001b3ull;
        }
        return static_cast<size_t>(hash);
    }
};
