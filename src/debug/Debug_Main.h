// The remote debugger link: a debugger program on this machine connects over
// TCP, proves it holds the run's token, then pauses, resumes and reads the game.
//
// Off unless "-debugger PORT" asks for it and QUARNEL_DEBUGGER_TOKEN holds a
// token; the server listens on 127.0.0.1 only.
#pragma once

#include <cstdint>

// A debugger client is connected and has given the token.
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);

class CInstance;
// The scratch instance of the debugger's watch evaluation; null until made.
extern CInstance* Debug_WatchInstance;

// The game is stopped by the debugger: frames only close the profiler frame and poll.
extern bool g_DebuggerPaused;
// The debugger asked for frames without the frame wait (status flag bit 1).
extern bool g_DebuggerNoFrameWait;
// A restart asked for through the debugger link is pending.
extern bool g_DebuggerRestartPending;
// The debugger's event list is on: a link exists and the game does not
// switch the debugger off.
extern bool g_DebugEventListEnabled;

// The start-up step: creates the interface when the settings ask for it.
void Debug_InitRemoteInterface();
// Before the script files' bodies run: with "-debuggerwait" the start-up
// holds until a debugger has sent its code update (its breakpoints), or has
// come and gone. The main loop's hold follows.
void Debug_WaitForCodeUpdate();
// On entering the main loop: with "-debuggerwait" the game starts paused.
void Debug_EnterMainLoop();
// The per-frame service: accepts, receives and answers the debugger.
void Debug_Poll();
// Closes the link (the end of the run).
void Debug_ShutdownRemoteInterface();

void Debug_SetPaused(bool paused);
// Runs while the game is stopped, until the debugger resumes it, leaves or
// the game quits; true when it ends because a step was asked for.
bool Debug_PauseLoop();
// A runtime error while connected: the debugger gets its text while the game waits.
void Debug_PauseForError(const char* text);

// Around a modal dialog: the "Debugger Thread" serves the link meanwhile.
void Debug_StartThread();
void Debug_StopThread();
// The event line and thread of a modal dialog, for the dialog's scope.
class DebugModalScope {
public:
    DebugModalScope();
    ~DebugModalScope();
    DebugModalScope(const DebugModalScope&) = delete;
    DebugModalScope& operator=(const DebugModalScope&) = delete;

private:
    bool m_started;
};

// Adds a line of the given kind (1 messages and dialogs, 2 room switches,
// restarts, loads and saves, 4 surfaces and textures) to the event list
// while it is on. While 4096 lines wait, new lines are dropped.
void Debug_AddEvent(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t Debug_GetEventCount();
// The line at index (0 the oldest) and its kind; null out of range.
const char* Debug_GetEvent(int32_t index, int32_t* kind);
void Debug_ClearEvents();
// A debug-console line for the debugger's output while capture is on.
void Debug_AppendOutput(const char* text);
