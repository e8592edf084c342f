#include "FuzzLoad.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Interpreter.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "debug/DebugOverlay.h"
#include "graphics/Graphics_Frame.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"
#include "runner/Runner_Hooks.h"

namespace {

// Code that loops stops after this many pumps of the run loop (one every
// 4096 branches), as an uncaught error the load path already handles.
constexpr int kPumpBudget = 16;
int s_pumps = 0;

void SpendBudget()
{
    if (++s_pumps > kPumpBudget) RaiseScriptError("fuzz: instruction budget spent");
}

// Code that catches errors in a loop would go on for ever, and each error
// it catches costs a walk of its code to unwind: once the budget is spent, or
// past this many caught errors, no try region takes an error, so the error
// leaves the interpreter as one with no handler does.
constexpr int kCatchBudget = 64;
int s_catches = 0;
const InterpreterHooks* s_engineHooks = nullptr;
InterpreterHooks s_budgetHooks;
bool UnwindWithinBudget() { return s_pumps <= kPumpBudget && ++s_catches <= kCatchBudget && s_engineHooks->unwindToHandler(); }
void BoundTryRegions()
{
    if (g_InterpreterHooks == nullptr || g_InterpreterHooks->unwindToHandler == nullptr) return;
    s_engineHooks = g_InterpreterHooks;
    s_budgetHooks = *s_engineHooks;
    s_budgetHooks.unwindToHandler = &UnwindWithinBudget;
    g_InterpreterHooks = &s_budgetHooks;
}

// game_change starts this program again as a child and ends this one: in
// the fuzz target the child is the fuzzer, which takes the game's arguments
// for corpus folders, and the run ends without a finding. The data files
// the end-to-end tests write call it, so here it ends the input like an
// uncaught error instead.
void RefuseGameChange(RValue&, CInstance*, CInstance*, int32_t, RValue*) { RaiseScriptError("fuzz: game_change starts no process"); }

void StartNoChildProcess()
{
    const int32_t index = Function_Find("game_change");
    if (index >= 0) g_BuiltinFunctions[index].handler = &RefuseGameChange;
}

// Each turn makes its temporary folder under the system's and removes it at
// shutdown. In the disk's /tmp, shared with every other process, that took
// about half the time of a short input, and parallel fuzz jobs probed each
// other's folders; a private folder in memory keeps the same work cheap and
// apart. Without one the system's stays.
char s_tempRoot[] = "/dev/shm/quarnel-fuzz-XXXXXX";

void UsePrivateTempFolder()
{
    if (mkdtemp(s_tempRoot) == nullptr) return;
    setenv("TMPDIR", s_tempRoot, 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_tempRoot, ignored);
    });
}

// One graphics frame, the overlay's shown in it: its frame begins at the
// window's size (which the options may have changed) and is drawn. The
// frame is not paced: the present would sleep towards the game's speed
// from the last turn's frame, up to a whole second for a slow game.
void RunOneFrame()
{
    g_FrameRateLimited = false;
    g_DebugOverlay.openMask |= kOverlayShown;
    GR_D3D_BeginFrame();
    GR_D3D_EndFrame(true);
}

} // namespace

void Fuzz_Init()
{
    // As the program's start does: its hooks, and errors raised on the main
    // thread unwind as the script exception rather than ending the process.
    Runner_InstallHooks();
    Main_SetMainThread();
    Console_SetStdoutEnabled(false);
    g_Headless = true;
    g_NoErrors = true;
    g_VMFatalKeepsProcess = true;
    // Starting SDL's game-controller support reads its whole table of pad
    // mappings: half the time of an input that reaches the game's
    // preparation. One start held for the whole run keeps that table; the
    // load path still starts and stops the pads as each turn of the program
    // does, and SDL counts the two starts apart.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    UsePrivateTempFolder();
    BoundTryRegions();
}

void Fuzz_LoadImage(const uint8_t* data, size_t size, bool withWindow)
{
    Run_Init();
    g_VMPumpMessages = &SpendBudget;
    s_pumps = 0;
    s_catches = 0;
    // The pump comes every 4096th branch of the process: counted from 0 for
    // each input, an input spends the same budget alone as in a run, so a
    // finding replays.
    g_VMBranchCount = 0;
    g_ErrorQuitting = false;
    g_ExitCode = 0;
    // The loader patches the image in place, as it does the file it read.
    g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(size + 1));
    if (size > 0) std::memcpy(g_pGameFileBuffer, data, size);
    g_GameFileLength = int64_t(size);
    try {
        // The pre-pass registers the built-ins.
        if (Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) && (!withWindow || Run_OpenWindowAndGraphics())) {
            StartNoChildProcess();
            if (Run_LoadAndPrepareGame() && withWindow) RunOneFrame();
        }
    } catch (const ZBQNLException&) {
        // An uncaught script error ends the start like any failed load.
    }
    Run_Shutdown();
}
