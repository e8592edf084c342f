// The skeleton kit on small hand-written skeletons: the atlas and JSON
// readers (and the errors that keep bad references out), posing with the
// y-down switch, tracks with events and mixing, bounds and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kits/skeleton/SkeletonKit.h"

namespace {

using namespace qnskel;

// Region names and page names both start at the margin; the blank line ends the first page, so the
// name after it is a page again. Region keys are indented, page keys are not. The second page
// leaves out pma to show its default.
const char kAtlas[] =
    "page.png\n"
    "size: 16, 8\n"
    "format: RGBA8888\n"
    "pma: true\n"
    "red\n"
    "  xy: 0, 0\n"
    "  size: 8, 8\n"
    "green\n"
    "  rotate: true\n"
    "  xy: 8, 0\n"
    "  size: 4, 8\n"
    "\n"
    "second.png\n"
    "size: 4, 4\n"
    "blue\n"
    "  xy: 0, 0\n"
    "  size: 4, 4\n";

// Root at (10, 0); "arm" 5 along the root's x, turned by the animation.
const char kSkeleton[] = R"({
  "bones": [ {"name": "root", "x": 10}, {"name": "arm", "parent": "root", "x": 5} ],
  "slots": [ {"name": "body", "bone": "root", "attachment": "red", "color": "ff000080"},
             {"name": "hand", "bone": "arm", "attachment": "box"} ],
  "skins": [ {"name": "default", "attachments": {
      "body": {"red": {"width": 4, "height": 2}},
      "hand": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-1, -1, 1, -1, 1, 1, -1, 1]}} } } ],
  "events": {"ping": {"int": 3, "string": "data text"}},
  "animations": {
    "turn": { "bones": {"arm": {"rotate": [ {"time": 0, "angle": 0}, {"time": 1, "angle": 90} ]}},
              "events": [ {"time": 0.5, "name": "ping"} ] },
    "still": { "bones": {"arm": {"rotate": [ {"time": 0, "angle": 0}, {"time": 2, "angle": 0} ]}} }
  }
})";

// The atlas is declared first, so the data read against it is destroyed before it.
struct Loaded {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

// Reads the JSON against the sample atlas. When the atlas fails, the JSON step is skipped and the
// error stays the atlas's, so a caller need only check data and print error.
Loaded Load(const std::string& json)
{
    Loaded l;
    // The size leaves out the literal's closing zero, which is not part of the text.
    l.atlas = Atlas::Read(kAtlas, sizeof kAtlas - 1, "", nullptr, &l.error);
    if (l.atlas != nullptr) l.data = ReadSkeletonJson(json.data(), json.size(), *l.atlas, &l.error);
    return l;
}

TEST(SkeletonKitAtlas, PagesAndRegionsInTextOrderWithTheirTextureRectangles)
{
    std::string error;
    // The directory is handed over separately; the page's name is still expected as the text has
    // it, without the prefix.
    auto atlas = Atlas::Read(kAtlas, sizeof kAtlas - 1, "dir/", nullptr, &error);
    ASSERT_NE(atlas, nullptr) << error;
    ASSERT_EQ(atlas->pages.size(), 2u);
    EXPECT_EQ(atlas->pages[0].name, "page.png");
    EXPECT_TRUE(atlas->pages[0].premultiplied);
    EXPECT_FALSE(atlas->pages[1].premultiplied);
    ASSERT_EQ(atlas->regions.size(), 3u);
    const AtlasRegion& green = atlas->regions[1];
    EXPECT_EQ(green.page, 0);
    // Rotated: its width and height swap on the page.
    EXPECT_FLOAT_EQ(green.u, 0.5f);
    // The region is 4 x 8 but lies turned, so it covers 8 x 4 on the 16 x 8 page: u runs from 8 /
    // 16 to (8 + 8) / 16 = 1 and v ends at 4 / 8.
    EXPECT_FLOAT_EQ(green.u2, 1.0f);
    EXPECT_FLOAT_EQ(green.v2, 0.5f);
    EXPECT_EQ(atlas->regions[2].page, 1);
    // The lookup gives the address of the element in the list, not a copy.
    EXPECT_EQ(atlas->FindRegion("blue"), &atlas->regions[2]);
}

TEST(SkeletonKitAtlas, TextsThatBreakTheGrammarAreRefusedWithTheLine)
{
    // Lines count from 1. Indentation decides how a line is read: "size" at the margin after a
    // region is taken for a page key, and an indented "xy" before there is a region is a region
    // key out of place.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  indented.png\n", "atlas line 1: a page name was expected"},
        {"p.png\nsize: 4\n", "atlas line 2: not a page key"},
        {"p.png\nr\n  xy: 1, two\n", "atlas line 3: not a region key"},
        {"p.png\nr\nsize: 4, 4\n", "atlas line 3: not a page key"},
        {"p.png\n  xy: 0, 0\n", "atlas line 2: not a region key"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_EQ(Atlas::Read(text.data(), text.size(), "", nullptr, &error), nullptr) << text;
        EXPECT_EQ(error, message) << text;
    }
}

TEST(SkeletonKitJson, ReadsBonesSlotsSkinsEventsAndAnimations)
{
    Loaded l = Load(kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.error;
    EXPECT_EQ(l.data->bones.size(), 2u);
    // Parents are indices into the bone list, and a parent stands before its children.
    EXPECT_EQ(l.data->bones[1].parent, 0);
    // The last two hex digits of "ff000080" are the alpha, 0x80 = 128 of 255.
    EXPECT_FLOAT_EQ(l.data->slots[0].colour.a, 128.0f / 255.0f);
    ASSERT_NE(l.data->defaultSkin, nullptr);
    EXPECT_EQ(l.data->animations.size(), 2u);
    // Animations keep the text's order, so index 1 is "still"; its length is the time of its last
    // key.
    EXPECT_FLOAT_EQ(l.data->animations[1].duration, 2);
    const Timeline* events = l.data->animations[0].FirstEventTimeline();
    ASSERT_NE(events, nullptr);
    // The key in "turn" names only the event, so the 3 comes from the event's definition.
    // hasString tells whether the key itself carries a string, which it doesn't; the definition's
    // text still reaches listeners, as the freeing test below expects.
    EXPECT_EQ(events->events[0].intValue, 3);
    EXPECT_FALSE(events->events[0].hasString);
}

// Every reference and count is checked: a bad one is the reader's error,
// never a read outside an array later.
TEST(SkeletonKitJson, BrokenReferencesAndCountsGiveTheReadersError)
{
    // The common start of three mesh cases, opened inside a skin; each case adds its arrays and
    // closes the braces.
    const std::string mesh = R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "red", )";
    // Three vertices allow triangle indices 0 to 2, so 3 is refused. Vertices as long as the uvs
    // are plain positions; other lengths are weighted: for each vertex a bone count, then bone, x,
    // y and weight for each bone. The first weighted case names bone 4 where there is one bone,
    // the second has numbers for one vertex out of three. With a single slot, a draw order offset
    // of 1 would move it to place 1, past the end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"bones\": [", "JSON: unexpected end of data"},
        {"[1]", "the skeleton is not a JSON object"},
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "c"}]})", "parent bone not found: c"},
        {R"({"bones": [{"name": "a"}, {"name": "b"}]})", "only the first bone may have no parent: b"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "slot bone not found: x"},
        {R"({"bones": [{"name": "a"}], "skins": [{"name": "default", "attachments": {"s": {}}}]})", "skin slot not found: s"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], )" + mesh +
             R"("uvs": [0,0, 1,0, 1,1], "triangles": [0, 1, 3], "vertices": [0,0, 1,0, 1,1]}}}}]})",
         "mesh triangle index out of range: m"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], )" + mesh +
             R"("uvs": [0,0, 1,0, 1,1], "triangles": [0, 1, 2], "vertices": [1, 4, 0, 0, 1,  1, 0, 1, 0, 1,  1, 0, 1, 1, 1]}}}}]})",
         "weighted vertex bone out of range"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], )" + mesh +
             R"("uvs": [0,0, 1,0, 1,1], "triangles": [0, 1, 2], "vertices": [1, 0, 0, 0, 1]}}}}]})",
         "weighted vertices end early"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": [{"name": "default", "attachments": {"s": {"r": {"path": "none"}}}}]})",
         "region not found in atlas: none"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0.5}]}}}}})",
         "key times must ascend from 0"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"b": {}}}}})", "animation bone not found: b"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"time": 0, "name": "nope"}]}}})", "event not found: nope"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "animations": {"x": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 1}]}]}}})",
         "draw order offset out of range"},
        {R"({"bones": [{"name": "a", "x": "far"}]})", "\"x\" is not a number"},
    };
    for (const auto& [json, message] : cases) {
        Loaded l = Load(json);
        // Nothing half read comes back: the data must be null, and the message must match as a
        // whole.
        EXPECT_EQ(l.data, nullptr) << json;
        EXPECT_EQ(l.error, message) << json;
    }
}

TEST(SkeletonKitPose, ChildBonesFollowTheirParentsAndYDownFlipsTheWorld)
{
    Loaded l = Load(kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.error;
    Skeleton skeleton(*l.data);
    skeleton.bones[0].rotation = 90;
    // The switch is global, not part of the skeleton, so the world transforms are worked out again
    // after each change.
    for (bool down : {false, true}) {
        SetYDown(down);
        skeleton.UpdateWorldTransform();
        const Bone& arm = skeleton.bones[1];
        // The root turned a quarter: the arm's 5 along x goes up the y axis.
        EXPECT_NEAR(arm.worldX, 10, 1e-5) << down;
        EXPECT_NEAR(arm.worldY, down ? -5 : 5, 1e-5) << down;
        // Takes a point one unit from the arm's origin back into the arm's space. Turning and
        // flipping keep lengths, so it must lie one unit from the local origin, whichever axis it
        // lands on.
        float lx, ly;
        arm.WorldToLocal(arm.worldX + 1, arm.worldY, &lx, &ly);
        EXPECT_NEAR(lx * lx + ly * ly, 1, 1e-5);
    }
    // Put back because the setting would otherwise carry over into whatever test runs next in the
    // process.
    SetYDown(false);
}

TEST(SkeletonKitPose, RegionCornersLieAroundTheirBone)
{
    Loaded l = Load(kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.error;
    Skeleton skeleton(*l.data);
    SetYDown(false);
    skeleton.UpdateWorldTransform();
    // The JSON gives "red" no type, which makes it a region; the cast depends on that. A null
    // attachment stays null through the cast and is caught by the next line.
    const auto* region = static_cast<const RegionAttachment*>(skeleton.slots[0].attachment);
    ASSERT_NE(region, nullptr);
    float corners[8];
    region->ComputeWorldVertices(skeleton.slots[0], corners);
    // The region is 4 x 2 around the root at (10, 0), so x runs from 8 to 12 and y from -1 to 1.
    // The corners are x, y pairs: low left, high left, high right, low right.
    const float expected[8] = {8, -1, 8, 1, 12, 1, 12, -1};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(corners[i], expected[i]) << i;
}

struct Heard {
    std::vector<std::string> names;
    // The state passes its userData back as user, so a static function can find its object.
    // Answering true lets the remaining events through.
    static bool Listener(void* user, const FiredEvent& event)
    {
        static_cast<Heard*>(user)->names.push_back(event.name);
        return true;
    }
};

TEST(SkeletonKitAnimation, EventKeysAreDeliveredOnceWhenCrossedAndEachLoop)
{
    Loaded l = Load(kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.error;
    Skeleton skeleton(*l.data);
    AnimationStateData mixes(*l.data);
    AnimationState state(mixes);
    Heard heard;
    state.userData = &heard;
    state.listener = &Heard::Listener;
    state.SetAnimation(0, l.data->FindAnimation("turn"), true);
    // Seconds to add and the total heard so far. The ping is at 0.5 of a 1 second loop. The time
    // goes 0.4, 0.4, 0.6, 0.8, 1.6, 3.6: a step of 0 fires nothing, passing 1.5 gives the second
    // ping, and the last step passes both 2.5 and 3.5, which makes four.
    const std::vector<std::pair<float, size_t>> steps = {{0.4f, 0}, {0, 0}, {0.2f, 1}, {0.2f, 1}, {0.8f, 2}, {2.0f, 4}};
    for (const auto& [seconds, count] : steps) {
        state.Update(seconds);
        state.Apply(skeleton);
        EXPECT_EQ(heard.names.size(), count) << seconds;
    }
}

// The events of an apply reach the listener after the whole pose, as
// copies: a listener may free the state (and its entries) it hears from,
// and answering false drops the events still to come.
struct Freeing {
    // Owned here so that the listener can destroy the state in the middle of its own Apply.
    std::unique_ptr<AnimationState> state;
    std::vector<std::string> heard;
    bool goOn = true;
    static bool Listener(void* user, const FiredEvent& event)
    {
        auto* self = static_cast<Freeing*>(user);
        self->heard.push_back(event.name + " " + std::to_string(event.trackIndex) + " " + std::to_string(event.intValue) + " " + event.stringValue);
        // The event is written down before this line, and self lives on the test's stack, so
        // neither depends on the state. On a second call the pointer is already null and reset
        // does nothing.
        self->state.reset();
        return self->goOn;
    }
};

TEST(SkeletonKitAnimation, AListenerMayFreeTheStateItHearsFromAndStopTheRest)
{
    Loaded l = Load(kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.error;
    AnimationStateData mixes(*l.data);
    const struct {
        bool goOn;
        // Both tracks have a ping due, in track order. With false only track 0's is heard; with
        // true track 1's still arrives, although the state is gone by then.
        std::vector<std::string> heard;
    } cases[] = {{false, {"ping 0 3 data text"}}, {true, {"ping 0 3 data text", "ping 1 3 data text"}}};
    for (const auto& c : cases) {
        Skeleton skeleton(*l.data);
        Freeing freeing;
        freeing.goOn = c.goOn;
        freeing.state = std::make_unique<AnimationState>(mixes);
        freeing.state->userData = &freeing;
        freeing.state->listener = &Freeing::Listener;
        // Two tracks each cross the key at 0.5 s.
        freeing.state->SetAnimation(0, l.data->FindAnimation("turn"), true);
        freeing.state->SetAnimation(1, l.data->FindAnimation("turn"), true);
        // Past the key at 0.5 and short of the loop's end, so each track has exactly one event
        // waiting.
        freeing.state->Update(0.6f);
        freeing.state->Apply(skeleton);
        EXPECT_EQ(freeing.state, nullptr);
        EXPECT_EQ(freeing.heard, c.heard) << c.goOn;
    }
}

TEST(SkeletonKitAnimation, RotateKeysInterpolateAndMixingFadesBetweenAnimations)
{
    Loaded l = Load(kSkeleton);
    ASSERT_NE(l.data, nullptr) << l.error;
    Skeleton skeleton(*l.data);
    AnimationStateData mixes(*l.data);
    AnimationState state(mixes);
    state.SetAnimation(0, l.data->FindAnimation("turn"), false);
    state.Update(0.5f);
    state.Apply(skeleton);
    // Half of the way from 0 to 90 degrees.
    EXPECT_FLOAT_EQ(skeleton.bones[1].rotation, 45);
    // The time is now 1.5, past the end; without looping the pose holds the last key.
    state.Update(1);
    state.Apply(skeleton);
    EXPECT_FLOAT_EQ(skeleton.bones[1].rotation, 90);
    // Half way through a 1 second mix from 90 to "still"'s 0.
    mixes.SetMix("turn", "still", 1);
    // The mix time set for this pair of names is taken up when the new entry is made, so SetMix
    // has to come first.
    const TrackEntry* entry = state.SetAnimation(0, l.data->FindAnimation("still"), true);
    EXPECT_FLOAT_EQ(entry->mixDuration, 1);
    state.Update(0.5f);
    state.Apply(skeleton);
    EXPECT_FLOAT_EQ(skeleton.bones[1].rotation, 45);
    // 1.1 seconds into a mix of 1 second: the old entry is let go and the new animation alone sets
    // the angle.
    state.Update(0.6f);
    state.Apply(skeleton);
    EXPECT_EQ(state.GetCurrent(0)->mixingFrom, nullptr);
    EXPECT_FLOAT_EQ(skeleton.bones[1].rotation, 0);
}

SkeletonBounds::Polygon Square(float left, float top, float right, float bottom)
{
    SkeletonBounds::Polygon p;
    // x, y pairs going around the square from its left top corner.
    p.vertices = {left, top, right, top, right, bottom, left, bottom};
    return p;
}

TEST(SkeletonKitBounds, PointsOnEdgesAreOutsideAndSegmentsInsideDoNotCross)
{
    SkeletonBounds bounds;
    bounds.polygons = {Square(0, 0, 10, 10)};
    // The polygons are filled in by hand here, not taken from a skeleton, so the box around them
    // has to be worked out by an explicit call.
    bounds.ComputeBox();
    const std::vector<std::tuple<float, float, bool>> points = {{5, 5, true}, {10, 5, false}, {0, 0, false}, {5, 10, false}, {11, 5, false}};
    for (const auto& [x, y, inside] : points) EXPECT_EQ(bounds.ContainsPoint(x, y) != nullptr, inside) << x << "," << y;
    // Only meeting an edge counts. A segment with both ends inside meets none, and one that leaves
    // the square is found from either end.
    EXPECT_EQ(bounds.IntersectsSegment(2, 2, 8, 8), nullptr);
    EXPECT_NE(bounds.IntersectsSegment(5, 5, 15, 5), nullptr);
    EXPECT_NE(bounds.IntersectsSegment(15, 5, 5, 5), nullptr);
    EXPECT_NE(bounds.IntersectsSegment(10, -5, 10, 0), nullptr); // touching a corner counts
}

TEST(SkeletonKitClipping, TrianglesAreCutToTheClipPolygonWithTheirUVs)
{
    // The clip polygon is an L, 4 x 2 with 2 x 2 on top, so it is not convex and a plain convex
    // cut would not do.
    Loaded l = Load(R"({"bones": [{"name": "a"}], "slots": [{"name": "clip", "bone": "a", "attachment": "c"}],
        "skins": [{"name": "default", "attachments": {"clip": {"c": {"type": "clipping", "vertexCount": 6,
            "vertices": [0, 0, 4, 0, 4, 2, 2, 2, 2, 4, 0, 4]}}}}]})");
    ASSERT_NE(l.data, nullptr) << l.error;
    Skeleton skeleton(*l.data);
    SetYDown(false);
    skeleton.UpdateWorldTransform();
    SkeletonClipping clipper;
    // The clip polygon is placed by its slot's bone, so the world transform has to be up to date.
    // The bone sits at the origin, which keeps the numbers as written in the JSON.
    clipper.ClipStart(skeleton.slots[0], *static_cast<const ClippingAttachment*>(skeleton.slots[0].attachment), skeleton);
    ASSERT_TRUE(clipper.IsClipping());
    // A square of 4 over the L-shaped clip: what is left covers 12 of 16.
    const float vertices[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles make up the square; the 6 passed with them is the number of indices.
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    clipper.ClipTriangles(vertices, triangles, 6, uvs);
    const std::vector<float>& v = clipper.clippedVertices;
    const std::vector<uint16_t>& t = clipper.clippedTriangles;
    ASSERT_EQ(t.size() % 3, 0u);
    float area = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
        // An index counts vertices and each vertex is two floats, hence the factor of 2.
        const float* a = &v[2 * t[i]];
        const float* b = &v[2 * t[i + 1]];
        const float* c = &v[2 * t[i + 2]];
        // Half the cross product of two sides, without its sign so that the winding doesn't
        // matter. Pieces that overlapped would count twice and push the sum above 12.
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    EXPECT_NEAR(area, 12, 1e-4);
    // UVs follow the positions (u = x / 4, v = y / 4 here).
    for (size_t i = 0; i < v.size(); i += 2) {
        EXPECT_NEAR(clipper.clippedUVs[i], v[i] / 4, 1e-5);
        EXPECT_NEAR(clipper.clippedUVs[i + 1], v[i + 1] / 4, 1e-5);
    }
    clipper.ClipEnd();
    EXPECT_FALSE(clipper.IsClipping());
}

} // namespace
