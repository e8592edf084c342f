// Start-up options: what the command line, the "Windows" section of
// "options.ini" and the sleep margin settle before the game starts.
//
// The command line sets these once per run of the restart loop; the flags
// marked "per run" are cleared before every parse, the others stay as an
// earlier run left them. The "options.ini" reader never overrides a setting
// that the command line gave explicitly.
#pragma once

#include <cstdint>

enum class MonitorChoice : int32_t { Default, Span, Main, Number };

struct OptionSettings {
    // Per run.
    bool newExecPath = true; // off with "-oldexec"
    bool debug = false;
    bool extensionCallsOff = false; // "-ext"
    bool record = false;
    bool playback = false;
    bool noAudio = false;
    bool inAWindow = false;
    uint32_t debugOverlayFlags = 0;

    // Kept from run to run.
    bool trace = false;
    bool vmTrace = false;
    bool minidump = false;
    bool fullMinidump = false;
    bool outputDebugString = false;
    bool steam = false;
    bool networkDebug = false;
    // The debugger link: "-debugger PORT" (-1 off, 0 the kernel picks) and "-debuggerwait".
    int32_t debuggerPort = -1;
    bool debuggerWait = false;
    bool multiVB = false;
    bool noVB = false;
    bool manualVSync = false;
    bool noDirectInput = false;
    bool wallpaper = false;
    bool priorityBoost = true; // off with "-normalprocesspriority"
    bool sleepMarginGiven = false;
    bool fontsDirGiven = false; // "-fontsdir" settles the fonts folder over options.ini
    // Copies (memory manager); null when not given.
    char* minidumpDir = nullptr;
    char* exitFile = nullptr;
    char* dir = nullptr;
    char* zbdebugPath = nullptr;
    char* recordFile = nullptr;
    char* playbackFile = nullptr;
    char* outputFile = nullptr;
    char* debugOutputFile = nullptr;
    char* profileDumpFile = nullptr;
    int32_t profileDumpSetting = 0;
    MonitorChoice monitor = MonitorChoice::Default;
    int32_t monitorNumber = 0;

    // From "options.ini"; nothing in the drawing reads them.
    int32_t vertexBufferMethod = 0;
    bool alternateSync = false;
    // "SecureMapKey": the value mixed into the machine token of secure
    // ds_map files (a copy; null for the built-in default).
    char* secureMapKey = nullptr;
};

extern OptionSettings g_Options;
// The game runs under a store platform ("-steam", or bit 12 of the general
// chunk's flags): settled before the built-ins register, it keeps the
// native-call built-ins out of the table.
extern bool g_StorePlatformMode;

// The frame loop's sleep margin in milliseconds: how much of each wait is
// spun rather than slept.
extern int32_t g_SleepMargin;
inline constexpr int32_t kDefaultSleepMargin = 10;

// The debug overlay flags of "-debug", and what "-audiodebug" adds.
inline constexpr uint32_t kDebugOverlayFlags = 0x40000002;
inline constexpr uint32_t kAudioDebugOverlayFlags = 0x40000010;

// A decimal integer: optional sign and the leading digits; 0 when there are
// none.
int32_t Option_ReadInteger(const char* text);

// What the "Windows" section reader needs of the open "options.ini".
class IOptionsIni {
public:
    virtual ~IOptionsIni() = default;
    // Sections in ascending byte order of their names.
    virtual int32_t SectionCount() const = 0;
    virtual const char* SectionName(int32_t index) const = 0;
    // The value text, or null when the key is missing.
    virtual const char* FindKey(const char* section, const char* key) const = 0;
};

// Loads a native library before graphics start and calls its entry with
// the argument text (the extension layer's pre-graphics hook).
using PreGraphicsLoader = void (*)(const char* file, const char* entry, const char* argument);

// The pre-graphics libraries of every section, then the "Windows" section's
// keys the command line did not settle. A null loader loads nothing.
void Option_ReadWindowsSection(const IOptionsIni& ini, PreGraphicsLoader loader);

// ---- the options chunk (OPTN) ----------------------------------------------------

// Bits of the chunk's 64-bit option flags that the runtime reads.
enum : uint64_t {
    kOptionFullScreen = 1ull << 0, // also cleared by "-inawindow"
    kOptionShowCursor = 1ull << 4,
    kOptionAltEnterToggles = 1ull << 9,
    kOptionFreezeOnLostFocus = 1ull << 15,
    kOptionErrorsAbort = 1ull << 21,
    kOptionCollisionCompat = 1ull << 27,
    kOptionFileAccessOutside = 1ull << 28, // ignored in live-wallpaper mode
    kOptionArrayCopyOnWrite = 1ull << 29,
    kOptionOldJsonParser = 1ull << 30,
    kOptionOldNumberConversion = 1ull << 31,
    kOptionOldMethodCall = 1ull << 32,
    kOptionOldAudioErrors = 1ull << 33,
    kOptionInstanceChangeAllowed = 1ull << 34,
    kOptionPrimitiveOffsetsOne = 1ull << 35,
    kOptionDirectCursor = 1ull << 36,
};

struct OptionChunkSettings {
    uint64_t flags;
    uint32_t windowColour; // 0xAABBGGRR, alpha always 0xFF
    uint32_t drawColour;   // "@@DrawColour"; what game preparation restores
    bool drawColourSet;
    int32_t version[4]; // major, minor, build, revision
    // The option constants the runtime does not consume, in chunk order.
    int32_t constantCount;
    char** constantNames;
    char** constantValues;
};
extern OptionChunkSettings g_OptionChunk;

// Bit 27 of the option flags: the collision functions' compatibility mode.
extern bool g_CollisionCompatMode;

// Reads the options chunk (strings are offsets into the loaded data file).
// A marker of 0 or more (the old format) or a version other than 2 leaves
// it unread. False, with the load error, when the constant count says more
// than the chunk holds.
bool Options_LoadChunk(const uint8_t* data, uint32_t length);
// Frees the kept constants (shutdown).
void Options_FreeChunk();
