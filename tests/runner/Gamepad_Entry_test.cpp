// Gamepads through the program's own entry routine: virtual joysticks are
// attached in this process, then the game runs frames (offscreen window)
// and prints what its step and asynchronous events read from them.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "common/ConsoleCapture.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "run/Run_Main.h"
#include "runner/GameFixture.h"
#include "runner/OptionsFixture.h"
#include "runner/Runner_Entry.h"
#include "runner/ScriptExpr.h"

namespace gamepad_entry {

Expr Text(const Expr& e) { return Call("string", {e}); }
Expr Join(const Expr& a, const Expr& b) { return Call("string_concat", {a, Str(" "), b}); }
Expr Pad(const char* name, const std::vector<Expr>& args) { return Call(name, args); }

constexpr int kLeftTrigger = 32775;
constexpr int kLeftY = 32786;

// Step: the controller's stick, trigger at two thresholds, the raw pad's
// identity and counts. Asynchronous event 75: the event's type and pad, then
// the game ends.
const std::string kStep = Show(Join(Text(Pad("gamepad_is_connected", {Int(0)})), Pad("gamepad_get_description", {Int(0)}))) +
                          Show(Text(Pad("gamepad_axis_value", {Int(0), Int(kLeftY)}))) +
                          Show(Text(Pad("gamepad_button_value", {Int(0), Int(kLeftTrigger)}))) +
                          Show(Text(Pad("gamepad_button_check", {Int(0), Int(kLeftTrigger)}))) +
                          Pad("gamepad_set_button_threshold", {Int(0), Real(0.51)}).code + "popz.v\n" +
                          Show(Text(Pad("gamepad_button_check", {Int(0), Int(kLeftTrigger)}))) +
                          Show(Join(Pad("gamepad_get_guid", {Int(4)}), Pad("gamepad_get_mapping", {Int(4)}))) +
                          Show(Join(Text(Pad("gamepad_button_count", {Int(4)})), Text(Pad("gamepad_hat_count", {Int(4)})))) + "exit.i\n";
const Expr kAsyncLoad{"push.v $async_load$ {imm=-6 noindex}\n"};
const std::string kAsync = Show(Join(Call("ds_map_find_value", {kAsyncLoad, Str("event_type")}),
                                      Text(Call("ds_map_find_value", {kAsyncLoad, Str("pad_index")})))) +
                           Call("game_end", {}).code + "popz.v\nexit.i\n";

void WriteGamepadGame(const std::string& path)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.functionUsageFlags = 4; // the game reads gamepads
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {kStep, kAsync}, {{"qnl_Object_obj_Step_0", 0, 0, 0, 0}, {"qnl_Object_obj_Other_75", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{3, 0, 0}, {7, 75, 1}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 64;
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

class GamepadEntry : public StartupOptions {
protected:
    void SetUp() override
    {
        StartupOptions::SetUp();
        g_TimingMethod = 2;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0);
        SDL_VirtualJoystickDesc controller{};
        controller.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        controller.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        controller.naxes = SDL_CONTROLLER_AXIS_MAX;
        controller.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        controller.name = "Virtual Controller";
        m_controller = SDL_JoystickAttachVirtualEx(&controller);
        SDL_VirtualJoystickDesc raw{};
        raw.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        raw.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        raw.naxes = 2;
        raw.nbuttons = 5;
        raw.nhats = 1;
        raw.vendor_id = 0x046D;
        raw.product_id = 0xCAD2;
        raw.name = "Virtual Stick";
        m_raw = SDL_JoystickAttachVirtualEx(&raw);
        ASSERT_GE(m_controller, 0);
        ASSERT_GE(m_raw, 0);
        // Opened here first: opening a controller rests its triggers, so the
        // program's own open must find it open and keep the values set.
        m_controllerHandle = SDL_GameControllerOpen(m_controller);
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(m_controllerHandle);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed up
        // The controller reads triggers over the raw axis's whole range: 128 is 128 of 255.
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 128);
        SDL_JoystickUpdate();
    }
    void TearDown() override
    {
        SDL_GameControllerClose(m_controllerHandle);
        SDL_JoystickDetachVirtual(m_raw);
        SDL_JoystickDetachVirtual(m_controller);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        g_TimingMethod = 1;
        StartupOptions::TearDown();
    }
    int m_controller = -1, m_raw = -1;
    SDL_GameController* m_controllerHandle = nullptr;
    TempFolder folder;
};

TEST_F(GamepadEntry, ControllerAndRawPadFeedTheirSlots)
{
    WriteGamepadGame(folder.File("game.win"));
    ConsoleCapture console;
    EXPECT_EQ(Runner_Main(("test -game \"" + folder.File("game.win") + "\"").c_str(), nullptr), 0);
    const std::string printed = console.Output() + console.Debug();
    EXPECT_TRUE(LinesInOrder(console.Debug(), {"No gamepad mapping found for GUID 030000006d040000d2ca000000000000"})) << printed;
    EXPECT_TRUE(LinesInOrder(console.Output(), {"1 XInput STANDARD GAMEPAD", "-1", "0.50", "1", "0", "030000006d040000d2ca000000000000 no mapping", "5 1",
                                                "gamepad discovered 0"}))
        << printed;
    // The discovered event comes once, not once a frame.
    EXPECT_EQ(printed.find("gamepad discovered 0"), printed.rfind("gamepad discovered 0")) << printed;
}

} // namespace gamepad_entry
