#include "wendrake/Turn.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "game/Wendrake_Module.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"

namespace wendrakegen {

namespace {

bool FillGameModule(CompiledModuleInfo* info)
{
    Wendrake_FillFrom(info, Wendrake_GetModule());
    return true;
}

constexpr double kSpeedUnset = 60;

std::atomic<int64_t> s_frameTime{0};

int64_t FrameTime() { return s_frameTime.load(std::memory_order_relaxed); }

// The frame clock stands still within a frame, so a precise wait on it would
// never end: frames are not waited for. Other threads still rest as asked.
void SleepBesideFrameClock(int64_t microseconds, bool precise)
{
    if (!precise) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// While it lives the engine clock reads the frames played: each frame moves
// it by one frame of the game's speed, so current_time, delta_time and the
// seed of randomise repeat from run to run on any machine.
class FrameClock {
public:
    FrameClock()
    {
        s_frameTime.store(0);
        Timing_SetClockSource(&FrameTime);
        Timing_SetSleepSink(&SleepBesideFrameClock);
    }
    ~FrameClock()
    {
        Timing_SetClockSource(nullptr);
        Timing_SetSleepSink(nullptr);
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    static void Advance()
    {
        const double fps = g_GameTiming.fps.load();
        s_frameTime.fetch_add(int64_t(1'000'000.0 / (fps > 0 ? fps : kSpeedUnset)));
    }
};

} // namespace

bool Turn_Run(const std::string& commandLine, bool unpaced, const TurnFrameFn& atFrame)
{
    std::optional<FrameClock> frameClock;
    if (unpaced) frameClock.emplace();
    Runner_SetCompiledModuleFill(&FillGameModule);
    Run_ParseCommandLine(commandLine.c_str());
    const bool started = Run_Init() && Run_StartGame();
    for (int32_t frame = 0; started && g_Running && atFrame(frame); ++frame) {
        // The room's speed turns pacing on again at each room start.
        if (unpaced) {
            g_GameTiming.enabled = false;
            FrameClock::Advance();
        }
        IO_CopyPointerBlock();
        Run_Frame();
        Window_PumpMessages();
    }
    if (started) Run_GameEnd();
    g_Running = false;
    Run_Shutdown();
    return started;
}

void Turn_GotoRoom(int32_t room) { g_NewRoom = room; }

int32_t Turn_Room() { return g_RoomIndex; }

void Turn_SaveScreen(const std::string& name)
{
    const char* builtin = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0;
    if (!Function_GetInfo(Function_Find("screen_save"), &builtin, &handler, &argc)) return;
    RValue result{}, argument{};
    Value_InitStringCopy(&argument, name.c_str());
    handler(result, nullptr, nullptr, 1, &argument);
    Value_Free(&argument);
}

} // namespace wendrakegen
