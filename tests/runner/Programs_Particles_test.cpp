// Particles end to end: `quarnel` runs a 32 x 16 room over a black
// background whose asset layer places a particle-system element of asset 0
// (one burst-mode template: a red 8 x 8 square at (24, 8) that lives for
// the whole run). The controller seeds the generator, makes a green square
// type living three steps, a system and an emitter streaming one particle a
// step at (8, 8), prints both systems' counts each step, saves the screen
// at step 3 and ends the game at step 5. Damaged particle data and a
// particle that spawns its own type end the run with their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "datafile/Particles.h"
#include "datafile/RoomLayers.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ThrowingGame.h"

namespace programs_particles {

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr int32_t kRoomSystem = 0x800001;

datafile::EmitterRecord RedSquareBurst()
{
    datafile::EmitterRecord e;
    e.mode = 1;
    e.number = 1;
    e.centreX = 24;
    e.centreY = 8;
    e.shape = 2;
    for (float& s : e.size) s = 0.125f;
    for (uint32_t& c : e.colours) c = kRed;
    e.lifeMin = e.lifeMax = 1000;
    return e;
}

// Background "Back" (depth 200, black), assets "Fx" (depth 100, the
// placed system), instances "Instances" (depth 0, the controller).
std::vector<datafile::LayerRecord> Layers(int32_t placedId)
{
    datafile::LayerRecord back = datafile::LayerOf("Back", 1, 1, 200);
    back.background.colour = kBlack;
    datafile::LayerRecord fx = datafile::LayerOf("Fx", 2, 3, 100);
    datafile::LayerParticleSystem placed;
    placed.systemId = placedId;
    fx.particleSystems = {placed};
    datafile::LayerRecord instances = datafile::LayerOf("Instances", 3, 2, 0);
    instances.instances = {100001};
    return {back, fx, instances};
}

std::string ControllerCreate()
{
    return Do(Call("random_set_seed", {Int(1)})) + Store("n", Int(0)) + Store("t", Call("part_type_create", {})) +
           Do(Call("part_type_shape", {Global("t"), Int(2)})) +
           Do(Call("part_type_size", {Global("t"), Real(0.125), Real(0.125), Int(0), Int(0)})) +
           Do(Call("part_type_colour1", {Global("t"), Int(0x00FF00)})) + Do(Call("part_type_life", {Global("t"), Int(3), Int(3)})) +
           Store("ps", Call("part_system_create", {})) + Store("em", Call("part_emitter_create", {Global("ps")})) +
           Do(Call("part_emitter_region", {Global("ps"), Global("em"), Int(8), Int(8), Int(8), Int(8), Int(0), Int(0)})) +
           Do(Call("part_emitter_stream", {Global("ps"), Global("em"), Global("t"), Int(1)})) +
           Do(Call("part_emitter_stream", {Global("ps"), Int(3), Global("t"), Int(1)})) + "exit.i\n";
}

std::string ControllerStep()
{
    return Show(Call("part_particles_count", {Global("ps")})) + Show(Call("part_particles_count", {Int(kRoomSystem)})) +
           ShotThenEndStep(3, 5);
}

// A 64 x 64 blue page whose one entry is the embedded image of the name.
void AddBlueShapeImage(datafile::DataFile& file, const char* name)
{
    datafile::PageEntryRecord entry;
    entry.sourceWidth = entry.sourceHeight = entry.targetWidth = entry.targetHeight = 64;
    entry.boundingWidth = entry.boundingHeight = 64;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {entry});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(64, 64, kBlue), 64, 64, 0}});
    datafile::EmbeddedImages_AddChunk(file, {{name, 0}}, entries);
}

// The room of the layers above, the controller (object 0) placed on
// "Instances", and the red burst's system asset with its element's id.
void AddRoomAndSystem(datafile::DataFile& file, int32_t placedId)
{
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.layerList = true;
    room.layers = Layers(placedId);
    room.instances = {PlacedInstance(0, 100001, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    datafile::ParticleEmitters_AddChunk(file, {RedSquareBurst()});
    datafile::ParticleSystemRecord system;
    system.name = "ps_red";
    system.emitters = {0};
    datafile::ParticleSystems_AddChunk(file, {system});
}

// The game with the controller's create code and the placed element's id;
// `damage` may change the written bytes, `addChunks` add to the file.
void WriteGame(const std::string& path, const std::string& create, int32_t placedId = kRoomSystem,
               const std::function<void(std::vector<uint8_t>&)>& damage = nullptr,
               const std::function<void(datafile::DataFile&)>& addChunks = nullptr)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    if (addChunks) addChunks(file);
    WriteAssembledCode(file, {create, ControllerStep()}, {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    AddRoomAndSystem(file, placedId);
    std::vector<uint8_t> bytes = file.Build();
    if (damage) damage(bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ProgramRun RunParticleGame(const TempFolder& folder, bool headless)
{
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    std::vector<std::string> arguments = {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"};
    if (headless) arguments.push_back("-headless");
    return RunProgram("timeout", folder.Path(), arguments);
}

// The saved screen: the stream's 8 x 8 block at (8, 8) in its colour, the
// placed system's red one at (24, 8), black elsewhere.
void ExpectShot(const TempFolder& folder, const ProgramRun& run, uint32_t stream)
{
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image,
                               [stream](int x, int y) {
                                   if (y < 4 || y >= 12) return kBlack;
                                   if (x >= 4 && x < 12) return stream;
                                   if (x >= 20 && x < 28) return kRed;
                                   return kBlack;
                               }),
              0);
}

// Each step prints the stream's count before the step's update, then the
// placed system's; the screen saved at step 3 shows the frame drawn after
// the second update.
TEST(ParticlesProgram, APlacedSystemBurstsAtRoomStartAndAStreamEmitsEachStep)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"), ControllerCreate());
    const ProgramRun run = RunParticleGame(folder, false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("part_emitter_stream :: specified emitter does not exist\n"), std::string::npos) << run.output;
    std::vector<std::string> counts;
    for (const std::string& line : Lines(run.output)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) counts.push_back(line);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"0", "1", "1", "1", "2", "1", "3", "1", "3", "1"})) << run.output;
    // The 64-texel square, opaque from texel 3 to 60, drawn 8 pixels wide
    // about each particle's position.
    ExpectShot(folder, run, kGreen);
}

// The data file's image of the disk replaces the built-in disk: a disk
// type draws the blue page, scaled to 8 x 8 about the particle.
TEST(ParticlesProgram, ADataFileShapeImageReplacesTheBuiltInShape)
{
    TempFolder folder;
    std::string create = ControllerCreate();
    const std::string square = Do(Call("part_type_shape", {Global("t"), Int(2)}));
    create.replace(create.find(square), square.size(), Do(Call("part_type_shape", {Global("t"), Int(1)})));
    const std::string green = Do(Call("part_type_colour1", {Global("t"), Int(0x00FF00)}));
    create.erase(create.find(green), green.size());
    WriteGame(folder.File("game.win"), create, kRoomSystem, nullptr, [](datafile::DataFile& f) { AddBlueShapeImage(f, "my_pt_shape_disk"); });
    const ProgramRun run = RunParticleGame(folder, false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectShot(folder, run, kBlue);
}

TEST(ParticlesProgram, AParticleSpawningItsOwnTypeEndsTheRun)
{
    TempFolder folder;
    std::string create = ControllerCreate();
    create.insert(create.size() - std::string("exit.i\n").size(), Do(Call("part_type_step", {Global("t"), Int(1), Global("t")})));
    WriteGame(folder.File("game.win"), create);
    const ProgramRun run = RunParticleGame(folder, false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Error: a particle cannot spawn another of the same type"), std::string::npos) << run.output;
}

// The PSEM chunk's data: a skipped word, the count, the record offsets.
size_t PsemData(const std::vector<uint8_t>& bytes) { return datafile::FindChunk(bytes, "PSEM").offset; }

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST(ParticlesProgram, DamagedParticleDataFailsTheLoad)
{
    struct Case {
        const char* what;
        int32_t placedId;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string report;
    };
    const Case cases[] = {
        {"an emitter record cut off by the end of the file", kRoomSystem,
         [](std::vector<uint8_t>& b) { PutU32(b, PsemData(b) + 8, uint32_t(b.size() - 100)); }, "PSEM 0: the emitter record lies outside the data file"},
        {"a count beyond the chunk", kRoomSystem, [](std::vector<uint8_t>& b) { PutU32(b, PsemData(b) + 4, 100000); },
         "PSEM: 100000 records do not fit the chunk of 248 bytes"},
        {"a room element with an engine id", 7, nullptr, "Room 0: the particle system element particles takes the engine's system id 7"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), ControllerCreate(), c.placedId, c.damage);
        const ProgramRun run = RunParticleGame(folder, true);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find("Error on load\n" + c.report + "\n"), std::string::npos) << c.what << "\n" << run.output;
    }
}

Expr Count(const char* key) { return Call("variable_struct_get", {Call("debug_event", {Str("ResourceCounts"), Bool(true)}), Str(key)}); }

// The debug report counts the live systems, types and emitters; the
// existence tests read anything without an error.
TEST(ParticlesProgram, TheDebugReportCountsAndExistsReadsAnything)
{
    const std::string code = Store("ps", Call("part_system_create", {})) + Do(Call("part_emitter_create", {Global("ps")})) +
                             Do(Call("part_type_create", {})) + Store("gone", Call("part_system_create", {})) +
                             Do(Call("part_system_destroy", {Global("gone")})) +
                             ThrowValues({Count("partSystemCount"), Count("partSystemMaxIndex"), Count("partSystemArrayAllocatedSize"),
                                          Count("partTypeCount"), Count("partEmitterCount"), Call("part_system_exists", {Global("gone")}),
                                          Call("part_system_exists", {Str("a system")}), Call("part_system_exists", {Undefined()})});
    EXPECT_EQ(MessageOf(RunThrowing(code)), "Unable to find a handler for exception { ps : ref particle_system_instance 0, gone : ref "
                                            "particle_system_instance 1, results : [ 1,0,2,1,1,0,0,0 ] }\n");
}

// The placed system ends with its room, after the room's last events: the
// room-end and the game-end events of the controller both still see it.
TEST(ParticlesProgram, ARoomsSystemsEndAfterItsRoomEndAndGameEndEvents)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    const auto exists = [](const char* label) {
        return Show(Call("string_concat", {Str(label), Call("part_system_exists", {Int(kRoomSystem)})})) + "exit.i\n";
    };
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    AddEventObjects(file, {{controller,
                            {{0, 0, Store("n", Int(0)) + "exit.i\n"},
                             {3, 0, ShotsThenEndStep({}, 2)},
                             {7, 5, exists("at room end ")},
                             {7, 3, exists("at game end ")}}}});
    AddRoomAndSystem(file, kRoomSystem);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunParticleGame(folder, false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"at "}), (std::vector<std::string>{"at room end 1", "at game end 1"})) << run.output;
}

} // namespace programs_particles
