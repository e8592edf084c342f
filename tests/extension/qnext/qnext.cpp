// The native extension the tests load into games: built apart from the
// engine (it links none of it and reads only the value layout), it is
// reached only through what the runner interface table and its exports
// offer, as a game's own extension would be.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "code/Code_Value.h"

#define QE_EXPORT extern "C" __attribute__((visibility("default")))
#define QE_BUILTIN __attribute__((visibility("default")))

// The engine's types, by name only, so every call across the boundary is
// through a pointer of the callee's own type.
struct ZBRunnerInterface {
    void* slots[100];
};
class HTTP_REQ_CONTEXT;

namespace {

constexpr int kSlots = 100;
void* s_table[kSlots];
uint64_t s_tableSize = 0;
int s_calls = 0;

// The callbacks an export named for callback registration receives.
struct Callbacks {
    void (*postMap)(int map, int subtype);
    int (*newMap)(int count, ...);
    bool (*addReal)(int map, const char* key, double value);
    bool (*addText)(int map, const char* key, const char* text);
};
Callbacks s_callbacks = {};

template <typename Function> Function SlotAs(int slot) { return reinterpret_cast<Function>(s_table[slot]); }

void WriteOutput(const char* text) { SlotAs<void (*)(const char*, ...)>(1)("%s", text); }

void SetReal(RValue& value, double real)
{
    value.real = real;
    value.flags = 0;
    value.kind = VALUE_REAL;
}

} // namespace

QE_EXPORT void ZBExtensionInitialise(const ZBRunnerInterface* table, uint64_t size)
{
    std::memcpy(s_table, table->slots, sizeof s_table);
    s_tableSize = size;
    SlotAs<int (*)(const char*, ...)>(0)("qnext got a table of %d bytes\n", int(size));
}

QE_EXPORT double qe_table_size() { return double(s_tableSize); }

QE_EXPORT double qe_add(double a, double b)
{
    ++s_calls;
    return a + b;
}

QE_EXPORT const char* qe_concat(const char* a, const char* b)
{
    static std::string joined;
    joined = std::string(a != nullptr ? a : "(null)") + "+" + (b != nullptr ? b : "(null)");
    return joined.c_str();
}

QE_EXPORT const char* qe_tag(double n, const char* text)
{
    static char tagged[256];
    std::snprintf(tagged, sizeof tagged, "%s#%g", text != nullptr ? text : "(null)", n);
    return tagged;
}

// Shape 2121: the lengths of the texts around the number.
QE_EXPORT double qe_mix(const char* a, double n, const char* b) { return double(std::strlen(a)) * 100 + n + double(std::strlen(b)) / 100; }

// Each argument weighted by its place, so a swapped pair shows.
QE_EXPORT double qe_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10,
                          double a11, double a12, double a13, double a14, double a15, double a16)
{
    const double all[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
    double sum = 0;
    for (int i = 0; i < 16; ++i) sum += all[i] * (i + 1);
    return sum;
}

QE_EXPORT const char* qe_null() { return nullptr; }
QE_EXPORT double qe_echo(double x) { return x; }
QE_EXPORT double qe_isnull(const char* text) { return text == nullptr ? 1 : 0; }

QE_EXPORT double qe_four(double a, double b, double c, double d)
{
    ++s_calls;
    return a + b + c + d;
}

QE_EXPORT double qe_calls() { return s_calls; }

QE_EXPORT double qe_init()
{
    WriteOutput("qe_init ran\n");
    return 0;
}

QE_EXPORT double qe_final()
{
    WriteOutput("qe_final ran\n");
    return 0;
}

QE_EXPORT void qe_RegisterCallbacksX(void* postMap, void* newMap, void* addReal, void* addText)
{
    s_callbacks = {reinterpret_cast<void (*)(int, int)>(postMap), reinterpret_cast<int (*)(int, ...)>(newMap),
                   reinterpret_cast<bool (*)(int, const char*, double)>(addReal), reinterpret_cast<bool (*)(int, const char*, const char*)>(addText)};
}

// Posts an asynchronous event 70 from a thread of the extension's own.
QE_EXPORT double qe_post(double value)
{
    std::thread poster([value] {
        const int map = s_callbacks.newMap(1, "qe_event", 0.0, "posted");
        s_callbacks.addReal(map, "value", value);
        s_callbacks.addText(map, "from", "thread");
        s_callbacks.postMap(map, 70);
    });
    poster.join();
    return 1;
}

QE_EXPORT double qe_raise()
{
    SlotAs<void (*)(const char*, ...)>(3)("boom %d", 7);
    return -1;
}

// A debug text of n characters, of which the engine keeps at most 1023,
// then a line end of its own.
QE_EXPORT double qe_debug(double n)
{
    const std::string text(size_t(n), 'x');
    const int written = SlotAs<int (*)(const char*, ...)>(0)("%s", text.c_str());
    SlotAs<int (*)(const char*, ...)>(0)("\n");
    return written;
}

QE_EXPORT double qe_base64(double n, double size)
{
    const uint8_t source[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    char destination[64];
    return SlotAs<bool (*)(const uint8_t*, int, char*, int)>(65)(source, int(n), destination, int(size)) ? 1 : 0;
}

// Reverses the buffer's bytes in place through a copy out and back in.
QE_EXPORT double qe_buffer(double buffer)
{
    void* data = nullptr;
    int size = 0;
    if (!SlotAs<bool (*)(int, void**, int*)>(51)(int(buffer), &data, &size)) return -1;
    auto* bytes = static_cast<uint8_t*>(data);
    for (int i = 0; i < size / 2; ++i) std::swap(bytes[i], bytes[size - 1 - i]);
    const int end = SlotAs<int (*)(int, int, const void*, int, bool, bool)>(52)(int(buffer), 0, data, size, false, false);
    SlotAs<void (*)(void*)>(6)(data);
    return end;
}

// Widens each allow-list through slots 68, 70, 67, 69 and 83: the files
// first, which cover no folder, so each slot adds its entry.
QE_EXPORT double qe_allow(const char* path)
{
    double added = 0;
    for (int slot : {68, 70, 67, 69}) added += SlotAs<bool (*)(const char*)>(slot)(path) ? 1 : 0;
    added += SlotAs<bool (*)(const char*, bool)>(83)(path, true) ? 1 : 0;
    return added;
}

// The built-in form: the argument count and the first argument's real.
QE_BUILTIN void qe_builtin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, argc * 1000 + (argc > 0 && args[0].kind == VALUE_REAL ? args[0].real : 0));
}

// Slot 98 on argument 0.
QE_BUILTIN void qe_length(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, SlotAs<int (*)(const RValue*)>(98)(&args[0])); }

// Slot 14 on argument 0: 1 when a pointer came back.
QE_BUILTIN void qe_pointer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, SlotAs<void* (*)(const RValue*, int)>(14)(args, 0) != nullptr ? 1 : 0);
}

// Slot 92 on argument 0 with room for argument 1 names: total * 100 +
// stored, and the stored names joined on the output console.
QE_BUILTIN void qe_names(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* names[16] = {};
    int count = int(args[1].real);
    const int total = SlotAs<int (*)(RValue*, const char**, int*)>(92)(&args[0], names, &count);
    std::string joined = "names:";
    for (int i = 0; i < count; ++i) joined += std::string(" ") + names[i];
    WriteOutput((joined + "\n").c_str());
    SetReal(result, total * 100 + count);
}

// Slots 99, 95, 96 and 94 over the package and option names of arguments 0
// and 1: "options: <version>|<text>|<real>|<kind>" on the output console,
// the kind that of the value slot 94 gives.
QE_BUILTIN void qe_options(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* package = args[0].str->text;
    const char* option = args[1].str->text;
    const std::string version = SlotAs<const char* (*)(const char*)>(99)(package);
    const std::string text = SlotAs<const char* (*)(const char*, const char*)>(95)(package, option);
    const double real = SlotAs<double (*)(const char*, const char*)>(96)(package, option);
    RValue value;
    value.payload = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    SlotAs<void (*)(RValue*, const char*, const char*)>(94)(&value, package, option);
    const int kind = int(value.kind & 0xFFFFFF);
    SlotAs<void (*)(RValue*)>(27)(&value);
    char line[256];
    std::snprintf(line, sizeof line, "options: %s|%s|%g|%d\n", version.c_str(), text.c_str(), real, kind);
    WriteOutput(line);
    SetReal(result, 0);
}

// The pre-graphics entry in the built-in form only, so the loader finds it
// by its C++ name; it prints the text it was given.
QE_BUILTIN void PreGraphicsInitialisation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = argc == 1 && args[0].kind == VALUE_STRING && args[0].str != nullptr ? args[0].str->text : "(no text)";
    std::printf("pre-graphics: %s\n", text);
    std::fflush(stdout);
    SetReal(result, 1);
}

// Exports whose declarations the binder refuses: never called.
QE_EXPORT double qe_twenty() { return -1; }
QE_EXPORT double qe_five() { return -1; }

namespace {

// The extension's own request callbacks: the event is a map naming the
// request's kind (the user data), posted as event 70.
int HttpProcess(HTTP_REQ_CONTEXT*, void* user, int* map)
{
    *map = SlotAs<int (*)(int, ...)>(47)(1, "qe_http", 0.0, static_cast<const char*>(user));
    return 70;
}

// The engine's own data is freed by the engine; the extension keeps none.
void HttpCleanup(HTTP_REQ_CONTEXT*) {}

using HttpProcessFunction = int (*)(HTTP_REQ_CONTEXT*, void*, int*);
using HttpCleanupFunction = void (*)(HTTP_REQ_CONTEXT*);

} // namespace

QE_EXPORT double qe_http_get(const char* url)
{
    static char kind[] = "get";
    SlotAs<void (*)(const char*, HttpProcessFunction, HttpCleanupFunction, void*)>(33)(url, HttpProcess, HttpCleanup, kind);
    return 1;
}

QE_EXPORT double qe_http_file(const char* url, const char* file)
{
    static char kind[] = "file";
    SlotAs<void (*)(const char*, const char*, HttpProcessFunction, HttpCleanupFunction, void*)>(34)(url, file, HttpProcess, HttpCleanup, kind);
    return 1;
}
