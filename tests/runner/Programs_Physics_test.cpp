// Physics end to end: `quarnel` runs rooms with a physics world. A ball
// with a circle shape from the game data falls onto a floor box; its step
// prints its y, and both collision events print the frame and the contact's
// point count. A world built on Box2D here, alike, gives the expected lines.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"

namespace programs_physics {

constexpr float kScale = 0.1f;
constexpr int kFrames = 150;
constexpr int kBallX = 24, kBallY = 20, kFloorY = 100;

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
Expr Thousandths(const Expr& e) { return Call("floor", {{e.code + "push.i 1000\nmul.i.v\n"}}); }
Expr Steps() { return Global("steps"); }

// Counts frames in the global steps and ends the game at `end`.
std::string ControllerEndStep(int end, const std::string& atEnd = "")
{
    return Store("steps", {Steps().code + "push.i 1\nadd.i.v\n"}) + Steps().code + "push.i " + std::to_string(end) +
           "\nset.i.v {cmp=eq}\nbf done\n" + atEnd + Do(Call("game_end", {})) + "done: exit.i\n";
}

datafile::ObjectPhysics CirclePhysics()
{
    datafile::ObjectPhysics physics;
    physics.usesPhysics = true;
    physics.shape = 0;
    physics.vertices = {{8, 8}, {8, 0}}; // centre, then the radius
    return physics;
}

datafile::ObjectPhysics FloorPhysics()
{
    datafile::ObjectPhysics physics;
    physics.usesPhysics = true;
    physics.shape = 1;
    physics.density = 0; // static
    physics.vertices = {{0, 0}, {64, 0}, {64, 16}, {0, 16}};
    return physics;
}

void AddPhysicsRoom(datafile::DataFile& file, const std::vector<datafile::RoomInstance>& instances)
{
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 128;
    room.physics = {true, 0, 10, kScale};
    room.instances = instances;
    datafile::Rooms_AddChunk(file, {room});
}

void AddGame(datafile::DataFile& file)
{
    datafile::GeneralChunk general;
    general.windowWidth = 64;
    general.windowHeight = 128;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::SpriteRecord sprite;
    sprite.name = "spr_box";
    AddSquareSprite(file, sprite, 16, 0xFF0000FFu);
}

// Objects: 0 ball, 1 floor (instance 100002), 2 controller, whose Create
// runs `atStart` first.
void WriteFallingBall(const std::string& path, const std::string& atStart = "")
{
    datafile::DataFile file;
    AddGame(file);
    const std::vector<std::string> codes = {
        Print("y", {Steps(), Thousandths(Self("y"))}) + "exit.i\n",
        Print("ball", {Steps(), Self("phy_collision_points")}) + "exit.i\n",
        Print("floor", {Steps(), Self("phy_collision_points")}) + "exit.i\n",
        atStart + Store("steps", Int(0)) + "exit.i\n",
        ControllerEndStep(kFrames),
    };
    WriteAssembledCode(file, codes,
                       {{"qnl_Object_ball_Step_0", 0, 0, 0, 0},
                        {"qnl_Object_ball_Collision_floor", 1, 0, 0, 0},
                        {"qnl_Object_floor_Collision_ball", 2, 0, 0, 0},
                        {"qnl_Object_ctl_Create_0", 3, 0, 0, 0},
                        {"qnl_Object_ctl_Step_2", 4, 0, 0, 0}},
                       1);
    datafile::ObjectRecord ball, floor, controller;
    ball.name = "ball";
    ball.sprite = 0;
    ball.physics = CirclePhysics();
    ball.events = {{3, 0, 0}, {4, 1, 1}};
    floor.name = "floor";
    floor.sprite = 0;
    floor.physics = FloorPhysics();
    floor.events = {{4, 0, 2}};
    controller.name = "ctl";
    controller.events = {{0, 0, 3}, {3, 2, 4}};
    datafile::Objects_AddChunk(file, {ball, floor, controller}, 17);
    AddPhysicsRoom(file, {PlacedInstance(0, 100001, kBallX, kBallY), PlacedInstance(1, 100002, 0, kFloorY), PlacedInstance(2, 100003, 0)});
    file.WriteTo(path);
}

// The contacts of one step, summed per fixture pair as the engine keeps
// them: the pair as first reported, and the points of every solve.
class PairPoints : public b2ContactListener {
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override
    {
        if (first == nullptr) first = contact->GetFixtureA();
        if (manifolds < 8) points += contact->GetManifold()->pointCount;
        ++manifolds;
    }
    b2Fixture* first = nullptr;
    int points = 0;
    int manifolds = 0;
};

std::string Line(const std::string& label, int frame, double value)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s %d %.0f", label.c_str(), frame, value);
    return text;
}

// The same two bodies on Box2D, made as the engine makes them from the
// object data: the ball's body on the circle's centre, the instance 8
// pixels up and left of it.
std::vector<std::string> ReferenceLines()
{
    b2World world({0, 10});
    b2BodyDef ballDef;
    ballDef.type = b2_dynamicBody;
    ballDef.angle = -0.0f;
    ballDef.position.Set((float(kBallX) + 8.0f) * kScale, (float(kBallY) + 8.0f) * kScale);
    ballDef.linearDamping = 0.1f;
    ballDef.angularDamping = 0.1f;
    b2Body* ball = world.CreateBody(&ballDef);
    b2CircleShape circle;
    circle.m_radius = kScale * 8.0f * 1.0f;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 0.5f;
    fixture.friction = 0.2f;
    fixture.restitution = 0.1f;
    b2Fixture* ballFixture = ball->CreateFixture(&fixture);
    b2BodyDef floorDef;
    floorDef.angle = -0.0f;
    floorDef.position.Set(0, float(kFloorY) * kScale);
    b2Body* floor = world.CreateBody(&floorDef);
    const b2Vec2 corners[4] = {{0, 0}, {kScale * 64.0f, 0}, {kScale * 64.0f, kScale * 16.0f}, {0, kScale * 16.0f}};
    b2PolygonShape box;
    box.Set(corners, 4);
    fixture.shape = &box;
    fixture.density = 0;
    floor->CreateFixture(&fixture);

    std::vector<std::string> lines;
    for (int frame = 0; frame < kFrames; ++frame) {
        const float a = ball->GetAngle();
        const float offsetY = -8.0f * std::sin(a) + -8.0f * std::cos(a);
        lines.push_back(Line("y", frame, std::floor(double(ball->GetPosition().y / kScale + offsetY) * 1000)));
        PairPoints pair;
        world.SetContactListener(&pair);
        world.Step(1.0f / 60.0f, 10, 10);
        world.ClearForces();
        if (pair.first == nullptr) continue;
        const bool ballFirst = pair.first == ballFixture;
        lines.push_back(Line(ballFirst ? "ball" : "floor", frame, pair.points));
        lines.push_back(Line(ballFirst ? "floor" : "ball", frame, pair.points));
    }
    return lines;
}

// A destroyed instance's body leaves the world with it, not when a
// collection frees the instance: with collections off the ball falls
// through where the floor was.
TEST(PhysicsProgram, ADestroyedInstancesBodyLeavesTheWorldAtOnce)
{
    TempFolder folder;
    WriteFallingBall(folder.File("game.win"), Do(Call("gc_enable", {Bool(false)})) + Do(Call("instance_destroy", {Int(100002)})));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> ys = LinesStartingWith(run.output, {"y "});
    ASSERT_FALSE(ys.empty()) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"ball ", "floor "}), std::vector<std::string>{}) << run.output;
    // "y FRAME THOUSANDTHS": the last y lies below the floor's bottom.
    EXPECT_GT(std::stoll(ys.back().substr(ys.back().rfind(' ') + 1)), (kFloorY + 16) * 1000LL) << ys.back();
}

TEST(PhysicsProgram, ABallFallsOntoAFloorAsBox2DHasItWithOneEventPerInstancePerTouchingStep)
{
    TempFolder folder;
    WriteFallingBall(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> expected = ReferenceLines();
    EXPECT_EQ(LinesStartingWith(run.output, {"y ", "ball ", "floor "}), expected) << run.output;
    // The run holds each phase: a fall, contacts, and rest (asleep, so no
    // more events).
    EXPECT_EQ(expected.front(), "y 0 20000");
    EXPECT_GT(expected.size(), size_t(kFrames + 20));
    EXPECT_EQ(expected.back().rfind("y ", 0), 0u);
}

// Objects: 0 ground (no physics data), 1 controller. The controller's
// create gives the ground a 64 x 16 box from script and casts a ray down
// through it; its draw draws the world's shapes.
void WriteScriptedFixtures(const std::string& path)
{
    datafile::DataFile file;
    AddGame(file);
    const Expr fixture = Global("f");
    const Expr hit = Call("array_get", {Global("hits"), Int(0)});
    const std::vector<std::string> codes = {
        Store("n", Int(0)) + Store("f", Call("physics_fixture_create", {})) +
            Do(Call("physics_fixture_set_box_shape", {fixture, Int(32), Int(8)})) +
            Print("bind", {Call("physics_fixture_bind", {fixture, Int(0)})}) +
            Store("hits", Call("physics_raycast", {Int(32), Int(0), Int(32), Int(200), Int(0)})) +
            Print("ray", {Call("round", {{Call("variable_struct_get", {hit, Str("fraction")}).code + "push.i 1000\nmul.i.v\n"}}),
                          Call("variable_struct_get", {hit, Str("instance")}), Call("variable_struct_get", {hit, Str("normalY")})}) +
            // Two white particles of category 7; their five fields go to a
            // grow buffer from its position 0, which stays where it was.
            Do(Call("physics_particle_create", {Int(0), Int(40), Int(20), Int(0), Int(0), Int(0xFFFFFF), Int(1), Int(7)})) +
            Do(Call("physics_particle_create", {Int(0), Int(30), Int(60), Int(0), Int(0), Int(0xFFFFFF), Int(1), Int(7)})) +
            Store("b", Call("buffer_create", {Int(1), Int(1), Int(1)})) + Do(Call("physics_particle_get_data", {Global("b"), Int(0x1F)})) +
            Print("data", {Call("buffer_tell", {Global("b")}), Call("buffer_peek", {Global("b"), Int(4), Int(8)}),
                           Call("buffer_peek", {Global("b"), Int(28 + 8), Int(8)}), Call("buffer_peek", {Global("b"), Int(52), Int(6)}),
                           Call("physics_particle_count", {})}) +
            "exit.i\n",
        Do(Call("physics_world_draw_debug", {Int(1)})) + Do(Call("physics_particle_draw", {Int(0), Int(0), Int(0), Int(0)})) + "exit.i\n",
        ShotThenEndStep(2, 3),
    };
    WriteAssembledCode(file, codes,
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Draw_0", 1, 0, 0, 0}, {"qnl_Object_ctl_Step_2", 2, 0, 0, 0}},
                       1);
    datafile::ObjectRecord ground, controller;
    ground.name = "ground";
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {8, 0, 1}, {3, 2, 2}};
    datafile::Objects_AddChunk(file, {ground, controller}, 17);
    AddPhysicsRoom(file, {PlacedInstance(0, 100001, 0, kFloorY), PlacedInstance(1, 100002, 0)});
    file.WriteTo(path);
}

TEST(PhysicsProgram, ScriptsBindFixturesCastRaysAndDrawTheWorldInBox2DsColours)
{
    TempFolder folder;
    WriteScriptedFixtures(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The box's top is 8 pixels above the ground's origin, at 92 of the
    // ray's 200; the normal points up, against the ray.
    // Each particle record is 28 bytes: flags, x, y, vx, vy, colour, category.
    EXPECT_EQ(LinesStartingWith(run.output, {"bind ", "ray ", "data "}),
              (std::vector<std::string>{"bind 0", "ray 460 100001 -1", "data 0 40 60 7 2"}))
        << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &shot)) << run.output;
    // A static body is Box2D's (0.5, 0.9, 0.5): 128, 230, 128 here.
    // The box covers x -32 to 32 and y 92 to 108; the particles' 16 x 16
    // sprites hang from (40, 20) and (30, 60), a frame's fall lower; edges
    // are left out.
    const auto inParticle = [](int x, int y, int px, int py) { return x >= px - 1 && x <= px + 17 && y >= py - 1 && y <= py + 17; };
    int inside = 0, outside = 0, sprites = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool particle = inParticle(x, y, 40, 20) || inParticle(x, y, 30, 60);
            if (x < 31 && y > 92 && y < 107) inside += shot.At(x, y) == 0xFF80E680u ? 0 : 1;
            if ((x > 33 || y < 91 || y > 109) && !particle) outside += shot.At(x, y) == 0xFF000000u ? 0 : 1;
            if ((x > 41 && x < 55 && y > 21 && y < 35) || (x > 31 && x < 45 && y > 61 && y < 75)) sprites += shot.At(x, y) == 0xFF0000FFu ? 0 : 1;
        }
    EXPECT_EQ(inside, 0) << "pixels of the box not in the static colour";
    EXPECT_EQ(outside, 0) << "pixels drawn beside the box and the particles";
    EXPECT_EQ(sprites, 0) << "pixels of the particles not their sprite's";
}

// 33 objects that each collide with their own kind need 33 categories.
void WriteTooManyCategories(const std::string& path)
{
    datafile::DataFile file;
    AddGame(file);
    std::string create = Store("f", Call("physics_fixture_create", {})) + Do(Call("physics_fixture_set_circle_shape", {Global("f"), Int(4)}));
    for (int object = 0; object < 33; ++object) create += Do(Call("physics_fixture_bind", {Global("f"), Int(object)}));
    WriteAssembledCode(file, {create + "exit.i\n"}, {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}}, 1);
    std::vector<datafile::ObjectRecord> objects;
    std::vector<datafile::RoomInstance> instances;
    for (int object = 0; object < 33; ++object) {
        datafile::ObjectRecord record;
        record.name = "obj_" + std::to_string(object);
        record.events = {{4, object, -1}};
        objects.push_back(record);
        instances.push_back(PlacedInstance(object, 100001 + object, 0));
    }
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}};
    objects.push_back(controller);
    instances.push_back(PlacedInstance(33, 100100, 0));
    datafile::Objects_AddChunk(file, std::vector<std::optional<datafile::ObjectRecord>>(objects.begin(), objects.end()), 17);
    AddPhysicsRoom(file, instances);
    file.WriteTo(path);
}

TEST(PhysicsProgram, TheThirtyThirdCategoryEndsTheGameWithItsMessage)
{
    TempFolder folder;
    WriteTooManyCategories(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Unable to assign a collision category for object obj_32.\\nConsider using parenting to reduce collision "
                              "overheads where possible."),
              std::string::npos)
        << run.output;
}

// One controller whose create runs the code; the room has a world or not.
void WriteOneCall(const std::string& path, const std::string& create, bool world)
{
    datafile::DataFile file;
    AddGame(file);
    WriteAssembledCode(file, {create + "exit.i\n"}, {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 128;
    room.physics = {world, 0, 10, kScale};
    room.instances = {PlacedInstance(0, 100001, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

TEST(PhysicsProgram, BuiltInsRaiseTheirOwnMessages)
{
    const Expr self = Int(-1);
    const struct {
        std::string create;
        bool world;
        std::string message;
    } cases[] = {
        {Do(Call("physics_raycast", {Int(0), Int(0), Int(10), Int(10)})), true, "physics_raycast() :: must have at least 5 parameters"},
        {Do(Call("physics_particle_set_density", {Int(1)})), false,
         "physics_particle_set_radius() The current room does not have a physics world representation"},
        {Do(Call("physics_joint_wheel_create", {self, self, Int(0), Int(0), Int(0), Int(1), Bool(false), Int(0), Int(0), Int(0), Int(0), Bool(false)})),
         true, "physics_joint_pulley_create: An instance does not have an associated physics representation"},
        {Do(Call("physics_joint_weld_create", {self, self, Int(0), Int(0), Int(0), Int(0), Int(0), Bool(false)})), true,
         "physics_joint_pulley_create: An instance does not have an associated physics representation"},
        {Do(Call("physics_joint_friction_create", {self, self, Int(0), Int(0), Int(0), Int(0), Bool(false)})), true,
         "physics_joint_pulley_create: An instance does not have an associated physics representation"},
        {Do(Call("physics_fixture_bind", {Int(12345), self})), true, "The physics fixture does not exist"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteOneCall(folder.File("game.win"), c.create, c.world);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
        EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.output;
        EXPECT_NE(run.output.find("\"message\":\"" + c.message + "\""), std::string::npos) << run.output;
    }
}

TEST(PhysicsProgram, AFrictionBelowZeroIsStoredAsZero)
{
    TempFolder folder;
    const Expr fixture = Global("f");
    const std::string create = Store("f", Call("physics_fixture_create", {})) + Do(Call("physics_fixture_set_circle_shape", {fixture, Int(4)})) +
                               Do(Call("physics_fixture_set_friction", {fixture, Real(-0.5)})) +
                               Print("bound", {Call("physics_fixture_bind", {fixture, Int(-1)})}) +
                               Print("friction", {Call("physics_get_friction", {Int(0)})}) + Do(Call("physics_set_friction", {Int(0), Real(-2)})) +
                               Print("friction", {Call("physics_get_friction", {Int(0)})}) + Do(Call("game_end", {}));
    WriteOneCall(folder.File("game.win"), create, true);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"bound ", "friction "}), (std::vector<std::string>{"bound 0", "friction 0", "friction 0"}))
        << run.output;
}

// A falling box changes its object at step 5 (instance_change without
// events): into another physics object it gets that object's body and
// falls on; into a plain object it loses its body and stays put.
TEST(PhysicsProgram, AnInstanceChangedIntoAPhysicsObjectGetsItsBody)
{
    const struct {
        const char* what;
        int target;
        bool falls;
    } cases[] = {
        {"into a physics object", 1, true},
        {"into an object without physics", 2, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        datafile::DataFile file;
        datafile::GeneralChunk general;
        general.windowWidth = 64;
        general.windowHeight = 128;
        general.roomOrder = {0};
        datafile::OptionChunk options;
        options.flags = 1ull << 34; // instance_change allowed
        AddMinimalGame(file, general, options);
        datafile::SpriteRecord sprite;
        sprite.name = "spr_box";
        AddSquareSprite(file, sprite, 16, 0xFF0000FFu);
        const Expr y = Thousandths(Call("variable_instance_get", {Int(100001), Str("y")}));
        const std::string change = Steps().code + "push.i 5\nset.i.v {cmp=eq}\nbf done\n" +
                                   Do(Call("instance_change", {Int(c.target), Bool(false)})) + "done: exit.i\n";
        const std::string shows = Steps().code + "push.i 5\nset.i.v {cmp=eq}\nbf later\n" + Print("changed", {y}) + "later: " +
                                  Steps().code + "push.i 30\nset.i.v {cmp=eq}\nbf last\n" + Print("then", {y}) + "last: ";
        datafile::ObjectRecord box, heavy, plain, controller;
        box.name = "box";
        box.sprite = 0;
        box.physics = FloorPhysics();
        box.physics.density = 1;
        heavy = box;
        heavy.name = "heavy";
        plain.name = "plain";
        plain.sprite = 0;
        controller.name = "ctl";
        AddEventObjects(file, {{box, {{3, 0, change}}},
                               {heavy, {}},
                               {plain, {}},
                               {controller, {{0, 0, Store("steps", Int(0)) + "exit.i\n"}, {3, 2, shows + ControllerEndStep(31)}}}});
        AddPhysicsRoom(file, {PlacedInstance(0, 100001, kBallX, kBallY), PlacedInstance(3, 100002, 0)});
        file.WriteTo(folder.File("game.win"));
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> lines = LinesStartingWith(run.output, {"changed ", "then "});
        ASSERT_EQ(lines.size(), 2u) << c.what << "\n" << run.output;
        const double atChange = std::stod(lines[0].substr(8)), later = std::stod(lines[1].substr(5));
        EXPECT_EQ(later > atChange + 1000, c.falls) << c.what << "\n" << run.output;
        if (!c.falls) {
            EXPECT_EQ(later, atChange) << c.what << "\n" << run.output;
        }
    }
}

} // namespace programs_physics
