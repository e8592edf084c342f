#include "runner/Quarnel.h"

#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Debug_Main.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/Graphics_Views.h"
#include "graphics/TextureLoadManager.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/Checksum.h"
#include "collision/Collision_Main.h"
#include "debug/Profiler.h"
#include "form/Form_Data.h"
#include "extension/Extension_EmbeddedImages.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_Native.h"
#include "code/Code_Conversions.h"
#include "background/Background_Main.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Load.h"
#include "sprite/Sprite_Main.h"
#include "code/Code_Error.h"
#include "function/Function_Camera.h"
#include "function/Function_File.h"
#include "variable/Variable_BuiltIn.h"
#include "graphics/Graphics_Support.h"
#include "code/Code_Main.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_Function.h"
#include "code/Code_Variable.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "debug/DebugOverlay.h"
#include "function/Function_Time.h"
#include "function/Function_WallpaperLink.h"
#include "buffer/Buffer_Async.h"
#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Text.h"
#include "font/Font_Main.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics/Graphics_Window.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_WindowServices.h"
#include "graphics/RenderStateManager.h"
#include "function/Zebbo_Functions.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Gesture.h"
#include "io/IO_Main.h"
#include "io/LoadSaveFOpen.h"
#include "io/Zip_Unzip.h"
#include "linux/gamepad/Gamepad.h"
#include "linux/window/PlatformInteraction.h"
#include "motion/Motion_Grid.h"
#include "networking/Network_Table.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/TimeLine_Main.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/JobManager.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "physics/Physics_Main.h"
#include "particle/Particle_Main.h"
#include "path/Path_Main.h"
#include "run/Run_Globals.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "shader/Effect_Manager.h"
#include "shader/Shader_Main.h"
#include "run/Run_Main.h"
#include "run/Run_Room.h"
#include "run/Run_Score.h"
#include "run/Run_Step.h"
#include "run/TimeSource.h"
#include "io/Paths.h"
#include "runner/Runner_Entry.h"
#include "runner/Runner_Form.h"
#include "runner/Runner_Splash.h"
#include "sound/Audio_Main.h"
#include "support/Support_FileM.h"
#include "support/Support_Data_Structures.h"
#include "script/Script_Main.h"
#include "variable/Variable_BuiltIn.h"
#include "uilayer/FlexPanel_Node.h"
#include "uilayer/UILayer_Main.h"

namespace {

constexpr const int32_t (&kVersion)[4] = kQuarnelVersion;

char s_tokenBuffer[kTokenBufferSize];
char* s_arguments[kMaxArguments];
int32_t s_argumentCount = 0;
bool s_argumentsDropped = false;
const char* s_optionWithoutValue = nullptr;

void ClearArguments()
{
    for (int32_t i = 0; i < s_argumentCount; ++i) MEM_FREE(s_arguments[i]);
    s_argumentCount = 0;
    s_argumentsDropped = false;
}

void KeepArgument(const char* token)
{
    if (s_argumentCount < kMaxArguments) {
        s_arguments[s_argumentCount++] = MemoryManager_StrDup(token);
        return;
    }
    if (!s_argumentsDropped) {
        g_OutputConsole.Output("Command line: more than %d arguments, the rest are not kept in the argument list\n", kMaxArguments);
        s_argumentsDropped = true;
    }
}

// Leaves the next token in the token buffer and returns the position after
// it; at the end of the text, the position unchanged and no token.
const char* ScanToken(const char* position, bool* found)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
    while (*p != '\0' && *p < '!') ++p;
    *found = *p != '\0';
    if (!*found) return reinterpret_cast<const char*>(p);

    int32_t length = 0;
    bool quoted = false;
    bool cut = false;
    for (; *p != '\0' && (quoted || *p >= '!'); ++p) {
        // A quote switches the quoted state and is not part of the token, so
        // a quoted path with blanks arrives whole and without its quotes.
        if (*p == '"') {
            quoted = !quoted;
        } else if (length < kMaxTokenLength) {
            s_tokenBuffer[length++] = static_cast<char>(*p);
        } else {
            cut = true;
        }
    }
    s_tokenBuffer[length] = '\0';
    if (cut) g_OutputConsole.Output("Command line: an argument longer than %d bytes was cut to that length\n", kMaxTokenLength);
    return reinterpret_cast<const char*>(p);
}

// The next token, kept in the argument list.
const char* NextToken(const char* position, bool* found)
{
    position = ScanToken(position, found);
    if (*found) KeepArgument(s_tokenBuffer);
    return position;
}

// Reads tokens for the options that take arguments.
class TokenReader {
public:
    explicit TokenReader(const char* text) : m_position(text) {}
    // The next token, or null at the end of the text.
    const char* Next()
    {
        bool found;
        m_position = NextToken(m_position, &found);
        return found ? s_tokenBuffer : nullptr;
    }
    // The option whose arguments are read next.
    void Begin(const char* option) { m_option = option; }
    // An option's argument: the next token, empty at the end of the text
    // (the option is then noted as having none).
    const char* Argument()
    {
        const char* token = Next();
        if (token != nullptr) return token;
        if (s_optionWithoutValue == nullptr) s_optionWithoutValue = m_option;
        return "";
    }

private:
    const char* m_position;
    const char* m_option = nullptr;
};

void SetCopy(char*& slot, const char* text)
{
    char* old = slot;
    slot = MemoryManager_StrDup(text);
    MEM_FREE(old);
}

void SetLogFile(ConsoleLog log, char*& slot, const char* path)
{
    // The console keeps the pointer: hand it the new copy before the old one goes.
    char* old = slot;
    slot = MemoryManager_StrDup(path);
    Console_SetLogFile(log, slot);
    MEM_FREE(old);
}

void SetMonitor(const char* choice)
{
    if (std::strcmp(choice, "span") == 0) {
        g_Options.monitor = MonitorChoice::Span;
    } else if (std::strcmp(choice, "main") == 0) {
        g_Options.monitor = MonitorChoice::Main;
    } else {
        g_Options.monitor = MonitorChoice::Number;
        g_Options.monitorNumber = Option_ReadInteger(choice);
    }
}

struct OptionRow {
    const char* name;
    void (*apply)(TokenReader& reader);
};

OptionSettings& O() { return g_Options; }

const OptionRow kOptionTable[] = {
    {"-debug", [](TokenReader&) {
         if (Runner_GetGameFilePath() != nullptr) return;
         O().debug = true;
         O().debugOverlayFlags = kDebugOverlayFlags;
     }},
    {"-trace", [](TokenReader&) { O().trace = true; }},
    {"-vmtrace", [](TokenReader&) { O().vmTrace = true; }},
    {"-ext", [](TokenReader&) { O().extensionCallsOff = true; }},
    {"-noerrors", [](TokenReader&) { g_NoErrors = true; }},
    {"-oldexec", [](TokenReader&) { O().newExecPath = false; }},
    {"-noaudio", [](TokenReader&) { O().noAudio = true; }},
    {"-inawindow", [](TokenReader&) { O().inAWindow = true; }},
    {"-minidump", [](TokenReader&) { O().minidump = true; }},
    {"-fullminidump", [](TokenReader&) {
         O().minidump = true;
         O().fullMinidump = true;
     }},
    {"-outputdebugstring", [](TokenReader&) {
         O().outputDebugString = true;
         Console_SetDebuggerMirror(true);
     }},
    {"-minidumpdir", [](TokenReader& r) { SetCopy(O().minidumpDir, r.Argument()); }},
    {"-game", [](TokenReader& r) { Runner_SetGameFilePath(r.Argument()); }},
    {"-exit", [](TokenReader& r) { SetCopy(O().exitFile, r.Argument()); }},
    {"-dir", [](TokenReader& r) { SetCopy(O().dir, r.Argument()); }},
    {"-zbdebugpath", [](TokenReader& r) { SetCopy(O().zbdebugPath, r.Argument()); }},
    {"-record", [](TokenReader& r) {
         O().record = true;
         SetCopy(O().recordFile, r.Argument());
     }},
    {"-steam", [](TokenReader&) { O().steam = true; }},
    {"-software", [](TokenReader&) {}},
    {"-intel", [](TokenReader&) {}},
    {"-audiodebug", [](TokenReader&) { O().debugOverlayFlags |= kAudioDebugOverlayFlags; }},
    {"-networkdebug", [](TokenReader&) { O().networkDebug = true; }},
    {"-debugger", [](TokenReader& r) { O().debuggerPort = Option_ReadInteger(r.Argument()); }},
    {"-debuggerwait", [](TokenReader&) { O().debuggerWait = true; }},
    {"-vanillaGFX", [](TokenReader&) {}},
    {"-playback", [](TokenReader& r) {
         O().playback = true;
         SetCopy(O().playbackFile, r.Argument());
     }},
    {"-output", [](TokenReader& r) { SetLogFile(ConsoleLog::Output, O().outputFile, r.Argument()); }},
    {"-debugoutput", [](TokenReader& r) {
         SetLogFile(ConsoleLog::Debug, O().debugOutputFile, r.Argument());
         Console_EnableLoaderOutput(true);
     }},
    {"-headless", [](TokenReader&) {
         g_Headless = true;
         O().minidump = true;
     }},
    {"-profiledump", [](TokenReader& r) {
         SetCopy(O().profileDumpFile, r.Argument());
         O().profileDumpSetting = Option_ReadInteger(r.Argument());
     }},
    {"-sleepmargin", [](TokenReader& r) {
         g_SleepMargin = Option_ReadInteger(r.Argument());
         O().sleepMarginGiven = true;
     }},
    {"-multivb", [](TokenReader&) { O().multiVB = true; }},
    {"-novb", [](TokenReader&) { O().noVB = true; }},
    {"-compresstextures", [](TokenReader&) {}},
    {"-manualvsync", [](TokenReader&) { O().manualVSync = true; }},
    {"-nodirectinput", [](TokenReader&) { O().noDirectInput = g_NoDirectInput = true; }},
    {"-runTest", [](TokenReader&) {}},
    {"-wallpaper", [](TokenReader&) { O().wallpaper = true; }},
    {"-jsonErrors", [](TokenReader&) { g_JsonErrors = true; }},
    {"-fontsdir", [](TokenReader& r) {
         Font_SetSystemFolder(r.Argument());
         O().fontsDirGiven = true;
     }},
    {"-monitor", [](TokenReader& r) { SetMonitor(r.Argument()); }},
    {"-normalprocesspriority", [](TokenReader&) { O().priorityBoost = false; }},
};

const OptionRow* FindOption(const char* token)
{
    for (const OptionRow& row : kOptionTable) {
        if (std::strcmp(row.name, token) == 0) return &row;
    }
    return nullptr;
}

void ResetPerRunSettings()
{
    g_Options.newExecPath = true;
    g_Options.debug = false;
    g_Options.extensionCallsOff = false;
    g_Options.record = false;
    g_Options.playback = false;
    g_Options.noAudio = false;
    g_Options.inAWindow = false;
    g_Options.debugOverlayFlags = 0;
}

} // namespace

void Run_ParseCommandLine(const char* commandLine)
{
    g_OutputConsole.Output("\n***************************************\n *     Quarnel v%d.%d.%d.%d    *\n***************************************\n",
                           kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
    ResetPerRunSettings();
    ClearArguments();
    s_optionWithoutValue = nullptr;
    if (commandLine == nullptr) return;
    TokenReader reader(commandLine);
    while (const char* token = reader.Next()) {
        const OptionRow* option = FindOption(token);
        if (option == nullptr) continue;
        reader.Begin(option->name);
        option->apply(reader);
    }
    // Everything a live wallpaper changes (its window, the sandbox, the
    // refused built-ins) asks this one flag.
    g_WallpaperMode = g_Options.wallpaper;
    // "-debug" shows the FPS window collapsed; "-audiodebug" the Audio one.
    g_DebugOverlay.openMask = g_Options.debugOverlayFlags;
    if (g_Options.debug) g_DebugOverlay.collapsedMask = kDebugOverlayFlags;
}

const char* Run_GetOptionWithoutValue() { return s_optionWithoutValue; }

int32_t Param_GetCount() { return s_argumentCount; }

const char* Param_GetString(int32_t n) { return n >= 0 && n < s_argumentCount ? s_arguments[n] : nullptr; }

namespace {

GraphicsInitFn s_graphicsInit = nullptr;

// A failure that stops the turn before play reports it and ends the process
// with exit code 1 after shutdown.
bool FailStart()
{
    g_ExitCode = 1;
    return false;
}

// The application surface is a texture of the window's size, so a side
// past the device's largest texture is refused before any frame runs.
bool WindowFitsDevice()
{
    if (g_pGraphicsDevice == nullptr) return true;
    return Runner_CheckWindowSize(g_pGraphicsDevice->MaxTextureSize());
}

bool Graphics_Init()
{
    g_LoaderConsole.Output("GR_D3D_Init()\n");
    const bool started = s_graphicsInit != nullptr
                             ? s_graphicsInit()
                             : GR_D3D_Init(Window_GetMain(), g_GeneralInfo.windowWidth, g_GeneralInfo.windowHeight, int32_t(g_GeneralInfo.windowFlags));
    if (!started || !WindowFitsDevice()) return false;
    g_LoaderConsole.Output("Tileset_InitTextures()\n");
    Tileset_InitTextures();
    g_LoaderConsole.Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    return true;
}

bool PrepareGame()
{
    g_OutputConsole.Output("Audio_Init()\n");
    g_NoAudio = O().noAudio;
    Audio_Init();
    XInput_Load();
    g_OutputConsole.Output("Game_Prepare()\n");
    Timing_SetFPS(&g_GameTiming, g_GeneralInfo.hasGameSpeed ? g_GeneralInfo.gameSpeed : 0.0);
    g_DrawCounter = 0;
    Window_ResetCursor();
    g_OutputConsole.Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        Error_Fatal("Failed to compile the scripts.", false);
        return false;
    }
    g_OutputConsole.Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) {
        Error_Fatal("Failed to compile the actions in the time lines.", false);
        return false;
    }
    g_OutputConsole.Output("Object_Prepare() \n");
    if (!Object_Prepare()) {
        Error_Fatal("Failed to compile the actions in the objects.", false);
        return false;
    }
    g_OutputConsole.Output("Room_Prepare() \n");
    Room_Prepare();
    if (!Sequence_BindEventFunctions()) {
        Error_Fatal("Failed to prepare Sequences", false);
        return false;
    }
    Draw_ApplyDefaultColour();
    g_RenderStateManager.PushState();
    g_OutputConsole.Output("Finished PrepareGame() \n");
    return true;
}

void BeginGraphicsFrame() { GR_D3D_BeginFrame(); }

int64_t EndGraphicsFrame(bool present)
{
    GR_D3D_EndFrame(present && g_DrawEventsEnabled);
    return g_GR_FrameEndTime;
}

const RunFrameHooks kEngineFrameHooks = {
    &Audio_Tick,       &GR_D3D_AdvanceDisplayReset, &BeginGraphicsFrame, &Run_FrameBody, &VirtualKey_DrawAll, &EndGraphicsFrame, &Run_ApplyRoomChangeHook,
    &Debug_Poll,          &GR_D3D_MeasureFrameInterval,
};

// The window's messages, then what the process was sent (SIGINT, SIGTERM).
int PumpWindowAndSignals() { return Window_PumpMessages() + Runner_TakePostedQuit(); }

WindowSettings WindowSettingsOfGame()
{
    const uint32_t flags = g_GeneralInfo.windowFlags;
    WindowSettings settings{};
    settings.borderless = (flags & kWindowFlagBorderless) != 0;
    settings.allowResize = (flags & kWindowFlagAllowResize) != 0;
    settings.keepAspect = (flags & kWindowFlagKeepAspect) != 0;
    settings.startFullScreen = (flags & kWindowFlagFullScreen) != 0;
    return settings;
}

// Skeleton sprites the data file could not load, each already printed,
// end the start-up with one error naming their count and the last one.
void ReportSkeletonErrors()
{
    if (Sprite_SkeletonErrorCount() <= 0) return;
    char text[1024];
    std::snprintf(text, sizeof text, "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                  Sprite_SkeletonErrorCount(), Sprite_SkeletonLastError());
    Error_Report(text, true, true);
}

// The splash's five frames, with texel interpolation on, unless there is no
// splash or no frame is ever shown ("-headless").
void ShowSplash()
{
    constexpr int32_t kSplashFrames = 5;
    if (g_Headless || !Splash_Exists()) return;
    g_LoaderConsole.Output("Splash!\n");
    g_SyncInterval = g_Sync ? 1 : 0;
    const bool interpolating = g_RenderStateManager.IsInterpolating();
    g_RenderStateManager.SetInterpolation(true);
    for (int32_t frame = 0; frame < kSplashFrames; ++frame) {
        GR_D3D_BeginFrame();
        Draw_Clear(0xFF000000u);
        Splash_Draw(frame);
        GR_D3D_EndFrame(true);
        Window_PumpMessages();
        VertexBuilder_Flush();
    }
    g_RenderStateManager.SetInterpolation(interpolating);
    Splash_Draw(-1);
}

// The start-up sequence after the data file's settings are known; false
// when the turn must go on to shutdown without playing.
bool StartUpSequence()
{
    if (!Run_OpenWindowAndGraphics()) return FailStart();
    g_LoaderConsole.Output("IO Init\n");
    IO_Init();
    float dpiX, dpiY;
    PlatformDisplay_GetDpi(&dpiX, &dpiY);
    Gesture_SetDpi(dpiX, dpiY);
    g_LoaderConsole.Output("Process Messages\n");
    Window_PumpMessages();
    ShowSplash();
    g_LoaderConsole.Output("Start Frame\n");
    GR_D3D_BeginFrame();
    g_LoaderConsole.Output("Part Create Textures\n");
    Particle_CreateShapeTextures();
    g_LoaderConsole.Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    g_LoaderConsole.Output("VM Init\n");
    if (g_Options.wallpaper) {
        g_LoaderConsole.Output("Wallpaper Network\n");
        NetworkManager_Start();
    }
    g_LoaderConsole.Output("Create Load Form\n");
    g_LoaderConsole.Output("Do The Work\n");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const bool prepared = Run_LoadAndPrepareGame();
    if (prepared) {
        g_LoaderConsole.Output("Run_Start\n");
        Run_Start();
        Audio_PostSystemStatusEvent();
    }
    ReportSkeletonErrors();
    return prepared || FailStart();
}

} // namespace

bool Run_LoadAndPrepareGame()
{
    if (!LoadGameData(g_pGameFileBuffer, g_GameFileLength)) {
        g_DebugConsole.Output("Failed to load the game\n");
        return false;
    }
    g_OutputConsole.Output("Variable_Global_Init()\n");
    Variable_ResetGlobalFlags();
    g_OutputConsole.Output("PrepareGame()\n");
    return PrepareGame();
}

void Run_SetGraphicsInit(GraphicsInitFn init) { s_graphicsInit = init; }

namespace {

// Character handling in UTF-8 and number text in the C form, whatever the
// user's locale; dates and times keep the user's own.
void SetProcessLocale()
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "");
}

// The step's deferred instance lists start every turn empty.
void EmptyDeferredInstanceLists()
{
    InstanceArray_Clear(g_PendingActivations);
    InstanceArray_Clear(g_DeferredObjectChanges);
    InstanceArray_Clear(g_PendingDepthChanges);
}

void ResetRunState()
{
    g_Running = false;
    g_QuitRequested = false;
    g_QuitPosted = false;
    g_WaitingForDebugger = false;
    g_NewRoom = kNewRoomNone;
    g_DrawEventsEnabled = true;
    Game_ResetVariables();
}

} // namespace

bool Run_Init()
{
    EmbeddedImage_Register(g_EmbeddedImageTable);
    Timing_StartClock();
    CRC32_InitTable();
    MemoryManager_Init();
    SharedRunnerBlock_Init();
    File_CreateTempDirectory();
    SetProcessLocale();
    Views_ResetAtStart();
    Instance_SetIdReader(&Instance_IdOf);
    g_GameTiming.enabled.store(true);
    Timing_Reset(&g_GameTiming);
    ResetRunState();
    TimeSource_InitRoots();
    Variable_BuiltIn_Init();
    Path_ResetTable();
    HighScore_Reset();
    EmptyDeferredInstanceLists();
    Camera_InitFunctions();
    GC_Init();
    Sequence_InitTrackIds();
    Draw_InitCircleTables();
    Particle_Reset();
    // Tests that drive the loop themselves install their own stages first.
    if (Run_GetFrameHooks().frameBody == nullptr) Run_SetFrameHooks(kEngineFrameHooks);
    Runner_SetMessagePump(&PumpWindowAndSignals);
    Window_PumpMessages();
    return true;
}

bool Run_OpenWindowAndGraphics()
{
    g_LoaderConsole.Output("Create Window\n");
    Window_Create(g_GeneralInfo.windowWidth, g_GeneralInfo.windowHeight, WindowSettingsOfGame());
    ApplicationSurface_StartSize(g_GeneralInfo.windowWidth, g_GeneralInfo.windowHeight);
    g_LoaderConsole.Output("Init Graphics\n");
    return Graphics_Init();
}

bool Run_StartGame()
{
    Main_SetMainThread();
    g_LoaderConsole.Output("Create Error Form\n");
    if (g_pJobManager == nullptr) {
        g_pJobManager = new JobManager;
        JobManager_Create(g_pJobManager);
        JobManager_Init(g_pJobManager);
    }
    g_TextureLoadManager.Init();
    MemoryManager_CreateMutex();
    // The pools come on again for each turn's load.
    g_MemoryPoolsEnabled.store(true, std::memory_order_relaxed);
    RunnerLoadGame();
    g_LoaderConsole.Output("Get Resolution\n");
    if (!Runner_PrePass(g_pGameFileBuffer, g_GameFileLength)) return FailStart();
    try {
        return StartUpSequence();
    } catch (const ZBQNLException& exception) {
        Exception_HandleUncaught(exception.Value());
    }
}

bool Run_StartPlay(bool restarting)
{
    g_EffectsManager.Init();
    g_OutputConsole.Output("Done g_EffectsManager.Init()\n");
    // Back to the state pushed at preparation, kept pushed for the game.
    g_RenderStateManager.PopState(false);
    g_RenderStateManager.PushState();
    g_OutputConsole.Output("Done RenderStateManager\n");
    ObjectLists_Build();
    g_OutputConsole.Output("Done ObjectLists\n");
    GR_Text_Reset();
    if (!Extension_Initialize()) return false;
    g_OutputConsole.Output("Done Extension_Initialize\n");
    Run_ReleasePersistentInstances(restarting);
    // The first start uses the UI layers built while loading.
    if (restarting) UILayer_CreateAll();
    if (g_WaitingForDebugger) return true;
    if (g_NewRoom == kNewRoomEndGame || g_NewRoom == kNewRoomQuit) {
        g_DebugConsole.Output("Game ended before loading first room\n");
        g_Running = false;
        return true;
    }
    // Every other code (none, restart, a pending load or room index) starts
    // the game in the first room of the play order.
    const int32_t first = Room_First();
    if (Room_Exists(first)) {
        g_OutputConsole.Output("About to startroom\n");
        // Dispose methods run only while the game plays.
        g_RunStarted = true;
        Run_RoomStart(first, true);
        if (g_NewRoom >= 0) Run_ApplyRoomChange();
    }
    MemoryManager_DumpStats(nullptr, nullptr, false);
    return true;
}

void Run_Start()
{
    if (!g_Running) {
        g_Running = true;
        Debug_ResetPatches();
        Run_StartPlay(false);
    }
    g_WaitingForDebugger = false;
    Run_ResetFrameCounters();
    Run_TimeSourceResetFrameClock();
    Window_PumpMessages();
    g_OutputConsole.Output("**********************************.\n");
    g_OutputConsole.Output("Entering main loop.\n");
    g_OutputConsole.Output("**********************************.\n");
    if (g_GeneralInfo.debugOff == 0) Profiler_Init(g_Options.profileDumpFile, g_Options.profileDumpSetting);
    Debug_EnterMainLoop();
}

namespace {

bool s_gameEnding = false;

} // namespace

void Run_GameEnd()
{
    // An end event that raises an uncaught exception ends the process from
    // inside this; that shutdown must not end the game a second time.
    if (s_gameEnding) return;
    s_gameEnding = true;
    const struct Ended {
        ~Ended() { s_gameEnding = false; }
    } ended;
    g_RunStarted = false;
    // A cycle spread over frames is given up before anything is freed, so
    // the collection at the end meets nothing freed on its grey list.
    GC_AbandonCycle();
    try {
        UILayer_DetachAll();
        Run_RoomEnd(true);
        if (!Extension_Finalize()) return;
        Window_ResetCursor();
        File_CloseAllBinaryFiles();
        Run_FreeRunningRooms();
        // UI layers left waiting for a next room end with the game: a
        // restarted game starts with its own, not the last one's.
        Layer_FreePendingLayers();
        g_EffectsManager.Shutdown();
        Audio_SoundStopAll(true);
        g_RenderStateManager.SetDefaults();
        g_ApplicationSurfaceDrawEnabled = true;
        TimeSource_ClearCallLater();
        GC_RunCollection(4);
    } catch (const ZBQNLException& exception) {
        Exception_HandleUncaught(exception.Value());
    }
}

void Run_Shutdown()
{
    // The grids hold nothing of the runtime's, so they go before anything else.
    MPGrid_FreeAll();
    // Sockets go while the buffers and maps their events would use still live.
    Network_CloseAll();
    // The debugger's server is the link's, closed with the other sockets.
    Debug_ShutdownRemoteInterface();
    IO_Shutdown();
    // The dump names built-ins and scripts, so it goes before their tables.
    Profiler_DumpAtExit();
    Gesture_Shutdown();
    Sequence_Shutdown();
    HighScore_Save();
    Function_Clear();
    // A start that failed, or one that never reached the game's end, still
    // holds its UI layers; their flex nodes go next, so the layers go first.
    UILayer_DetachAll();
    Run_FreeRunningRooms();
    // While the carried instances on them still live.
    Layer_FreePendingLayers();
    FlexNode_DeleteAll();
    Run_ReleasePersistentInstances(false);
    Particle_Shutdown();
    ObjectLists_Free();
    TimeLine_FreeAll();
    Room_FreeAll();
    // The fixture definitions scripts left; the worlds went with the rooms.
    CPhysicsFixture::DeleteAll();
    Background_Free();
    Path_FreeAll();
    // The video frame lives on a texture page and in a buffer.
    Platform_FreeVideo();
    GR_Text_Shutdown();
    Font_FreeAll();
    Sprite_Free();
    g_TextureLoadManager.Reset();
    TexturePage_FreeAll();
    TextureGroup_FreeAll();
    EmbeddedImage_FreeAll();
    Extension_FreePackages();
    Extension_FreeNative();
    g_CameraManager.Free();
    Script_Free();
    File_DeleteTempDirectory();
    Variable_BuiltIn_Clear();
    TextFile_CloseAll();
    Code_FreeTable();
    TimeSource_ShutdownRoots();
    Runner_ReleaseGameData();
    Options_FreeChunk();
    Zip_WaitForJobs();
    Http_FreeAll();
    Buffer_AsyncReset();
    Profiler_Shutdown();
    Audio_Quit();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Shader_FreeAll();
    g_EffectsManager.FreeDefinitions();
    Buffer_FreeAll();
    GR_D3D_Shutdown();
    if (WindowHandle window = Window_GetMain()) Window_Destroy(window);
    // The instances left their lists as the rooms went; nothing needs new trees.
    Collision_DestroyTrees();
    Ds_DestroyAll();
    GC_ReleaseGlobals();
    GC_Collect();
    Object_Free();
    GC_Collect();
    GC_Reset();
    // After the last collection: nothing is left for the thread to free.
    GC_StopThread();
    ObjectBase_FreePools();
    Gamepad_RawShutdown();
    Variable_FreeNames();
    g_NewRoom = kNewRoomNone;
}
