// What the start of play hands the game, seen through the built `quarnel`
// running frames under the offscreen video driver.
#include <gtest/gtest.h>

#include <string>

#include "common/AssembledCode.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/GameFixture.h"

namespace programs_start_up {

constexpr int32_t kOtherEvent = 7;
constexpr int32_t kAsyncSystemEvent = 75;

TEST(InterpretedProgram, TheAudioStatusArrivesAsTheSystemEventOfTheFirstStep)
{
    TempFolder folder;
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    // The event prints what it got, then ends the run with an uncaught error.
    WriteAssembledCode(file,
                       {"push.s \"system event \"\nconv.s.v\ncall.i $PRINT {imm=1}\npopz.v\n"
                        "push.v $event_number$ {imm=-6 noindex}\ncall.i $PRINT {imm=1}\npopz.v\n"
                        "push.i 1\npush.i 0\ndiv.i.i\npopz.i\nexit.i\n"},
                       {{"qnl_Object_obj_Other_75", 0, 1, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{kOtherEvent, kAsyncSystemEvent, 0}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.instances = {datafile::RoomInstance{}};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("system event 75"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("of Async Event: System Event for object obj"), std::string::npos) << run.output;
}

} // namespace programs_start_up
