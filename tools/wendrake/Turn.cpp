#include "wendrake/Turn.h"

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

} // namespace

bool Turn_Run(const std::string& commandLine, bool unpaced, const TurnFrameFn& atFrame)
{
    Runner_SetCompiledModuleFill(&FillGameModule);
    Run_ParseCommandLine(commandLine.c_str());
    const bool started = Run_Init() && Run_StartGame();
    for (int32_t frame = 0; started && g_Running && atFrame(frame); ++frame) {
        // The room's speed turns pacing on again at each room start.
        if (unpaced) g_GameTiming.enabled = false;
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
