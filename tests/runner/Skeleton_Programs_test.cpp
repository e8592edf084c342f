// Skeleton sprites end to end in `quarnel`: a version-3 skeleton sprite of
// the data file (a red body, a green arm that an animation turns a quarter
// with an event key, a bounding box) shown by an object whose image_index
// the step sets. The screens of two frames are compared with images worked
// out by hand; the event, the collision answers inside, outside and on the
// box's edge, and the lines of a sprite_add of a .json pair are printed.
// A record whose JSON length runs past the chunk prints the failure lines.
// Pairs loaded asynchronously end in the sprite-loaded event and draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/SkeletonPage.h"

namespace skeleton_programs {

constexpr int kSide = 64;
constexpr uint32_t kWallColour = 0xFFFF0000u;

// y up: the body spans -8..8 on both axes, the arm 8..16 along its bone
// and -2..2 across it; the animation holds 0 degrees until 1 s, then 90.
const char kSkeleton[] = R"({
  "bones": [ {"name": "root"}, {"name": "arm", "parent": "root"} ],
  "slots": [ {"name": "body", "bone": "root", "attachment": "red"},
             {"name": "arm", "bone": "arm", "attachment": "green"},
             {"name": "hit", "bone": "root", "attachment": "box"} ],
  "skins": [ {"name": "default", "attachments": {
      "body": {"red": {"width": 16, "height": 16}},
      "arm": {"green": {"x": 12, "width": 8, "height": 4}},
      "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8, -8, 8, -8, 8, 8, -8, 8]}} } } ],
  "events": {"ping": {"int": 7, "float": 0.5, "string": "hello"}},
  "animations": {
    "turn": { "bones": {"arm": {"rotate": [ {"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 90}, {"time": 3, "angle": 90} ]}},
              "events": [ {"time": 0.5, "name": "ping"} ] }
  }
})";

const char kHeroAtlas[] =
    "hero.png\n"
    "size: 2, 2\n"
    "dot\n"
    "  xy: 1, 0\n"
    "  size: 1, 1\n";
const char kHeroJson[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "dot"}],
  "skins": [{"name": "default", "attachments": {"s": {"dot": {}}}}]})";

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
Expr Key(const std::string& key) { return Call("ds_map_find_value", {Self("event_data"), Str(key)}); }
Expr Hit(const Expr& instance) { return Call("instance_exists", {instance}); }
Expr PointAt(int x, int y) { return Hit(Call("collision_point", {Int(x), Int(y), Int(0), Bool(true), Bool(false)})); }
Expr MeetingAt(int x, int y) { return Call("place_meeting", {Int(x), Int(y), Int(1)}); }

std::string When(int frame, const std::string& code)
{
    const std::string skip = "not" + std::to_string(frame);
    return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
}

class SkeletonPrograms : public testing::Test {
protected:
    // Sprite 0 the skeleton (its page: red and green halves), sprite 1 a
    // 4 x 4 precise block; object 0 shows the skeleton at (32, 32), object
    // 1 an invisible wall of the block at (44, 30).
    // `afterAdd` runs in the create event once the skeleton file is added.
    void WriteGame(const datafile::SkeletonPayload& skeleton, const std::string& afterAdd = "")
    {
        datafile::DataFile file;
        AddOneRoomGame(file, kSide, kSide);
        const std::vector<datafile::Label> entries = AddSkeletonPage(file, kWallColour);
        const datafile::SpriteRecord skel = SkeletonSpriteRecord(skeleton, 10, 0);
        datafile::SpriteRecord wall;
        wall.name = "spr_wall";
        wall.width = wall.height = 4;
        wall.bboxRight = wall.bboxBottom = 3;
        wall.frames = {1};
        datafile::Sprites_AddChunk(file, {skel, wall}, entries);

        const std::string create = Store("n", Int(0)) + Store("updates", Int(0)) + SetSelf("image_speed", Int(0)) +
                                   Store("hero", Call("sprite_add", {Str("hero.json"), Int(0), Int(0), Int(0), Int(0), Int(0)})) +
                                   Print("hero", {Call("sprite_exists", {Global("hero")})}) + afterAdd + "exit.i\n";
        const std::string collisions = Print("point", {PointAt(32, 32), PointAt(24, 32), PointAt(40, 32), PointAt(45, 32)}) +
                                       Print("meeting", {MeetingAt(32, 32), MeetingAt(40, 32), MeetingAt(36, 32)});
        const std::string stepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" +
                                     When(2, Do(Call("screen_save", {Str("a.png")})) + SetSelf("image_index", Int(12))) +
                                     When(3, Do(Call("screen_save", {Str("b.png")})) + Print("index", {Self("image_index"), Self("image_number"), Global("updates")}) + collisions + Do(Call("game_end", {}))) + "exit.i\n";
        const std::string event = Print("event", {Key("name"), Key("track"), Key("integer"), Key("float"), Key("string")}) + "exit.i\n";
        const std::string update = "push.g.v $updates$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $updates$ {imm=-5 noindex}\nexit.i\n";
        // The room has no background: the draw begin clears the frame.
        const std::string clear = Do(Call("draw_clear", {Int(0)})) + "exit.i\n";
        WriteAssembledCode(file, {create, stepCode, event, update, clear},
                           {{"qnl_Object_obj_Create_0", 0, 0, 0, 0},
                            {"qnl_Object_obj_Step_0", 1, 0, 0, 0},
                            {"qnl_Object_obj_Other_59", 2, 0, 0, 0},
                            {"qnl_Object_obj_Other_58", 3, 0, 0, 0},
                            {"qnl_Object_obj_Draw_72", 4, 0, 0, 0}},
                           1);
        datafile::ObjectRecord obj;
        obj.name = "obj";
        obj.sprite = 0;
        obj.events = {{0, 0, 0}, {3, 0, 1}, {7, 59, 2}, {7, 58, 3}, {8, 72, 4}};
        datafile::ObjectRecord wallObject;
        wallObject.name = "obj_wall";
        wallObject.sprite = 1;
        wallObject.visible = false;
        datafile::Objects_AddChunk(file, {obj, wallObject}, 17);
        datafile::RoomRecord room;
        room.width = room.height = kSide;
        room.instances = {PlacedInstance(0, 100001, 32, 32), PlacedInstance(1, 100002, 44, 30)};
        datafile::Rooms_AddChunk(file, {room});
        file.WriteTo(folder.File("game.win"));
    }
    ProgramRun Run() { return RunSkeletonGame(folder); }
    static datafile::SkeletonPayload Payload() { return SkeletonOnPage(kSkeleton); }
    TempFolder folder;
};

// The colour a pixel must have, or 0 where a shape's edge runs beside it.
uint32_t Expected(int x, int y, bool turned)
{
    auto within = [&](int left, int top, int right, int bottom) -> int {
        if (x > left && x < right - 1 && y > top && y < bottom - 1) return 1;
        return x >= left - 1 && x <= right && y >= top - 1 && y <= bottom ? -1 : 0;
    };
    const int body = within(24, 24, 40, 40);
    const int arm = turned ? within(30, 16, 34, 24) : within(40, 30, 48, 34);
    if (body < 0 || arm < 0) return 0;
    if (body > 0) return kRed;
    if (arm > 0) return kGreen;
    return kBlack;
}

TEST_F(SkeletonPrograms, PosesFromImageIndexFireTheEventOnceAndAnswerCollisionsFromTheBox)
{
    // The pair and its page come from the save area.
    std::filesystem::create_directories(folder.File("save/TestGame"));
    const std::vector<uint8_t> png = EncodeFlatPng(2, 2, kGreen);
    folder.Write("save/TestGame/hero.atlas", kHeroAtlas);
    folder.Write("save/TestGame/hero.json", kHeroJson);
    folder.Write("save/TestGame/hero.png", std::string(png.begin(), png.end()));
    WriteGame(Payload());
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"First region name: dot, x: 1, y: 0", "First page name: hero.png, size: 2, 2", "Default skin name: default",
                                          "hero 1"}))
        << run.output;
    // The key at 0.5 s lies between image_index 0 and 12 (1.2 s at 10 frames a second).
    EXPECT_EQ(LinesStartingWith(run.output, {"event"}), std::vector<std::string>({"event ping 0 7 0.50 hello"})) << run.output;
    // The animation update event ran at each of the two draws; image_number
    // is the animation's 3 s at 10 frames a second.
    EXPECT_EQ(LinesStartingWith(run.output, {"index"}), std::vector<std::string>({"index 12 30 2"})) << run.output;
    // On the box's left and right edges a point is not inside; the wall at
    // 44 is met when the body's box reaches over it, not when it touches it.
    EXPECT_EQ(LinesStartingWith(run.output, {"point", "meeting"}), std::vector<std::string>({"point 1 0 0 0", "meeting 0 1 0"})) << run.output;
    for (const auto& [name, turned] : std::vector<std::pair<std::string, bool>>{{"a.png", false}, {"b.png", true}}) {
        Image shot;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/" + name), &shot)) << name;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const uint32_t want = Expected(x, y, turned);
                if (want != 0) {
                    ASSERT_EQ(shot.At(x, y), want) << name << " at " << x << "," << y << "\n" << run.output;
                }
            }
        }
    }
}

// A skeleton added from its file collides by its box: an instance that
// wears it as its mask takes the sprite's box, one pixel wider and higher
// than the pose's (the box's right and bottom are inclusive). The hero's
// one region spans -0.5..0.5 about the root.
TEST_F(SkeletonPrograms, ASkeletonFromAFileCollidesByItsFullImageBox)
{
    std::filesystem::create_directories(folder.File("save/TestGame"));
    const std::vector<uint8_t> png = EncodeFlatPng(2, 2, kGreen);
    folder.Write("save/TestGame/hero.atlas", kHeroAtlas);
    folder.Write("save/TestGame/hero.json", kHeroJson);
    folder.Write("save/TestGame/hero.png", std::string(png.begin(), png.end()));
    const Expr hero = Global("hero");
    WriteGame(Payload(), SetSelf("mask_index", hero) +
                             Print("mask", {Call("sprite_get_bbox_mode", {hero}), Call("sprite_get_bbox_left", {hero}), Call("sprite_get_bbox_top", {hero}),
                                            Call("sprite_get_bbox_right", {hero}), Call("sprite_get_bbox_bottom", {hero}), Self("bbox_left"),
                                            Self("bbox_top"), Self("bbox_right"), Self("bbox_bottom")}));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> lines = LinesStartingWith(run.output, {"mask "});
    ASSERT_EQ(lines.size(), 1u) << run.output;
    std::istringstream in(lines[0].substr(5));
    int mode = 0;
    double box[4] = {}, instance[4] = {};
    in >> mode >> box[0] >> box[1] >> box[2] >> box[3] >> instance[0] >> instance[1] >> instance[2] >> instance[3];
    ASSERT_FALSE(in.fail()) << lines[0];
    EXPECT_EQ(mode, 1);
    // The pose's box keeps whole edges, cut toward zero.
    for (double edge : box) EXPECT_EQ(edge, std::trunc(edge)) << lines[0];
    // The instance stands at (32, 32); the sprite's origin is (0, 0).
    EXPECT_EQ(instance[0], 32 + box[0]) << lines[0];
    EXPECT_EQ(instance[1], 32 + box[1]) << lines[0];
    EXPECT_EQ(instance[2], 32 + box[2] + 1) << lines[0];
    EXPECT_EQ(instance[3], 32 + box[3] + 1) << lines[0];
}

TEST_F(SkeletonPrograms, AJsonLengthPastTheChunkPrintsTheFailureAndUnscramblesNothing)
{
    datafile::SkeletonPayload p = Payload();
    p.jsonLength = 0x7FFFFFF0u;
    WriteGame(p);
    const ProgramRun run = Run();
    EXPECT_NE(run.output.find("Spine Error Detected: spr_skel - the skeleton payload lies outside its chunk"), std::string::npos) << run.output;
    // The start-up then ends with one error that counts the failures.
    EXPECT_NE(run.output.find("Spine Errors Detected: 1 errors found - last error:\nSpine Error Detected: spr_skel"), std::string::npos)
        << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"event"}), std::vector<std::string>()) << run.output;
}

// A skeleton whose atlas breaks after its page was made, or whose skeleton
// text breaks, fails with the reader's message and keeps nothing it made:
// the sanitized suite's leak check fails the run for any page record or
// texture left behind.
TEST_F(SkeletonPrograms, ATextThatFailsToLoadReportsTheReadersMessageAndReleasesItsPages)
{
    struct Row {
        const char* name;
        std::string atlas;      // of the data file's sprite
        std::string json;       // of the data file's sprite
        std::string heroAtlas;  // of sprite_add's pair
        std::vector<std::string> lines;
    };
    const std::string broken = "wrong: 1\n";
    const Row rows[] = {
        {"the data file's atlas", kSkeletonPageAtlas + broken, kSkeleton, kHeroAtlas,
         {"Spine Error Detected: spr_skel - atlas line 9: not a page key"}},
        {"the data file's skeleton text", kSkeletonPageAtlas, R"({"bones": [)", kHeroAtlas,
         {"Spine Error Detected: spr_skel - JSON: unexpected end of data"}},
        {"sprite_add's atlas", kSkeletonPageAtlas, kSkeleton, kHeroAtlas + broken,
         {"Error: atlas line 6: not a page key", "hero 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::create_directories(folder.File("save/TestGame"));
        const std::vector<uint8_t> png = EncodeFlatPng(2, 2, kGreen);
        folder.Write("save/TestGame/hero.atlas", row.heroAtlas);
        folder.Write("save/TestGame/hero.json", kHeroJson);
        folder.Write("save/TestGame/hero.png", std::string(png.begin(), png.end()));
        datafile::SkeletonPayload payload = Payload();
        payload.atlas = row.atlas;
        payload.json = row.json;
        WriteGame(payload);
        const ProgramRun run = Run();
        EXPECT_TRUE(LinesInOrder(run.output, row.lines)) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

// An 8 x 8 square on one bone, its page one flat 8 x 8 image.
const char kSquareAtlas[] =
    "square.png\n"
    "size: 8, 8\n"
    "all\n"
    "  xy: 0, 0\n"
    "  size: 8, 8\n";
const char kSquareJson[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "all"}],
  "skins": [{"name": "default", "attachments": {"s": {"all": {"width": 8, "height": 8}}}}]})";

class SkeletonAsyncPrograms : public testing::Test {
protected:
    ProgramRun Run(const std::string& create, const std::string& draw, const std::string& loaded, const std::string& step)
    {
        datafile::DataFile file;
        AddOneRoomGame(file, kSide, kSide / 4);
        AddEventObjectRoom(file, {{0, 0, create + "exit.i\n"}, {8, 0, draw + "exit.i\n"}, {3, 0, step}, {7, 60, loaded + "exit.i\n"}}, kSide,
                           kSide / 4);
        file.WriteTo(folder.File("game.win"));
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-jsonErrors"},
                          folder.File("errors.txt"));
    }
    void WriteSave(const std::string& name, const std::string& text) { folder.Write("save/TestGame/" + name, text); }
    TempFolder folder;
};

Expr Loaded(const char* key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }
Expr AddAsync(const std::string& file, bool prefetch) { return Call("sprite_add_ext", {Str(file), Int(0), Int(0), Int(0), Bool(prefetch)}); }

TEST_F(SkeletonAsyncPrograms, PairsLoadOnTheWorkersEndInTheLoadedEventAndDraw)
{
    std::filesystem::create_directories(folder.File("save/TestGame"));
    const std::vector<uint8_t> png = EncodeFlatPng(8, 8, kGreen);
    WriteSave("square.png", std::string(png.begin(), png.end()));
    for (const char* name : {"plain", "fetched", "bad"}) WriteSave(std::string(name) + ".atlas", kSquareAtlas);
    WriteSave("plain.json", kSquareJson);
    WriteSave("fetched.json", kSquareJson);
    // Its atlas is in neither area: the load must end, not wait for it.
    WriteSave("lost.json", kSquareJson);
    WriteSave("bad.json", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "x"}]})");
    // Indices 0 to 3 in the order of the calls; once the four events have
    // come, n counts from 0 and the screen is saved at 3.
    const std::string create = Store("n", Int(-1000000)) + Store("seen", Int(0)) + Store("plain", AddAsync("plain.json", false)) +
                               Store("fetched", AddAsync("fetched.json", true)) + Do(AddAsync("lost.json", false)) +
                               Do(AddAsync("bad.json", false));
    const std::string loaded = Print("loaded", {Loaded("filename"), Loaded("id"), Loaded("status")}) +
                               Store("seen", {Global("seen").code + "push.i 1\nadd.i.v\n"}) + Global("seen").code +
                               "push.i 4\nset.i.v {cmp=eq}\nbf notall\n" + Store("n", Int(0)) + "notall: ";
    const std::string draw = Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_sprite", {Global("plain"), Int(0), Int(16), Int(8)})) +
                             Do(Call("draw_sprite", {Global("fetched"), Int(0), Int(48), Int(8)}));
    const std::string sizes = When(4, Print("sizes", {Call("sprite_get_number", {Global("plain")}), Call("sprite_get_width", {Global("plain")}),
                                                      Call("sprite_get_height", {Global("fetched")})}));
    const ProgramRun run = Run(create, draw, loaded, sizes + ShotThenEndStep(3, 5));
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    std::vector<std::string> events = LinesStartingWith(run.output, {"loaded "});
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"loaded bad.json 3 -4", "loaded fetched.json 1 0", "loaded lost.json 2 -4", "loaded plain.json 0 0"}))
        << run.output;
    EXPECT_NE(run.output.find("Error: slot bone not found: x"), std::string::npos) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"sizes"}), std::vector<std::string>({"sizes 2147483647 8 8"})) << run.output;
    // Both squares (y up, centred on the bone) in the page's green; the one
    // drawn with prefetch from the pixels decoded on a worker.
    Image shot;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &shot)) << run.output;
    for (int y = 0; y < kSide / 4; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool inside = y >= 4 && y < 12 && ((x >= 12 && x < 20) || (x >= 44 && x < 52));
            ASSERT_EQ(shot.At(x, y), inside ? kGreen : kBlack) << x << "," << y << "\n" << run.output;
        }
    }
}

} // namespace skeleton_programs
