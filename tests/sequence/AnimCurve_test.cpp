// Animation curves: the curve table, baking of each curve type, evaluation
// with its clamping and the edge of too few samples, and the points view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/DataFile.h"
#include "datafile/Sequences.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Reader.h"

namespace {

struct Point {
    float x, y;
    // The handles default to 0, so a test can give a point as just {x, y}.
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

CAnimCurveChannel* Channel(int32_t type, int32_t iterations, const std::vector<Point>& points)
{
    auto* channel = new CAnimCurveChannel;
    channel->m_type = type;
    channel->m_iterations = iterations;
    std::vector<CCurvePoint*> made;
    for (const Point& p : points) {
        auto* point = new CCurvePoint;
        point->m_posx = p.x;
        point->m_value = p.y;
        point->m_inHandleX = p.inX;
        point->m_inHandleY = p.inY;
        point->m_outHandleX = p.outX;
        point->m_outHandleY = p.outY;
        made.push_back(point);
    }
    channel->SetPoints(made.data(), int32_t(made.size()));
    return channel;
}

class AnimCurves : public testing::Test {
protected:
    // The curve table and the error flag are global, so a curve or a captured error left behind
    // would reach the next test.
    void TearDown() override
    {
        g_AnimCurveManager.Clear();
        g_ErrorQuitting = false;
    }
};

TEST_F(AnimCurves, TheCurveChunkFillsItsSlotsAndAnEmbeddedCurveTakesTheFirstFreeOne)
{
    datafile::DataFile file;
    datafile::CurveRecord curve{"wave", {{"c", 0, 16, {{0, 0}, {1, 10}}}}};
    // Both curves carry the same name, so the lookup by name further down also shows that the
    // lower slot wins.
    datafile::Curves_AddChunk(file, {curve, curve});
    // An embedded curve record right after the chunk's own curves.
    datafile::Chunk& extra = file.Add("XTRA");
    const datafile::Label embedded = file.NewLabel();
    // The embedded record holds one channel, named "e", with type 0, 16 iterations and no points.
    extra.Mark(embedded).U32(0).I32(1).String("e").I32(0).I32(16).I32(0);
    const std::vector<uint8_t> bytes = file.Build();
    // Chunks start after the file's 8-byte header. A chunk is a 4-byte tag, a 4-byte length and
    // its data, so a step adds 8 plus the length. The loop has no end check and relies on the
    // chunk being present.
    size_t at = 8;
    while (std::memcmp(bytes.data() + at, "ACRV", 4) != 0) at += 8 + datafile::ReadU32(bytes, at + 4);
    ASSERT_TRUE(AnimCurve_LoadChunk(bytes.data() + at + 8, datafile::ReadU32(bytes, at + 4), bytes.data(), int64_t(bytes.size())));
    EXPECT_EQ(g_AnimCurveManager.m_curveCount, 2);
    const CAnimCurve* first = g_AnimCurveManager.GetCurve(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_isAsset);
    EXPECT_EQ(first->m_index, 0);
    EXPECT_STREQ(first->m_name, "wave");
    EXPECT_EQ(AnimCurve_FindByName("wave"), 0);
    EXPECT_EQ(first->m_channels[0]->m_pointCount, 2);

    size_t extraAt = 8;
    while (std::memcmp(bytes.data() + extraAt, "XTRA", 4) != 0) extraAt += 8 + datafile::ReadU32(bytes, extraAt + 4);
    CDataCursor in(bytes.data(), int64_t(bytes.size()), extraAt + 8);
    CAnimCurve* entered = AnimCurve_LoadEmbedded(in, true);
    // The chunk filled slots 0 and 1 and left no free one, so the table grows from 2 to 4 and the
    // curve takes slot 2.
    EXPECT_EQ(entered->m_index, 2);
    EXPECT_EQ(g_AnimCurveManager.m_curveCapacity, 4) << "a full table doubles";
    EXPECT_FALSE(entered->m_isAsset);
    EXPECT_EQ(entered->m_name, nullptr);
    CDataCursor again(bytes.data(), int64_t(bytes.size()), extraAt + 8);
    // With false the same record is read again but stays out of the table: its index is -1 and the
    // count remains 3.
    CAnimCurve* owned = AnimCurve_LoadEmbedded(again, false);
    EXPECT_EQ(owned->m_index, -1);
    EXPECT_EQ(g_AnimCurveManager.m_curveCount, 3);
    std::vector<int32_t> ids;
    AnimCurve_GetIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(AnimCurves, ALinearChannelInterpolatesItsSamplesAndExtendsItsEnds)
{
    // The position is first clamped to [0, 1], which is why -3 gives 0 and 7 gives 10. Inside that
    // range the end sections are extended: points (0.2, 1) and (0.4, 3) have a slope of 10, so x =
    // 0 gives 1 - 2 = -1 and x = 1 gives 3 + 6 = 9. Where two points share x = 0.5, the later
    // one's value 8 counts. No points give 0, and a single point gives its own value everywhere.
    const struct {
        std::vector<Point> points;
        float x, value;
    } kCases[] = {
        {{{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {{{0, 0}, {1, 10}}, -3, 0},
        {{{0, 0}, {1, 10}}, 7, 10},
        {{{0, 0}, {0.5f, 4}, {0.5f, 8}, {1, 0}}, 0.5f, 8},
        {{{0, 0}, {0.5f, 4}, {0.5f, 8}, {1, 0}}, 0.75f, 4},
        {{{0.2f, 1}, {0.4f, 3}}, 0, -1},
        {{{0.2f, 1}, {0.4f, 3}}, 1, 9},
        {{}, 0.5f, 0},
        {{{0.3f, 6}}, 0.9f, 6},
    };
    for (const auto& c : kCases) {
        CAnimCurveChannel* channel = Channel(CURVE_LINEAR, 16, c.points);
        EXPECT_FLOAT_EQ(channel->Evaluate(c.x), c.value) << c.points.size() << " points at " << c.x;
    }
}

bool XNeverDecreases(const CAnimCurveChannel* channel)
{
    // Equal neighbours pass, since samples may share an x. Fewer than two samples pass as well, so
    // callers check the count first.
    for (int32_t i = 1; i < channel->m_bakedPointCount; ++i)
        if (channel->m_bakedPoints[i].x < channel->m_bakedPoints[i - 1].x) return false;
    return true;
}

TEST_F(AnimCurves, CurvedChannelsBakeTheirSamplesPerSection)
{
    CAnimCurveChannel* bezier = Channel(CURVE_BEZIER, 16, {{0, 0}, {1, 1}});
    bezier->Evaluate(0.5f);
    // A bezier section takes twice the iterations, and the last point adds one sample: 2 * 16 * 1
    // + 1 = 33.
    ASSERT_EQ(bezier->m_bakedPointCount, 33);
    EXPECT_EQ(bezier->m_bakedPoints[0].x, 0.0f);
    EXPECT_EQ(bezier->m_bakedPoints[32].x, 1.0f);
    EXPECT_EQ(bezier->m_bakedPoints[32].y, 1.0f);
    for (int32_t i = 1; i < 33; ++i) EXPECT_GT(bezier->m_bakedPoints[i].y, bezier->m_bakedPoints[i - 1].y) << i;

    CAnimCurveChannel* spline = Channel(CURVE_CATMULL_ROM, 4, {{0, 0}, {0.3f, 0.8f}, {1, 0.2f}});
    spline->Evaluate(0.5f);
    // A Catmull-Rom section takes as many samples as there are iterations, plus one for the last
    // point: 4 * 2 + 1 = 9. Section 0 therefore starts at sample 0, section 1 at sample 4, and
    // sample 8 is the end.
    ASSERT_EQ(spline->m_bakedPointCount, 9);
    EXPECT_TRUE(XNeverDecreases(spline));
    for (int32_t section = 0; section < 2; ++section) {
        const CurveSample start = spline->m_bakedPoints[section * 4];
        EXPECT_NEAR(start.x, spline->m_points[section]->m_posx, 1e-6f) << section;
        EXPECT_NEAR(start.y, spline->m_points[section]->m_value, 1e-6f) << section;
        // Samples may not run past the point that ends their section, or x would step back where
        // the next section starts.
        for (int32_t j = 0; j < 4; ++j) EXPECT_LE(spline->m_bakedPoints[section * 4 + j].x, spline->m_points[section + 1]->m_posx);
    }
    EXPECT_EQ(spline->m_bakedPoints[8].y, 0.2f) << "the last point unchanged";
}

// The spline is shaped in values scaled to [0, 1]: scaled back, a channel
// of values -200 to 100 bakes the same samples as one of 0 to 1.
TEST_F(AnimCurves, CatmullRomValuesAreShapedOverTheirRange)
{
    // The wide values span 300 from -200, so (v + 200) / 300 turns -200, 100 and -50 into 0, 1 and
    // 0.5, the values of the unit channel. The check below applies the inverse, y * 300 - 200.
    CAnimCurveChannel* wide = Channel(CURVE_CATMULL_ROM, 8, {{0, -200}, {0.4f, 100}, {1, -50}});
    CAnimCurveChannel* unit = Channel(CURVE_CATMULL_ROM, 8, {{0, 0}, {0.4f, 1}, {1, 0.5f}});
    // Baking happens on evaluation, so both channels are evaluated once before their samples are
    // read. The result itself is not used.
    wide->Evaluate(0);
    unit->Evaluate(0);
    ASSERT_EQ(wide->m_bakedPointCount, unit->m_bakedPointCount);
    for (int32_t i = 0; i < wide->m_bakedPointCount; ++i) {
        EXPECT_NEAR(wide->m_bakedPoints[i].x, unit->m_bakedPoints[i].x, 1e-5f) << i;
        EXPECT_NEAR(wide->m_bakedPoints[i].y, unit->m_bakedPoints[i].y * 300 - 200, 1e-3f) << i;
    }
}

TEST_F(AnimCurves, ACurvedChannelOfOnePointSaysSoAndEvaluatesToIt)
{
    for (const auto& [type, text] : {std::pair{CURVE_BEZIER, "bezier"}, std::pair{CURVE_CATMULL_ROM, "catmull-rom"}}) {
        ConsoleCapture console;
        CAnimCurveChannel* channel = Channel(type, 16, {{0.5f, 3}});
        // A linear channel returns the value of its single point, but a curved one needs a section
        // between two points. Without one it bakes nothing, reports the problem and returns 0
        // instead of the point's 3.
        EXPECT_EQ(channel->Evaluate(0.5f), 0.0f) << "no samples";
        EXPECT_EQ(channel->m_bakedPointCount, 0);
        EXPECT_EQ(console.Debug(), std::string("Cannot evaluate ") + text + " animation curve, a minimum of 2 points is required\n");
    }
}

TEST_F(AnimCurves, AChannelBakesAgainOnlyWhenAPointChanged)
{
    CAnimCurveChannel* channel = Channel(CURVE_LINEAR, 16, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5);
    EXPECT_FALSE(channel->NeedsBake());
    // Writing the field directly does not tell the channel anything, so it goes on using the old
    // samples. Code that edits a point has to call MarkChanged before the next evaluation can see
    // the edit: 5 stays until then, and 10 follows.
    channel->m_points[1]->m_value = 20;
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5) << "an unmarked change is not seen";
    // Marked right after the bake, the change still counts.
    channel->m_points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10);
}

const NativePropertyEntry& Row(const NativePropertyEntry* rows, int32_t count, const char* name)
{
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(rows[i].name, name) == 0) return rows[i];
    // ADD_FAILURE marks the test as failed but does not leave the function, which still has to
    // return a reference. The first row serves for that, so the table must not be empty.
    ADD_FAILURE() << name;
    return rows[0];
}

TEST_F(AnimCurves, ThePointsViewOverwritesOrAppendsOnly)
{
    CAnimCurveChannel* channel = Channel(CURVE_LINEAR, 16, {{0, 0}, {0.5f, 1}, {1, 2}});
    const NativePropertyEntry& points = Row(kCurveChannelProperties, kCurveChannelPropertyCount, "points");
    // Calls the setter the way a script assignment with an index would, value first and index
    // second. The result is the text of the error raised, or an empty string when the assignment
    // was accepted.
    auto set = [&](ZBObjectBase* value, int32_t index) {
        RValue args[2];
        Value_InitObject(&args[0], value);
        Value_InitReal(&args[1], index);
        RValue result;
        Value_InitReal(&result, 0);
        return ScriptError_Capture([&] { points.setter(result, AsInstance(channel), nullptr, 2, args); });
    };
    auto* added = new CCurvePoint;
    added->m_posx = 2;
    // With three points, index 3 is the one just past the end and appends. The count is then 4, so
    // index 5 would leave a gap and is refused.
    EXPECT_EQ(set(added, 3), "");
    ASSERT_EQ(channel->m_pointCount, 4);
    EXPECT_EQ(channel->m_points[3], added);
    EXPECT_THAT(set(new CCurvePoint, 5), testing::HasSubstr("Array index 5 passed to points property is invalid\nYou can only overwrite an "
                                                            "existing entry or add a new one just following the existing entries\n"));
    g_ErrorQuitting = false;
    // Index 0 is valid here, so the error comes from the type of the value: the channel is an
    // object, but not a point.
    EXPECT_THAT(set(channel, 0), testing::HasSubstr("\nParameter passed to points property is not a point\n"));
    g_ErrorQuitting = false;
    EXPECT_EQ(channel->m_pointCount, 4);

    const NativePropertyEntry& iterations = Row(kCurveChannelProperties, kCurveChannelPropertyCount, "iterations");
    // Fills the samples first; otherwise the count of 0 checked after the setter would prove
    // nothing.
    channel->Evaluate(0);
    RValue args[2];
    Value_InitReal(&args[0], 4);
    Value_InitReal(&args[1], ARRAY_INDEX_NONE);
    RValue result;
    iterations.setter(result, AsInstance(channel), nullptr, 2, args);
    EXPECT_EQ(channel->m_iterations, 4);
    EXPECT_EQ(channel->m_bakedPointCount, 0) << "the samples are baked afresh";
}

} // namespace
