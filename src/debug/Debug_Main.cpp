/*
 * Runs the game's side of a debugger link: a one-client TCP server is opened, served from the
 * frame loop, and used to hold the game while it is paused. Debug_InitRemoteInterface has to come
 * first, because polling, waiting and the thread do nothing without g_DebugLink.server. Packets
 * are handled inside the server's Update, which reaches the command code through kLinkHooks, and
 * the flags those commands set decide what Debug_Poll and Debug_PauseLoop do next. Event lines,
 * console output and frame rates gather here until a status reply drains them. While a modal
 * dialog blocks the frame loop, a second thread does the polling.
 */
#include "debug/Debug_Main.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "debug/DebugOverlay.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Debug_Data.h"
#include "debug/Debug_Link.h"
#include "debug/Profiler.h"
#include "form/Form_Data.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Graphics_WindowViews.h"
#include "linux/QuitSignals.h"
#include "linux/window/PlatformWindow.h"
#include "networking/Network_Server.h"
#include "object/Instance.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/RunState.h"
#include "room/Room_Main.h"

CInstance* Debug_WatchInstance = nullptr;
bool g_DebuggerPaused = false;
bool g_DebuggerNoFrameWait = false;
bool g_DebuggerRestartPending = false;
bool g_DebugEventListEnabled = false;

DebugLinkState g_DebugLink;

namespace {

// Lines wait until the debugger's next status request takes them.
constexpr size_t kEventCapacity = 4096;
constexpr size_t kEventStorageStart = 64;
constexpr size_t kEventTextMax = 511;
constexpr size_t kOutputCapacity = 32768;
// Kept under the reserved capacity, so the output vector is allocated once and does not grow
// afterwards.
constexpr size_t kOutputMax = 32766;
constexpr size_t kFrameSamplesMax = 128;
// The pause loop and the start-up wait give the core back between polls.
constexpr auto kPauseRound = std::chrono::milliseconds(4);
constexpr auto kThreadRound = std::chrono::milliseconds(16);

// The text is a heap copy owned by the list. Debug_ClearEvents frees it, so an entry removed in
// any other way leaks.
struct DebugEvent {
    uint16_t kind;
    char* text;
};
std::vector<DebugEvent> s_eventLines;
std::vector<char> s_debuggerOutput;
std::vector<float> s_frameSamples;

// The console hook found at start-up. Lines are still passed on to it, and DeleteInterface puts it
// back.
ConsoleHook s_linkHook = nullptr;
void* s_linkHookUser = nullptr;

void CaptureConsoleLine(ConsoleLog log, const char* text, void* user)
{
    // The earlier hook gets the lines of every log, while the debugger's output takes those of the
    // Debug log alone.
    if (s_linkHook != nullptr) s_linkHook(log, text, user);
    if (log == ConsoleLog::Debug) Debug_AppendOutput(text);
}

// ---- the server's side ----------------------------------------------------

void OnLogin(zbSocket* client)
{
    // Logged in to the socket layer; commands wait for the token, and
    // nothing longer than the token's packet is waited for until then.
    g_DebugLink.client = client;
    g_DebugLink.tokenGiven = false;
    client->m_loginPacketMax = Debug_TokenPacketSize();
}

void OnGone(zbSocket* client)
{
    // A peer that is not the current client can go without disturbing the session.
    if (client != g_DebugLink.client) return;
    g_DebugLink.client = nullptr;
    // Without a token the peer could not run a command, so there is no pause, patch or connection
    // state to undo.
    if (!g_DebugLink.tokenGiven) return;
    g_DebugLink.tokenGiven = false;
    // Nothing is left to stop the game for a debugger that is not there.
    Debug_ClearPatches();
    // The step is cleared before the pause ends: this can run from the poll inside
    // Debug_PauseLoop, which would otherwise return true for a step nobody is waiting on.
    g_DebuggerStep.kind = -1;
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

const DebuggerLinkHooks kLinkHooks = {&OnLogin, &OnGone, &ProcessDebugPacket};

const char* TokenFromEnvironment()
{
    const char* token = std::getenv("QUARNEL_DEBUGGER_TOKEN");
    return token != nullptr && *token != '\0' ? token : nullptr;
}

bool OpenInterface(int32_t port)
{
    zbServer* server = new zbServer(false);
    // One debugger at a time: a second is refused while the first is there.
    if (server->Open(eSocketType_tcp, port, 1, true) != 0) {
        g_DebugConsole.Output("Debugger link not started: cannot listen on 127.0.0.1:%d\n", port);
        delete server;
        return false;
    }
    g_DebugLink.server = server;
    Network_SetDebuggerLink(&kLinkHooks);
    // The port is read back from the socket, because port 0 passes the check at start-up and
    // leaves the choice to the system.
    std::printf("Debugger listening on 127.0.0.1:%d\n", server->m_main->LocalPort());
    // Output to a pipe is fully buffered, so without the flush a program waiting for this line
    // would not see it yet.
    std::fflush(stdout);
    return true;
}

void DeleteInterface()
{
    delete g_DebugLink.server;
    g_DebugLink.server = nullptr;
    g_DebugLink.client = nullptr;
    g_DebugLink.tokenGiven = false;
    Network_SetDebuggerLink(nullptr);
    void* user = nullptr;
    // The old hook is put back only while ours is the current one; otherwise a hook installed
    // later would be lost.
    if (Console_GetHook(&user) == &CaptureConsoleLine) Console_SetHook(s_linkHook, s_linkHookUser);
}

void UpdateServer() { g_DebugLink.server->Update(); }

// Packets are handled with the code unpatched, and the patches planted again after.
void PollInterface() { Debug_ServeUnpatched(&UpdateServer); }

// The left button as the last poll saw it: a pick is made when it goes down.
bool s_leftButtonSeen = false;

// The first live instance of the running room whose mask holds the room
// point under the pointer becomes the picked one, when the left button has
// just gone down.
void PickInstanceUnderMouse()
{
    int32_t x = 0, y = 0;
    const bool down = PlatformInput_GetLeftButton(&x, &y);
    // Only a change of the button counts, so holding it down across many polls makes one pick. The
    // release just updates the remembered state.
    if (down == s_leftButtonSeen) return;
    s_leftButtonSeen = down;
    if (!down) return;
    // Cleared before the search: a press that hits no instance, or comes while no room runs,
    // leaves -1 as the answer.
    g_DebugLink.pickedInstance = -1;
    if (g_RunRoom == nullptr) return;
    int32_t roomX = 0, roomY = 0;
    Window_ToRoomPosition(x, y, true, &roomX, &roomY);
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if (Instance_IsLive(instance) && instance->CollisionPoint(float(roomX), float(roomY), true)) {
            g_DebugLink.pickedInstance = instance->i_id;
            return;
        }
    }
}

void RecordFrameRate()
{
    // When full, the oldest 128 samples stay and new ones are dropped until a status reply takes
    // them.
    if (s_frameSamples.size() >= kFrameSamplesMax) return;
    s_frameSamples.push_back(g_DebugOverlay.fpsReal);
}

void ShutDownAfterQuit()
{
    g_DebugConsole.Output("Killing debug server\n");
    g_DebugLink.quit = false;
    DeleteInterface();
}

// The link's own part of a poll: its packets, and the end of a quit.
void ServeLink()
{
    PollInterface();
    // The quit waits until the client has gone. The command is handled inside the server's own
    // Update, so deleting the server there would destroy it while it is still running. The dialog
    // thread calls PollInterface directly and so does not end the link.
    if (g_DebugLink.quit && !g_DebugLink.connected) ShutDownAfterQuit();
}

} // namespace

// ---- settings and lifecycle ----------------------------------------------------

void Debug_InitRemoteInterface()
{
    if (g_Options.debuggerPort < 0 || g_DebugLink.server != nullptr) return;
    const char* token = TokenFromEnvironment();
    if (token == nullptr) {
        g_DebugConsole.Output("Debugger link not started: QUARNEL_DEBUGGER_TOKEN holds no token\n");
        return;
    }
    // Stored before the server opens, since the login packet bound and the token check both read
    // it.
    g_DebugLink.token = token;
    if (!OpenInterface(g_Options.debuggerPort)) return;
    g_DebugLink.waitForConnect = g_Options.debuggerWait;
    g_DebugEventListEnabled = true;
    // The hook goes in only after the server is open, so a failed start leaves the console as it
    // was.
    s_linkHook = Console_GetHook(&s_linkHookUser);
    Console_SetHook(&CaptureConsoleLine, s_linkHookUser);
}

void Debug_WaitForCodeUpdate()
{
    if (g_DebugLink.server == nullptr || !g_DebugLink.waitForConnect) return;
    g_DebugConsole.Output("Waiting for debugger to connect...\n");
    // Tells "nobody has come yet", which keeps waiting, from "came and left", which ends the wait.
    bool attached = false;
    // A quit signal ends the wait: the frame loop then takes it and ends the game.
    while (g_DebugLink.server != nullptr && !g_QuitRequested && !QuitSignals_Arrived() && !g_DebuggerCodeReceived) {
        // A debugger that came and went leaves nothing to wait for.
        if (g_DebugLink.connected) attached = true;
        else if (attached) break;
        Window_PumpMessages();
        ServeLink();
        std::this_thread::sleep_for(kPauseRound);
    }
}

void Debug_EnterMainLoop()
{
    // Events have been recorded since the link started; this stops new ones but keeps the lines
    // already waiting.
    if (g_GeneralInfo.debugOff != 0) g_DebugEventListEnabled = false;
    if (g_DebugLink.server == nullptr || !g_DebugLink.waitForConnect) return;
    g_DebugConsole.Output("...Waiting for debugger to connect...\n");
    Debug_SetPaused(true);
}

void Debug_ShutdownRemoteInterface()
{
    // The thread polls the server, so it must have ended before the server is deleted.
    Debug_StopThread();
    if (g_DebugLink.server != nullptr) DeleteInterface();
    Debug_ClearEvents();
}

bool Debug_IsConnected() { return g_DebugLink.connected; }

void Debug_SetConnected(bool connected)
{
    g_DebugLink.connected = connected;
    g_DebugConsole.Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (connected) return;
    // State that belongs to the departing debugger is dropped, so the game runs at its normal pace
    // and the next client starts without old handles.
    Debug_ClearHandles();
    g_DebuggerNoFrameWait = false;
    Profiler_SetCapture(false);
}

void Debug_SetPaused(bool paused)
{
    Profiler_SetSuspended(paused);
    g_DebuggerPaused = paused;
    Debug_ForgetStepPlace();
}

void Debug_Poll()
{
    if (g_DebugLink.server == nullptr) return;
    ServeLink();
    // The start-up hold is over at the first poll that finds the game running again, so it applies
    // once.
    if (g_DebugLink.waitForConnect && !g_DebuggerPaused) g_DebugLink.waitForConnect = false;
    if (g_DebuggerPaused) PickInstanceUnderMouse();
    else RecordFrameRate();
}

bool Debug_PauseLoop()
{
    // Set here as well, because Debug_PauseForError enters without going through Debug_SetPaused.
    g_DebuggerPaused = true;
    while (g_DebuggerPaused && !g_QuitRequested && !QuitSignals_Arrived() && g_DebugLink.server != nullptr) {
        Window_PumpMessages();
        Debug_Poll();
        // Checked straight after the poll that may have set it. The return leaves g_DebuggerPaused
        // as the poll left it.
        if (g_DebuggerStep.kind >= 0) return true;
        std::this_thread::sleep_for(kPauseRound);
    }
    return false;
}

void Debug_PauseForError(const char* text)
{
    g_DebugLink.errorText = text;
    // A step left from before the error would end the wait at its first round.
    g_DebuggerStep.kind = -1;
    Debug_PauseLoop();
    g_DebugLink.errorText.clear();
}

// ---- the debugger thread --------------------------------------------------------

namespace {

struct DebuggerThread {
    std::thread thread;
    Mutex* termMutex = nullptr;
    bool stop = false;
};
DebuggerThread* s_debuggerThread = nullptr;

bool StopAsked(DebuggerThread* record)
{
    MutexGuard lock(record->termMutex);
    return record->stop;
}

void ServeWhileBlocked(DebuggerThread* record)
{
    PollInterface();
    while (!StopAsked(record)) {
        std::this_thread::sleep_for(kThreadRound);
        // The first poll needs no check, since Debug_StartThread makes no thread without a server;
        // later rounds look again.
        if (g_DebugLink.server != nullptr) PollInterface();
    }
}

} // namespace

void Debug_StartThread()
{
    Profiler_SetSuspended(true);
    if (s_debuggerThread != nullptr || g_DebugLink.server == nullptr) return;
    s_debuggerThread = new DebuggerThread;
    // The mutex must exist before the thread starts, as StopAsked locks it in the first round.
    Mutex_Create(&s_debuggerThread->termMutex, "TermMutex");
    s_debuggerThread->thread = std::thread(&ServeWhileBlocked, s_debuggerThread);
}

void Debug_StopThread()
{
    if (s_debuggerThread == nullptr) return;
    Profiler_SetSuspended(false);
    {
        // The lock is released before the join: the thread takes the same mutex to read the flag,
        // and holding it here would leave both waiting for ever. The join then lasts about one 16
        // ms round at most, plus any poll in progress.
        MutexGuard lock(s_debuggerThread->termMutex);
        s_debuggerThread->stop = true;
    }
    s_debuggerThread->thread.join();
    Mutex_Destroy(s_debuggerThread->termMutex);
    delete s_debuggerThread;
    s_debuggerThread = nullptr;
}

// The connection state is remembered, so the destructor still stops the thread when the debugger
// leaves while the dialog is open.
DebugModalScope::DebugModalScope() : m_started(Debug_IsConnected())
{
    if (!m_started) return;
    Debug_AddEvent(1, "Show modal dialog");
    Debug_StartThread();
}

DebugModalScope::~DebugModalScope()
{
    if (m_started) Debug_StopThread();
}

// ---- event lines, output and frame rates ----------------------------------------

void Debug_AddEvent(int32_t kind, const char* format, ...)
{
    if (!g_DebugEventListEnabled || s_eventLines.size() >= kEventCapacity) return;
    char text[kEventTextMax + 1];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and its closing zero.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (s_eventLines.capacity() == 0) s_eventLines.reserve(kEventStorageStart);
    s_eventLines.push_back({uint16_t(kind), MemoryManager_StrDup(text)});
}

int32_t Debug_GetEventCount() { return int32_t(s_eventLines.size()); }

// The pointer still belongs to the list and is valid until Debug_ClearEvents.
const char* Debug_GetEvent(int32_t index, int32_t* kind)
{
    if (index < 0 || size_t(index) >= s_eventLines.size()) return nullptr;
    if (kind != nullptr) *kind = s_eventLines[size_t(index)].kind;
    return s_eventLines[size_t(index)].text;
}

void Debug_ClearEvents()
{
    for (DebugEvent& event : s_eventLines) MEM_FREE(event.text);
    s_eventLines.clear();
}

void Debug_AppendOutput(const char* text)
{
    if (!g_DebugLink.connected) return;
    const size_t length = std::strlen(text);
    if (s_debuggerOutput.capacity() == 0) s_debuggerOutput.reserve(kOutputCapacity);
    // A line goes in whole or not at all. With 32760 characters held, a line of 10 is dropped
    // (32770 is over 32766), yet a later one of 6 still fits.
    if (s_debuggerOutput.size() + length > kOutputMax) return;
    s_debuggerOutput.insert(s_debuggerOutput.end(), text, text + length);
}

std::string Debug_TakeOutput()
{
    std::string text(s_debuggerOutput.begin(), s_debuggerOutput.end());
    s_debuggerOutput.clear();
    return text;
}

std::vector<float> Debug_TakeFrameSamples()
{
    std::vector<float> samples;
    // The swap hands over the samples and empties the list in one step, so each sample is reported
    // once.
    samples.swap(s_frameSamples);
    return samples;
}
