// Slots 0 to 44 of the runner interface: consoles, errors, memory, script
// arguments and values, scripts, HTTP, sprites from a URL, the clock and
// mutexes. Everything that touches script values or raises errors belongs
// on the main thread; the consoles, memory, clock and mutexes do not.
#include "extension/Extension_RunnerInterface.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "io/LoadSave_Http.h"
#include "linux/MessageBox.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/Timing.h"
#include "script/Script_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// Bounds the stack buffer of WriteDebugText: with the terminator counted, 1023 bytes of a debug
// line survive and the rest is cut. WriteOutputText has no such limit, because it measures its
// text first.
constexpr int32_t kDebugTextLimit = 1024;
// In microseconds, so three seconds. TimeWait lowers longer requests to this, whether precise or
// not.
constexpr int64_t kLongestWait = 3000000;

int WriteDebugText(const char* format, ...)
{
    char text[kDebugTextLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign that came in with an argument is not
    // read as a format a second time.
    return g_DebugConsole.Output("%s", text);
}

// The formatted text in a block of its exact length (memory manager).
char* FormatExact(const char* format, va_list args)
{
    // A va_list can be walked only once, and the text is formatted twice: once to measure it, once
    // to write it. The measuring pass therefore uses a copy, and `args` stays fresh for the
    // second.
    va_list measure;
    va_copy(measure, args);
    // With a null buffer of size 0, vsnprintf writes nothing and answers the length without the
    // terminator, or a negative number on failure.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A failed measurement counts as length 0, so the block has at least one byte. For "abc" the
    // length is 3 and the block 4 bytes. The caller owns the block and gives it back with
    // MEM_FREE.
    char* text = static_cast<char*>(MEM_ALLOC(size_t(length > 0 ? length : 0) + 1));
    std::vsnprintf(text, size_t(length > 0 ? length : 0) + 1, format, args);
    return text;
}

void WriteOutputText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = FormatExact(format, args);
    va_end(args);
    g_OutputConsole.Output("%s", text);
    MEM_FREE(text);
}

void ShowMessageText(const char* text) { ShowMessageBox(text); }

// The error unwinds through the extension's frames to the script's try.
void RaiseError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = FormatExact(format, args);
    va_end(args);
    // The raise unwinds: only what a destructor frees may be held over it.
    const std::string message = text;
    // Freed before the raise, because control does not come back here afterwards. The std::string
    // carries the text across the unwinding, and its destructor runs then.
    MEM_FREE(text);
    RaiseScriptErrorText(message.c_str());
}

// Slots 4 to 6 reach the engine's own memory manager, so a block the engine hands out, such as the
// one from BufferCopyOut, can be freed by the extension through MemFree.
void* MemAlloc(size_t size) { return MEM_ALLOC(size); }
void* MemRealloc(void* pointer, size_t size) { return MEM_REALLOC(pointer, size); }
void MemFree(void* pointer) { MEM_FREE(pointer); }
char* TextDuplicate(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }

// These thin wrappers hold the argument and result types of their slots still. If an engine helper
// changes its types, convert here and leave the wrapper's signature as it is.
bool ArgGetBool(const RValue* args, int n) { return Arg_GetBool(args, n); }
float ArgGetFloat(const RValue* args, int n) { return Arg_GetFloat(args, n); }
double ArgGetReal(const RValue* args, int n) { return Arg_GetReal(args, n); }
int32_t ArgGetInt32(const RValue* args, int n) { return Arg_GetInt32(args, n); }
uint32_t ArgGetUInt32(const RValue* args, int n) { return Arg_GetUInt32(args, n); }
int64_t ArgGetInt64(const RValue* args, int n) { return Arg_GetInt64(args, n); }

void* ArgGetPointer(const RValue* args, int n)
{
    // Only a value of the pointer kind passes. A number raises the type error here, whereas
    // ArgGetPointerOrInt is the slot that takes either.
    if (Value_Kind(&args[n]) == VALUE_PTR) return args[n].ptr;
    Arg_RaiseIncorrectType(args, n, "Pointer");
    return nullptr;
}

intptr_t ArgGetPointerOrInt(const RValue* args, int n) { return intptr_t(Arg_GetPointerOrNumber(args, n)); }
const char* ArgGetText(const RValue* args, int n) { return Arg_GetString(args, n); }

bool ValueToBool(const RValue* value) { return Value_ToBool(value); }
// A real is read straight from the value; the other kinds go through the conversion.
double ValueToReal(const RValue* value) { return Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value); }
intptr_t ValueToPointer(const RValue* value) { return Value_ToPointer(value); }
int64_t ValueToInt64(const RValue* value) { return Value_ToInt64(value); }
int32_t ValueToInt32(const RValue* value) { return Value_ToInt32(value); }
uint32_t ValueToHash(const RValue* value) { return Value_Hash32(value); }

void ArraySetElement(RValue* array, const RValue* element, CInstance* owner, int index) { Array_SetElement(array, element, owner, index); }

bool ArrayGetElement(RValue* out, RValue* array, CInstance* owner, int index, bool forWrite, bool grow)
{
    return Array_GetElement(out, array, owner, index, forWrite, grow);
}

void ValueCopy(RValue* destination, const RValue* source) { Value_Assign(destination, source); }
int ValueGetKind(const RValue* value) { return int(Value_Kind(value)); }

void ValueRelease(RValue* value)
{
    // Resetting the value to undefined after the free leaves the caller's RValue in a defined
    // state, ready to be assigned or released again.
    Value_Free(value);
    Value_InitUndefined(value);
}

void ValueSetText(RValue* value, const char* text) { Value_SetStringCopy(value, text); }
// The slot takes the count before the numbers, the engine function the other way round; the swap
// here is intended.
void ArrayFromReals(RValue* out, int count, const double* reals) { Array_CreateFromReals(out, reals, count); }

int ScriptFindId(const char* name) { return Script_FindIndexByName(name); }

// Takes the script index that ScriptFindId answers. `result` comes before `args` in the slot, and
// it is dereferenced, so the caller must pass a real RValue even when it ignores the answer.
bool ScriptCall(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    return Script_PerformByIndex(id, self, other, argc, *result, args);
}

bool CallableFindId(const char* name, int* id) { return Script_FindIdByName(name, id); }

void HttpGet(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* user)
{
    // The timeout is read from the global at the time of the call, so a change affects the
    // requests started after it.
    LoadSave_HttpGet(url, process, cleanup, user, g_HttpConnectTimeout);
}

void HttpGetFile(const char* url, const char* file, HttpProcessCallback process, HttpCleanupCallback cleanup, void* user)
{
    LoadSave_HttpGetFileWith(url, file, process, cleanup, user, g_HttpConnectTimeout);
}

void HttpRequest(const char* url, const char* method, const char* headers, const void* body, HttpProcessCallback process, HttpCleanupCallback cleanup,
                 void* user, int bodyLength)
{
    // The body travels with an explicit length. That length is last in the slot's argument list
    // but follows the timeout in the engine's, so keep the two orders apart when editing.
    LoadSave_HttpRequest(url, method, headers, body, process, cleanup, user, g_HttpConnectTimeout, bodyLength, false);
}

int64_t TimeMicroseconds() { return Timing_GetTime(); }

void SleepMicroseconds(int64_t microseconds)
{
    // Splits into whole seconds and nanoseconds: 2500000 becomes 2 s and 500000000 ns. The
    // remainder is at most 999999, which keeps the nanoseconds below the 1000000000 that timespec
    // requires.
    const timespec wait = {time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
}

// A precise wait sleeps all but the sleep margin and spins the rest.
void TimeWait(int64_t microseconds, bool precise)
{
    // Zero and negative waits end here, so no negative time reaches the timespec.
    if (microseconds <= 0) return;
    if (microseconds > kLongestWait) microseconds = kLongestWait;
    if (!precise) return SleepMicroseconds(microseconds);
    // Taken before the sleep, so that a sleep running long is counted and shortens the spin.
    const int64_t start = Timing_GetTime();
    // The margin is in milliseconds and the division drops the fraction. With a margin of 2, a
    // wait of 5500 gives (5500 - 2000) / 1000 = 3, so 3 ms are slept and about 2.5 ms spun. A wait
    // of 1500 gives 0 and is spun entirely.
    const int64_t sleepMilliseconds = (microseconds - int64_t(g_SleepMargin) * 1000) / 1000;
    if (sleepMilliseconds > 0) SleepMicroseconds(sleepMilliseconds * 1000);
    while (Timing_GetTime() - start < microseconds) {
    }
}

Mutex* MutexNew(const char* name) { return Mutex_Create(nullptr, name); }

void MutexDelete(Mutex* mutex)
{
    // Deleting null does nothing; MutexLock and MutexUnlock pass their pointer on without such a
    // test.
    if (mutex != nullptr) Mutex_Destroy(mutex);
}

bool MutexLock(Mutex* mutex) { return Mutex_Lock(mutex); }
void MutexUnlock(Mutex* mutex) { Mutex_Unlock(mutex); }

// The position in this list is the slot number, so entries must not be moved, removed or inserted.
// RunnerInterface_Slot erases the function type: a wrapper whose parameters change still compiles,
// but extensions keep calling it with the old argument list. Slots 36 to 38 hold the sprite
// functions directly, so the same care applies to their declarations.
const void* const kSlots[] = {
    RunnerInterface_Slot(WriteDebugText),  RunnerInterface_Slot(WriteOutputText),    RunnerInterface_Slot(ShowMessageText),   RunnerInterface_Slot(RaiseError),        RunnerInterface_Slot(MemAlloc),
    RunnerInterface_Slot(MemRealloc),      RunnerInterface_Slot(MemFree),            RunnerInterface_Slot(TextDuplicate),     RunnerInterface_Slot(ArgGetBool),        RunnerInterface_Slot(ArgGetFloat),
    RunnerInterface_Slot(ArgGetReal),      RunnerInterface_Slot(ArgGetInt32),        RunnerInterface_Slot(ArgGetUInt32),      RunnerInterface_Slot(ArgGetInt64),       RunnerInterface_Slot(ArgGetPointer),
    RunnerInterface_Slot(ArgGetPointerOrInt), RunnerInterface_Slot(ArgGetText),      RunnerInterface_Slot(ValueToBool),       RunnerInterface_Slot(ValueToReal),       RunnerInterface_Slot(ValueToPointer),
    RunnerInterface_Slot(ValueToInt64),    RunnerInterface_Slot(ValueToInt32),       RunnerInterface_Slot(ValueToHash),       RunnerInterface_Slot(ArraySetElement),   RunnerInterface_Slot(ArrayGetElement),
    RunnerInterface_Slot(ValueCopy),       RunnerInterface_Slot(ValueGetKind),       RunnerInterface_Slot(ValueRelease),      RunnerInterface_Slot(ValueSetText),      RunnerInterface_Slot(ArrayFromReals),
    RunnerInterface_Slot(ScriptFindId),    RunnerInterface_Slot(ScriptCall),         RunnerInterface_Slot(CallableFindId),    RunnerInterface_Slot(HttpGet),           RunnerInterface_Slot(HttpGetFile),
    RunnerInterface_Slot(HttpRequest),     RunnerInterface_Slot(Sprite_UrlLoaded),   RunnerInterface_Slot(Sprite_UrlRequestFree), RunnerInterface_Slot(Sprite_NewUrlRequest), RunnerInterface_Slot(TimeMicroseconds),
    RunnerInterface_Slot(TimeWait),        RunnerInterface_Slot(MutexNew),           RunnerInterface_Slot(MutexDelete),       RunnerInterface_Slot(MutexLock),         RunnerInterface_Slot(MutexUnlock),
};
// Catches a missing or extra entry, which would leave a gap or run into slot 45. Two swapped
// entries pass unnoticed.
static_assert(sizeof kSlots / sizeof kSlots[0] == 45);

} // namespace

ZBRunnerInterface RunnerInterface_Get()
{
    ZBRunnerInterface table = {};
    // Fills slots 0 to 44; RunnerInterface_FillServices then writes the rest. The cast is needed
    // because the list holds const pointers while the table's slots are plain void*.
    for (size_t i = 0; i < sizeof kSlots / sizeof kSlots[0]; ++i) table.slots[i] = const_cast<void*>(kSlots[i]);
    RunnerInterface_FillServices(table);
    return table;
}
