// Debug built-ins: printing messages, the debug_event command word and the
// debug overlay's switches.
#include "function/Function_Misc_Debug.h"

#include "debug/DebugOverlay.h"
#include "debug/Debug_Main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Text_UTF8.h"
#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/Code_ValueText.h"
#include "code/ObjectKinds.h"
#include "code/GC.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "platform/Debug_Memory.h"
#include "function/Function_Data_Structures.h"
#include "font/Font_Main.h"
#include "function/Function_Time.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Window.h"
#include "motion/Motion_Grid.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/TimeLine_Main.h"
#include "particle/Particle_Main.h"
#include "path/Path_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "sound/Audio_Main.h"
#include "sprite/Sprite_Main.h"

// The one instance of the switches. The debug_event handlers below write it, and nothing in these
// handlers resets it between calls.
DebugSwitches g_DebugSwitches;

namespace {

// The size of each piece of a long text, one less than 1024.
constexpr size_t kPiece = 1023;

// The common exit of the message built-ins: the text goes to the debug event log whole, then to
// the output console, split if need be.
void PrintText(const char* text)
{
    // The text is passed as an argument to "%s" and never as the format, so a percent sign in a
    // script's message is printed as it stands.
    Debug_AddEvent(1, "%s", text);
    const size_t length = std::strlen(text);
    if (length <= 1024) {
        g_OutputConsole.Output("%s\n", text);
        return;
    }
    // Long texts go out in pieces the console can format; only the tail
    // ends the line.
    const size_t pieces = (length - 1) / kPiece;
    // Taking one off the length before dividing keeps the tail from being empty. For 2046
    // characters, 2045 / 1023 gives one piece and a tail of 1023; for 2047, 2046 / 1023 gives two
    // pieces and a tail of one.
    for (size_t i = 0; i < pieces; ++i) g_OutputConsole.Output("%.*s", int(kPiece), text + i * kPiece);
    g_OutputConsole.Output("%s\n", text + pieces * kPiece);
}

// Puts the texts into the format's placeholders and prints the result. The pointers in the vector
// are borrowed, so the values they came from must outlive this call.
void PrintExpanded(const char* format, const std::vector<const char*>& texts)
{
    char* expanded = String_ExpandPlaceholders(format, texts.data(), int32_t(texts.size()), true);
    PrintText(expanded);
    // The expanded text belongs to this function and goes back to the memory manager that the
    // expansion took it from, after the last use by PrintText.
    MemoryManager_FreePtr(expanded);
}

// ---- debug_event ----

struct EventRequest {
    // The struct that debug_event returns to the script; handlers add their members to it. The
    // request only borrows it, along with the arguments.
    ZBObjectBase* out;
    // True when the word came with exactly one more argument and that argument is true; the
    // handler then fills the struct without printing.
    bool quiet;
    int32_t argc;
    const RValue* args;
};

// Reports the three memory figures twice over, as int64 members of the result and as console
// lines, driven by one small table.
void DumpMemory(const EventRequest& request)
{
    uint64_t used = 0;
    uint64_t free = 0;
    uint64_t peak = 0;
    Debug_GetMemoryUsage(used, free, peak);
    const struct {
        const char* key;
        const char* line;
        uint64_t value;
    } rows[] = {
        {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
        {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", free},
        {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
    };
    for (const auto& row : rows) {
        // A figure of zero gets no member, so a script has to test for the key before reading it.
        // The console line is printed even for zero.
        if (row.value != 0) request.out->SetMemberInt64(row.key, int64_t(row.value), VALUE_FLAGS_ALL);
        if (request.quiet) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The same value is passed three times, for the decimal, the hexadecimal and the megabyte
        // field. 3145728 bytes prints as 3145728, 0x00300000 and 3.00MB.
        g_OutputConsole.Output(row.line, static_cast<long long>(row.value), static_cast<unsigned long long>(row.value),
                               double(row.value) / (1024.0 * 1024.0));
#pragma GCC diagnostic pop
    }
}

// One row for a table of handles. The counter returns the number of live entries and reports the
// last live index and the table's size through its two pointers.
struct TableCount {
    const char* prefix;
    const char* line;
    int32_t (*count)(int32_t* lastLive, int32_t* size);
};

int32_t VertexBufferCounts(int32_t* lastLive, int32_t* size) { return VertexBuffer_GetCounts(lastLive, size); }

int32_t LiveSprites() { return Sprite_CountExisting(); }

// Room_ListIndices only fills a list, so the rooms are counted by its length; this gives the row
// in ResourceCounts the plain function signature it needs.
int32_t LiveRooms()
{
    std::vector<int32_t> rooms;
    Room_ListIndices(rooms);
    return int32_t(rooms.size());
}

// Walks two tables of counters, the first with three figures each and the second with one, and
// adds the instances of the running room. Members are stored whether or not the lines are printed.
void ResourceCounts(const EventRequest& request)
{
    const bool quiet = request.argc == 2 && Arg_GetBool(request.args, 1);
    if (!quiet) g_DebugConsole.Output("Resource Counts\n");
    static const TableCount kTables[] = {
        {"list", "DS Lists: %d (Max Index %d Allocated Size %d)\n", DsList_CountLive},
        {"map", "DS Maps: %d (Max Index %d Allocated Size %d)\n", DsMap_CountLive},
        {"queue", "DS Queues: %d (Max Index %d Allocated Size %d)\n", DsQueue_CountLive},
        {"grid", "DS Grids: %d (Max Index %d Allocated Size %d)\n", DsGrid_CountLive},
        {"priority", "DS Priority: %d (Max Index %d Allocated Size %d)\n", DsPriority_CountLive},
        {"stack", "DS Stacks: %d (Max Index %d Allocated Size %d)\n", DsStack_CountLive},
        {"mpGrid", "MPGrids : %d (Max Index %d Allocated Size %d)\n", MPGrid_GetStats},
        {"buffer", "Buffers : %d (Max Index %d Allocated Size %d)\n", Buffer_CountLive},
        {"vertexBuffer", "VertexBuffers : %d (Max Index %d Allocated Size %d)\n", VertexBufferCounts},
        {"audioEmitter", "Audio Emitters : %d (Max Index %d Allocated Size %d)\n", Audio_EngineGetNumEmitters},
        {"partSystem", "Particle Systems : %d (Max Index %d Allocated Size %d)\n", ParticleSystem_Stats},
        {"partType", "Particle Types : %d (Max Index %d Allocated Size %d)\n", ParticleType_Stats},
    };
    for (const TableCount& table : kTables) {
        // Set before each call, so a counter that does not write its outputs reports a last index
        // of -1 and a size of 0 instead of the previous row's figures.
        int32_t lastLive = -1;
        int32_t size = 0;
        const int32_t count = table.count(&lastLive, &size);
        // The prefix builds three keys: "list" gives listCount, listMaxIndex and
        // listArrayAllocatedSize. Renaming a prefix changes what scripts have to read.
        const std::string prefix = table.prefix;
        request.out->SetMemberInt((prefix + "Count").c_str(), count, VALUE_FLAGS_ALL);
        request.out->SetMemberInt((prefix + "MaxIndex").c_str(), lastLive, VALUE_FLAGS_ALL);
        request.out->SetMemberInt((prefix + "ArrayAllocatedSize").c_str(), size, VALUE_FLAGS_ALL);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (!quiet) g_DebugConsole.Output(table.line, count, lastLive, size);
#pragma GCC diagnostic pop
    }
    const struct {
        const char* key;
        const char* line;
        int32_t (*count)();
    } plain[] = {
        {"surfaceCount", "Surfaces: %d\n", Surface_Count},          {"partEmitterCount", "Particle Emitters: %d\n", ParticleEmitter_LiveCount},
        {"timeSourceCount", "Time Sources: %d\n", TimeSource_Count}, {"spriteCount", "Sprites: %d\n", LiveSprites},
        {"pathCount", "Paths: %d\n", Path_CountLive},         {"fontCount", "Fonts: %d\n", Font_CountExisting},
        {"roomCount", "Rooms: %d\n", LiveRooms},           {"timelineCount", "Timelines: %d\n", TimeLine_CountExisting},
    };
    for (const auto& row : plain) {
        const int32_t n = row.count();
        request.out->SetMemberInt(row.key, n, VALUE_FLAGS_ALL);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (!quiet) g_DebugConsole.Output(row.line, n);
#pragma GCC diagnostic pop
    }
    // Without a running room the instanceCount member is left out altogether; it is not stored as
    // 0.
    if (g_RunRoom != nullptr) {
        request.out->SetMemberInt("instanceCount", g_RunRoom->m_Active.m_count, VALUE_FLAGS_ALL);
        if (!quiet) g_DebugConsole.Output("Instances: %d\n", g_RunRoom->m_Active.m_count);
    }
}

// Lists the active instances of the running room on the debug console. It adds nothing to the
// result struct and prints even when the request is quiet.
void DumpInstances(const EventRequest&)
{
    if (g_RunRoom == nullptr) return;
    int32_t n = 0;
    // The number is the position in the room's active list, starting at 0, and not the instance's
    // id.
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext, ++n) {
        if (instance->m_object != nullptr) g_DebugConsole.Output("Instance %d of type %s\n", n, instance->m_object->m_name);
        else g_DebugConsole.Output("Instance %d of unknown type \n", n);
    }
}

// The process's private bytes: the anonymous resident memory, else the
// whole resident set.
int64_t UsedMemory()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long long anon = -1;
    long long resident = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // A line that does not match leaves the variable alone, so every line can be tried against
        // both patterns and -1 still means not found at the end.
        std::sscanf(line, "RssAnon: %lld", &anon);
        std::sscanf(line, "VmRSS: %lld", &resident);
    }
    std::fclose(status);
    const long long kilobytes = anon >= 0 ? anon : resident;
    // The kernel gives these figures in kilobytes: 2048 becomes 2097152 bytes. When neither line
    // was found the result is -1, the same as for a file that cannot be opened.
    return kilobytes >= 0 ? int64_t(kilobytes) * 1024 : -1;
}

void GetUsedMem(const EventRequest& request)
{
    const int64_t used = UsedMemory();
    // The failure value is stored as a 32-bit integer and a real figure as a 64-bit one, so large
    // processes do not overflow.
    if (used < 0) request.out->SetMemberInt("usedMem", -1, VALUE_FLAGS_ALL);
    else request.out->SetMemberInt64("usedMem", used, VALUE_FLAGS_ALL);
}

// Makes a separate function for each pair of switch and value, so that the word table can hold a
// plain function pointer without a handler written out for each.
template <bool* Switch, bool On> void SetSwitch(const EventRequest&) { *Switch = On; }
// A member of g_DebugSwitches by member pointer: clang before 18 takes no
// address of a subobject as a template argument, and the fuzz targets build
// with it.
template <bool DebugSwitches::*Switch, bool On> void SetDebugSwitch(const EventRequest&) { g_DebugSwitches.*Switch = On; }

// The flag and the console's debugger mirror are changed together; setting the flag alone would
// leave the mirror in its former state.
void OutputDebug(bool on)
{
    g_DebugSwitches.outputDebug = on;
    Console_SetDebuggerMirror(on);
}
void OutputDebugOn(const EventRequest&) { OutputDebug(true); }
void OutputDebugOff(const EventRequest&) { OutputDebug(false); }

void TearingChange(bool on)
{
    // The rebuild request is raised only when the setting really changes, and so the comparison
    // has to come before the assignment. Repeating the same word asks for nothing, and the request
    // is not cleared here.
    if (g_DebugSwitches.allowTearing != on) g_DebugSwitches.swapChainRebuild = true;
    g_DebugSwitches.allowTearing = on;
}
void TearingOn(const EventRequest&) { TearingChange(true); }
void TearingOff(const EventRequest&) { TearingChange(false); }

// For words that are recognised but have no effect. The match still ends the search, and the
// script gets the empty struct.
void Nothing(const EventRequest&) {}

// Ties a command word to its handler.
struct EventWord {
    const char* word;
    // How many leading characters must agree. "DumpMemory" with 6 is already matched by "DumpMe",
    // and "MultithreadGCOff" needs only 15, since its 15th character is the first to differ from
    // the On form.
    size_t length;
    void (*run)(const EventRequest&);
};

// Matched in order by the first `length` characters of each word. "CrashNow"
// is taken and ignored: a deliberate fault would only end the run the way
// any crash does.
const EventWord kEventWords[] = {
    {"DumpMemory", 6, DumpMemory},
    {"CrashNow", 8, Nothing},
    {"gg_callback", 11, Nothing},
    {"glDebug", 7, Nothing},
    {"VMTraceOn", 9, SetSwitch<&g_VMTraceCodeNames, true>},
    {"VMTraceOff", 10, SetSwitch<&g_VMTraceCodeNames, false>},
    {"VMBadRefsIgnore", 15, SetSwitch<&g_VMBadRefsIgnore, true>},
    {"VMBadRefsCrash", 14, SetSwitch<&g_VMBadRefsIgnore, false>},
    {"MultithreadGCOn", 15, SetSwitch<&g_GCThreadedFreeingRequest, true>},
    {"MultithreadGCOff", 15, SetSwitch<&g_GCThreadedFreeingRequest, false>},
    {"OutputDebugOn", 13, OutputDebugOn},
    {"OutputDebugOff", 14, OutputDebugOff},
    {"BreakOnError", 12, SetDebugSwitch<&DebugSwitches::breakOnError, true>},
    {"ErrorOnWarning", 12, SetSwitch<&g_ErrorOnWarning, true>},
    {"DebugActivation", 15, SetSwitch<&g_DebugActivation, true>},
    {"ResourceCounts", 14, ResourceCounts},
    {"DumpInstances", 10, DumpInstances},
    {"GetUsedMem", 10, GetUsedMem},
    {"WinAllowTearingOn", 17, TearingOn},
    {"WinAllowTearingOff", 18, TearingOff},
    {"WinPresentRestartOn", 19, SetDebugSwitch<&DebugSwitches::presentRestart, true>},
    {"WinPresentRestartOff", 20, SetDebugSwitch<&DebugSwitches::presentRestart, false>},
    {"WinPresentDoNotWaitOn", 21, SetDebugSwitch<&DebugSwitches::presentDoNotWait, true>},
    {"WinPresentDoNotWaitOff", 21, SetDebugSwitch<&DebugSwitches::presentDoNotWait, false>},
};

// Tells whether optional argument n was given. An explicit undefined counts as left out, which
// lets a script skip one argument and still pass a later one.
bool Present(int32_t argc, const RValue* args, int32_t n) { return argc > n && args[n].kind != VALUE_UNDEFINED; }

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

} // namespace

void Debug_PrintValue(const RValue* value)
{
    // Strings are printed straight from their own text; other kinds are first written into a
    // builder, which has to be freed after printing.
    if (Value_Kind(value) == VALUE_STRING) {
        PrintText(Value_GetStringText(value));
        return;
    }
    TextBuilder text{};
    TextBuilder_AppendValue(&text, value);
    PrintText(TextBuilder_Text(&text));
    TextBuilder_Free(&text);
}

// Has two forms: a single value, or a format string followed by the values for its placeholders.
void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) return;
    // A lone string is printed as it is, with its placeholders untouched. When the first argument
    // is not a string, only that argument is printed and the rest are ignored.
    if (Value_Kind(&args[0]) != VALUE_STRING || argc == 1) {
        Debug_PrintValue(&args[0]);
        return;
    }
    std::vector<const char*> texts;
    // Starts at 1, so argument 1 fills placeholder 0.
    for (int32_t i = 1; i < argc; ++i) texts.push_back(Arg_GetString(args, i));
    PrintExpanded(Value_GetStringText(&args[0]), texts);
}

// The same as the format form of F_ShowDebugMessage, with the values taken from an array. Both
// argument kinds are checked first, and a mismatch raises without printing.
void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || Value_Kind(&args[0]) != VALUE_STRING) {
        RaiseScriptError("show_debug_message_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || Value_Kind(&args[1]) != VALUE_ARRAY || args[1].arr == nullptr) {
        RaiseScriptError("show_debug_message_ext :: argument 1 is not an array");
        return;
    }
    const RefArray* array = args[1].arr;
    std::vector<const char*> texts;
    // The array's items are laid out like an argument list, so the argument reader serves for them
    // too. An empty array gives no texts, and the format is expanded with none.
    for (int32_t i = 0; i < array->length; ++i) texts.push_back(Arg_GetString(array->items, i));
    PrintExpanded(Value_GetStringText(&args[0]), texts);
}

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The result struct is made before the argument check, so a script gets a struct back for a
    // missing or unknown word as well.
    Value_Free(&result);
    Value_NewStruct(&result);
    Struct_MakePlain(&result);
    if (argc < 1) return;
    const char* word = Arg_GetString(args, 0);
    Debug_AddEvent(1, "%s", word);
    const EventRequest request{result.obj, argc == 2 && Arg_GetBool(args, 1), argc, args};
    for (const EventWord& row : kEventWords) {
        // The comparison is case-sensitive, and the first row that agrees wins. Since only the
        // row's length counts, extra characters at the end of the script's word do not matter,
        // while a word shorter than that length fails at its terminator.
        if (std::strncmp(word, row.word, row.length) == 0) {
            row.run(request);
            return;
        }
    }
}

// Shows or hides the overlay and sets its options. Omitted options fall into two groups: collapse
// state, scale and alpha keep their values, while the gamepad options return to their defaults.
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    DebugOverlayState& overlay = g_DebugOverlay;
    if (argc < 1) return;
    if (Arg_GetBool(args, 0)) {
        // Opening also opens the FPS part, and both start collapsed; argument 1 can then change
        // the FPS part, which is why it is read afterwards.
        overlay.openMask |= kOverlayShown | kOverlayFPS;
        overlay.collapsedMask |= kOverlayShown | kOverlayFPS;
    } else {
        // Only the shown bit is cleared, so the other parts keep their open bits for the next
        // time.
        overlay.openMask &= ~kOverlayShown;
    }
    if (Present(argc, args, 1)) {
        if (Arg_GetBool(args, 1)) overlay.collapsedMask |= kOverlayFPS;
        else overlay.collapsedMask &= ~kOverlayFPS;
    }
    // A scale of 10 becomes 4.0 and one of 0.1 becomes 0.5; the alpha on the next line is held
    // between 0 and 1.
    if (Present(argc, args, 2)) overlay.scale = Clamp(float(Arg_GetReal(args, 2)), 0.5f, 4.0f);
    if (Present(argc, args, 3)) overlay.alpha = Clamp(float(Arg_GetReal(args, 3)), 0.0f, 1.0f);
    // Each call without arguments 4 and 5 sets the gamepad to enabled and the index to -1,
    // whatever an earlier call chose.
    overlay.gamepadEnabled = Present(argc, args, 4) ? Arg_GetBool(args, 4) : true;
    overlay.gamepadIndex = Present(argc, args, 5) ? Arg_GetInt32(args, 5) : -1;
}

void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) return;
    // The shown bit goes on and off together with the log bit, so turning the log off also makes
    // F_IsDebugOverlayOpen give false.
    if (Arg_GetBool(args, 0)) g_DebugOverlay.openMask |= kOverlayShown | kOverlayLog;
    else g_DebugOverlay.openMask &= ~(kOverlayShown | kOverlayLog);
}

void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, (g_DebugOverlay.openMask & kOverlayShown) != 0); }
