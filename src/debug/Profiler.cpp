/*
 * Measures where frame time goes by building a call tree: a push finds or adds a child of the
 * current node, and a pop adds the elapsed time to that child. The time that pushing costs is
 * summed and taken off the clock, so it does not count as the game's. Totals gather over frames
 * until they are written to a text file or sent to the debugger; the sending also clears them.
 * Profiler_Init has to come before the first push, and pushes and pops must pair up within a
 * frame.
 */
#include "debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffer/IBuffer.h"
#include "code/Code_Chunk.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "io/LoadSave.h"
#include "io/Paths.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

// Indexed by marker id, so the order must follow the ids.
const char* const ProfilerMarkerNames[PROFILER_MARKER_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep", "HandleInstanceMovement",
    "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse", "HandleOther", "ParticleSystem_UpdateAll",
    "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw", "SpriteDrawSimple", "SoundTick", "ProcessMessages",
    "Mainloop_Process", "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

bool g_ProfilerActive = false;
uint64_t g_ProfilerLastOverhead = 0;

namespace {

// The tree lives in one array and links by index, with -1 for none, so the links stay good when
// the array moves as it grows.
struct ProfilerNode {
    uint32_t key; // kind << 28 | id
    uint64_t calls;
    uint64_t time; // microseconds, nested sections included
    int32_t firstChild;
    int32_t nextSibling;
};

struct ProfilerSection {
    int32_t kind;
    int32_t id;
    int32_t node;
    int64_t start;
};

// Growth moves the items as raw bytes and runs no constructors or destructors, so T must be plain
// data. There is no destructor: the owner has to call Free.
template <typename T> struct Grown {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Reserve(int32_t wanted)
    {
        items = static_cast<T*>(MEM_REALLOC(items, sizeof(T) * size_t(wanted)));
        capacity = wanted;
    }
    void Free()
    {
        MEM_FREE(items);
        *this = Grown{};
    }
};

constexpr uint32_t kIdMask = 0x0FFFFFFF;
constexpr int32_t kPlatformWin32 = 0;
const char* const kPlatformNames[] = {"Win32"};

struct Profiler {
    uint64_t overhead;
    Grown<ProfilerSection> sections;
    Grown<ProfilerNode> nodes;
    bool initialised;
    bool capture;
    bool suspended;
    bool inFrame;
    bool dumpToFile;
    char* dumpFileName;
    uint64_t lastDumpTime;
    Grown<char*> scriptNames;
    int32_t dumpPeriod;
    int32_t frameCount;
    uint64_t frameStart;
    uint64_t frameTotal;
    uint64_t frameIntervalTotal;
    uint64_t stepStart;
    uint64_t stepTotal;
    uint64_t lastStepTime;
    int32_t current;
};
Profiler s_profiler{};

uint64_t Clock() { return uint64_t(Timing_GetTime()); }
uint64_t Now() { return Clock() - s_profiler.overhead; }

uint32_t KindOf(uint32_t key) { return key >> 28; }
uint32_t IdOf(uint32_t key) { return key & kIdMask; }
// The kind takes the top four bits and the id the lower 28: kind 2 with id 5 gives 0x20000005.
uint32_t Key(int32_t kind, int32_t id) { return uint32_t(kind) << 28 | (uint32_t(id) & kIdMask); }

int32_t AppendNode(uint32_t key)
{
    Grown<ProfilerNode>& nodes = s_profiler.nodes;
    // Doubling needs a capacity above zero, which Profiler_Init provides with 128; the array then
    // grows to 256 when it holds 127 nodes. Pointers into it may be stale afterwards.
    if (nodes.count >= nodes.capacity - 1) nodes.Reserve(nodes.capacity * 2);
    nodes.items[nodes.count] = ProfilerNode{key, 0, 0, -1, -1};
    return nodes.count++;
}

// Open sections are dropped too, because they hold indexes into the old tree.
void ResetTree()
{
    s_profiler.sections.count = 0;
    s_profiler.nodes.count = 0;
    AppendNode(0);
    s_profiler.current = 0;
}

// The search covers just the current node's children, so a section reached by two paths has two
// nodes. A new one goes to the end of the list, which keeps siblings in the order they first ran.
int32_t FindOrAddChild(int32_t kind, int32_t id)
{
    ProfilerNode* nodes = s_profiler.nodes.items;
    int32_t last = -1;
    for (int32_t child = nodes[s_profiler.current].firstChild; child >= 0; child = nodes[child].nextSibling) {
        if (IdOf(nodes[child].key) == IdOf(Key(kind, id)) && KindOf(nodes[child].key) == uint32_t(kind)) return child;
        last = child;
    }
    const int32_t parent = s_profiler.current;
    const int32_t node = AppendNode(Key(kind, id));
    nodes = s_profiler.nodes.items; // the append may have moved the array
    if (last < 0) nodes[parent].firstChild = node;
    else nodes[last].nextSibling = node;
    return node;
}

void FreeScriptNames()
{
    for (int32_t i = 0; i < s_profiler.scriptNames.count; ++i) MEM_FREE(s_profiler.scriptNames.items[i]);
    s_profiler.scriptNames.Free();
}

// The code indexes the data file or the compiled module has entries for.
int32_t CodeEntryCount()
{
    if (g_CompiledModule != nullptr) return g_CompiledModule->functionCount;
    return Code_HasChunk() ? Code_ChunkEntryCount() : 0;
}

// One slot per code entry, holding the name of the entry's code object.
void BuildScriptNames()
{
    const int32_t count = CodeEntryCount();
    // At least one slot is reserved even with no entries, so that items is not null and
    // Profiler_WriteDump does not build the names again.
    s_profiler.scriptNames.Reserve(std::max(count, 1));
    s_profiler.scriptNames.count = count;
    std::fill_n(s_profiler.scriptNames.items, count, nullptr);
    for (const CCode* code = g_CodeList; code != nullptr; code = code->m_next) {
        if (Code_GetIndex(code) >= count || code->m_name == nullptr) continue;
        char*& slot = s_profiler.scriptNames.items[Code_GetIndex(code)];
        if (slot == nullptr) slot = MemoryManager_StrDup(code->m_name);
    }
}

struct ProfilerDumpEntry {
    uint32_t key;
    uint64_t calls;
    uint64_t time;
};

bool Profiler_CompareByTime(const ProfilerDumpEntry& a, const ProfilerDumpEntry& b) { return a.time > b.time; }

// Every node but the root, one entry per kind and id whatever the path.
Grown<ProfilerDumpEntry> Aggregate()
{
    Grown<ProfilerDumpEntry> entries;
    entries.Reserve(std::max(s_profiler.nodes.count, 1));
    for (int32_t n = 1; n < s_profiler.nodes.count; ++n) {
        const ProfilerNode& node = s_profiler.nodes.items[n];
        ProfilerDumpEntry* end = entries.items + entries.count;
        ProfilerDumpEntry* found = std::find_if(entries.items, end, [&](const ProfilerDumpEntry& e) { return e.key == node.key; });
        if (found == end) entries.items[entries.count++] = ProfilerDumpEntry{node.key, node.calls, node.time};
        else {
            // Two nodes of 100 and 50 microseconds become one entry of 150. Times include nested
            // sections, so a section that runs inside itself counts the inner time twice.
            found->calls += node.calls;
            found->time += node.time;
        }
    }
    std::sort(entries.items, entries.items + entries.count, Profiler_CompareByTime);
    return entries;
}

std::string EntryName(uint32_t key)
{
    const uint32_t id = IdOf(key);
    switch (KindOf(key)) {
    case PROFILER_MARKER: {
        if (id >= uint32_t(PROFILER_MARKER_COUNT)) break;
        char name[258];
        std::snprintf(name, sizeof name, "[%.255s]", ProfilerMarkerNames[id]);
        return name;
    }
    case PROFILER_CODE:
        if (id < uint32_t(s_profiler.scriptNames.count) && s_profiler.scriptNames.items[id] != nullptr) return s_profiler.scriptNames.items[id];
        break;
    case PROFILER_BUILTIN: {
        const char* name = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argc = 0;
        if (Function_GetInfo(int32_t(id), &name, &handler, &argc) && name != nullptr) return name;
        break;
    }
    default: break;
    }
    return "<?>";
}

void Profiler_PrintLine(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Profiler_PrintLine(std::FILE* file, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // The limit of 1022 leaves room for the newline that strcat adds: at most 1021 characters, the
    // newline and the zero.
    std::vsnprintf(line, 1022, format, args);
    va_end(args);
    std::strcat(line, "\n");
    std::fputs(line, file);
}

void WriteDumpLines(std::FILE* file)
{
    const Profiler& p = s_profiler;
    const float frames = float(p.frameCount);
    const float totalMs = float(p.frameTotal) / 1000.0f;
    const float avgFrame = totalMs / frames;
    const float avgStep = (float(p.stepTotal) / 1000.0f) / frames;
    const char* dataFile = Runner_GetGameFilePath();
    Profiler_PrintLine(file, "%s (%s)\n", dataFile != nullptr ? dataFile : "", kPlatformNames[kPlatformWin32]);
    Profiler_PrintLine(file, "%-30s %d", "Frame Count:", p.frameCount);
    Profiler_PrintLine(file, "%-30s %d", "Frame total ms:", int32_t(totalMs));
    Profiler_PrintLine(file, "%-30s %.2f", "Average frame time(ms):", double(avgFrame));
    Profiler_PrintLine(file, "%-30s %.2f", "Average step time(ms):", double(avgStep));
    Profiler_PrintLine(file, "%s", "");
    Profiler_PrintLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    Grown<ProfilerDumpEntry> entries = Aggregate();
    for (int32_t i = 0; i < entries.count; ++i) {
        const ProfilerDumpEntry& e = entries.items[i];
        // Times are in microseconds. With 600 frames, 2400 calls and 1,200,000 microseconds this
        // gives 2 ms a frame, 0.5 ms a call and 4 calls a frame.
        const float perFrame = float(e.time) / frames / 1000.0f;
        const float perCall = float(e.time) / float(e.calls) / 1000.0f;
        const float callsPerFrame = float(e.calls) / frames;
        Profiler_PrintLine(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(e.key).c_str(), double(perFrame), double(perCall), double(callsPerFrame));
    }
    entries.Free();
}

bool HasDirectoryPart(const char* name) { return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr; }

} // namespace

void Profiler_Init(const char* dumpFile, int32_t seconds)
{
    Profiler& p = s_profiler;
    // The old state is overwritten and not freed, so Profiler_Shutdown must come before a second
    // Profiler_Init.
    p = Profiler{};
    p.initialised = true;
    p.dumpToFile = dumpFile != nullptr;
    p.dumpPeriod = seconds;
    p.sections.Reserve(10);
    p.nodes.Reserve(128);
    ResetTree();
    g_ProfilerActive = false;
    if (!p.dumpToFile) return;
    p.capture = true;
    if (HasDirectoryPart(dumpFile)) {
        p.dumpFileName = MemoryManager_StrDup(dumpFile);
        return;
    }
    char path[1024];
    LoadSave_SavePath(path, int32_t(sizeof path), dumpFile);
    // A game that never saved has no save folder yet.
    File_CreatePathDirectories(path);
    p.dumpFileName = MemoryManager_StrDup(path);
}

void Profiler_Shutdown()
{
    Profiler& p = s_profiler;
    if (!p.initialised) return;
    p.initialised = p.capture = false;
    g_ProfilerActive = false;
    p.sections.Free();
    p.nodes.Free();
    FreeScriptNames();
    MEM_FREE(p.dumpFileName);
    p.dumpFileName = nullptr;
}

void Profiler_StartFrame()
{
    Profiler& p = s_profiler;
    if (!p.capture || p.suspended) {
        g_ProfilerActive = false;
        // Zero marks a gap, so the next measured frame does not add the pause to
        // frameIntervalTotal.
        p.frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    p.inFrame = true;
    g_ProfilerLastOverhead = p.overhead;
    p.overhead = 0;
    p.sections.count = 0;
    p.current = 0;
    const uint64_t now = Clock();
    if (p.frameStart != 0) p.frameIntervalTotal += now - p.frameStart;
    p.frameStart = now;
}

void Profiler_EndFrame()
{
    Profiler& p = s_profiler;
    p.inFrame = false;
    if (!g_ProfilerActive) return;
    ++p.frameCount;
    // The start was read with the overhead at zero, so the difference leaves out this frame's
    // pushes.
    p.frameTotal += Now() - p.frameStart;
    if (!p.dumpToFile || p.dumpPeriod <= 0) return;
    const uint64_t now = Clock();
    // The first measured frame starts the period, so a period of 10 gives the first dump once more
    // than 10,000,000 microseconds have passed.
    if (p.lastDumpTime == 0) p.lastDumpTime = now;
    if (now - p.lastDumpTime > uint64_t(p.dumpPeriod) * 1'000'000u) {
        Profiler_WriteDump();
        p.lastDumpTime = now;
    }
}

void Profiler_BeginStep()
{
    s_profiler.stepStart = Now();
    s_profiler.lastStepTime = 0;
    Profiler_PushSection(PROFILER_MARKER, PROFILE_DO_A_STEP);
}

void Profiler_EndStep()
{
    Profiler_PopSection();
    const uint64_t step = Now() - s_profiler.stepStart;
    s_profiler.stepTotal += step;
    s_profiler.lastStepTime = step;
}

void Profiler_PushSection(int32_t kind, int32_t id)
{
    Profiler& p = s_profiler;
    const uint64_t t0 = Clock();
    const int32_t node = FindOrAddChild(kind, id);
    p.current = node;
    if (p.sections.count == p.sections.capacity) p.sections.Reserve(p.sections.capacity + 10);
    ProfilerSection& section = p.sections.items[p.sections.count++];
    section = ProfilerSection{kind, id, node, 0};
    const uint64_t t1 = Clock();
    p.overhead += t1 - t0;
    // This is Now() as of t1. With an overhead of 40, t0 at 1000 and t1 at 1005, the overhead
    // becomes 45 and the start 960; a pop at 1105 reads 1060, so 100 microseconds are counted. A
    // push in between that costs 5 makes it 95.
    section.start = int64_t(t1 - p.overhead);
}

void Profiler_PopSection()
{
    Profiler& p = s_profiler;
    const uint64_t t = Now();
    if (p.sections.count == 0) return;
    const ProfilerSection& section = p.sections.items[--p.sections.count];
    const uint32_t elapsed = uint32_t(t - uint64_t(section.start));
    ProfilerNode& node = p.nodes.items[section.node];
    node.calls += 1;
    node.time += elapsed;
    p.current = p.sections.count > 0 ? p.sections.items[p.sections.count - 1].node : 0;
}

void Profiler_ScopeEnd()
{
    // If capture stopped inside the scope, the section stays on the stack until the next measured
    // frame clears it.
    if (g_ProfilerActive) Profiler_PopSection();
}

void Profiler_SetCapture(bool on)
{
    if (!s_profiler.initialised) return;
    // Switching on takes effect at the next Profiler_StartFrame; switching off is immediate and
    // leaves the running frame out of the frame count.
    s_profiler.capture = on;
    if (!on) g_ProfilerActive = false;
}

// Leaves the capture setting alone, so measuring resumes with the next frame once the suspension
// ends.
void Profiler_SetSuspended(bool suspended)
{
    s_profiler.suspended = suspended;
    if (suspended) g_ProfilerActive = false;
}

void Profiler_WriteDump()
{
    Profiler& p = s_profiler;
    // Mode "w" replaces the previous dump. The totals are kept, so a dump covers the time since
    // they were last cleared, not just the last period.
    std::FILE* file = p.dumpFileName != nullptr ? std::fopen(p.dumpFileName, "w") : nullptr;
    g_DebugConsole.Output("Dumping profile data to %s\n", p.dumpFileName != nullptr ? p.dumpFileName : "");
    if (file == nullptr) {
        g_DebugConsole.Output("...FAILED to open file\n");
        return;
    }
    if (p.scriptNames.items == nullptr) BuildScriptNames();
    WriteDumpLines(file);
    std::fclose(file);
}

void Profiler_DumpAtExit()
{
    // Has to run before Profiler_Shutdown, which clears these.
    if (s_profiler.initialised && s_profiler.dumpToFile && s_profiler.dumpFileName != nullptr) Profiler_WriteDump();
}

void Profiler_WriteToDebugger(IBuffer* reply)
{
    Profiler& p = s_profiler;
    // A frame in progress is refused because ResetTree below would pull the nodes from under its
    // open sections. The reply is then a lone zero as frame count.
    if (p.inFrame || p.frameCount == 0) {
        Buffer_WriteS32(reply, 0);
        return;
    }
    Buffer_WriteS32(reply, p.frameCount);
    Buffer_WriteF32(reply, float(p.frameTotal) / 1000.0f);
    Buffer_WriteF32(reply, float(p.stepTotal) / 1000.0f);
    Buffer_WriteF32(reply, float(p.frameIntervalTotal) / 1000.0f);
    Buffer_WriteS32(reply, p.nodes.count);
    // A tree with just the root sends its count of 1 but no nodes.
    for (int32_t n = 0; p.nodes.count >= 2 && n < p.nodes.count; ++n) {
        const ProfilerNode& node = p.nodes.items[n];
        // Kind 2 with id 5 is sent as 200005. The links are array indexes, so the nodes go out in
        // array order.
        Buffer_WriteU32(reply, KindOf(node.key) * 100000u + IdOf(node.key));
        Buffer_WriteU32(reply, uint32_t(node.calls));
        Buffer_WriteU32(reply, uint32_t(node.time));
        Buffer_WriteS32(reply, node.firstChild);
        Buffer_WriteS32(reply, node.nextSibling);
    }
    Buffer_WriteU32(reply, 0);
    // The next reply starts afresh, and so does the next dump file, which uses the same totals.
    p.frameCount = 0;
    p.frameTotal = p.stepTotal = p.frameIntervalTotal = 0;
    ResetTree();
}
