/*
 * Checks how a path turns its control points into computed points, and how length, position and
 * speed are read from those. Most tests build a CPath directly, either loaded in one call or
 * edited point by point, and then read the result back through its getters. Edits and transforms
 * are followed by reads of computed values, which shows that the computed points are kept in step
 * with the control points. The last tests go through the global path table, where a path is known
 * by its index, so their fixture resets the table before each test and frees it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "path/Path_Class.h"
#include "path/Path_Main.h"

namespace {

// The kind, precision and points go in unchecked, as they would from a file, and the path comes
// back with its computed points ready. An empty list passes a count of 0.
CPath MakePath(int32_t kind, bool closed, int32_t precision, const std::vector<PathPoint>& points)
{
    CPath path;
    path.LoadFromChunk(kind, closed, precision, points.data(), int32_t(points.size()));
    return path;
}

TEST(PathCompute, PointCountsAndLengthsOfStraightAndSmoothPaths)
{
    // The closing leg from (100, 100) back to (0, 0), about 141.42 long.
    const float diagonal = std::sqrt(100.0f * 100.0f + 100.0f * 100.0f);
    const struct {
        const char* what;
        int32_t kind;
        bool closed;
        int32_t precision;
        std::vector<PathPoint> points;
        int32_t computed;
        float length; // negative: not checked
    } cases[] = {
        {"closed straight triangle", PATH_KIND_STRAIGHT, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 4, 200 + diagonal},
        {"open straight triangle", PATH_KIND_STRAIGHT, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 3, 200},
        // Both legs longer than 32: a full subdivision of 2^4 - 1 points.
        {"open smooth, precision 4", PATH_KIND_SMOOTH, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 17, -1},
        {"open smooth, precision 0", PATH_KIND_SMOOTH, false, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 2, diagonal},
        // Legs of 4 px or less are not split: one middle point per curve.
        {"open smooth, short legs", PATH_KIND_SMOOTH, false, 8, {{0, 0, 100}, {4, 0, 100}, {4, 4, 100}}, 3, -1},
        {"closed smooth, no points", PATH_KIND_SMOOTH, true, 4, {}, 0, 0},
        {"closed straight, no points", PATH_KIND_STRAIGHT, true, 4, {}, 0, 0},
    };
    for (const auto& c : cases) {
        // A closed straight path repeats its first point at the end, so 3 control points give 4
        // computed ones. An open smooth path adds its two ends to the middle points: 15 + 2 = 17
        // at precision 4, and only the 2 ends at precision 0, which leaves the straight diagonal.
        const CPath path = MakePath(c.kind, c.closed, c.precision, c.points);
        EXPECT_EQ(path.GetComputedCount(), c.computed) << c.what;
        if (c.length >= 0) {
            EXPECT_FLOAT_EQ(path.GetLength(), c.length) << c.what;
        }
    }
}

TEST(PathCompute, SmoothOpenPathStartsAtTheFirstAndEndsAtTheLastControlPoint)
{
    const CPath path = MakePath(PATH_KIND_SMOOTH, false, 4, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}});
    EXPECT_EQ(path.GetX(0), 0);
    EXPECT_EQ(path.GetY(0), 0);
    // GetX and GetY take a place from 0 to 1 along the path, not a point index, so 1 is the far
    // end. The control point (100, 0) only pulls the curve and isn't reached.
    EXPECT_EQ(path.GetX(1), 100);
    EXPECT_EQ(path.GetY(1), 100);
    // The curve's middle point: (M1 + 2B + M2) / 4 with M1 = (50, 0), M2 = (100, 50).
    float x, y, speed;
    path.GetPosition(0.5f, &x, &y, &speed);
    // The formula gives (50 + 200 + 100) / 4 = 87.5 and (0 + 0 + 50) / 4 = 12.5. Both halves of
    // the curve are mirror images, so half the length falls on its middle. The tolerance allows
    // for the curve being a chain of short lines.
    EXPECT_NEAR(x, 87.5f, 1.0f);
    EXPECT_NEAR(y, 12.5f, 1.0f);
}

TEST(PathPosition, InterpolatesPositionAndSpeedAlongTheLength)
{
    const CPath path = MakePath(PATH_KIND_STRAIGHT, false, 4, {{0, 0, 100}, {100, 0, 50}});
    const struct {
        float t, x, speed;
    } cases[] = {{0.5f, 50, 75}, {-1, 0, 100}, {0, 0, 100}, {1, 100, 50}, {2, 100, 50}, {0.25f, 25, 87.5f}};
    for (const auto& c : cases) {
        float x, y, speed;
        path.GetPosition(c.t, &x, &y, &speed);
        EXPECT_FLOAT_EQ(x, c.x) << c.t;
        EXPECT_EQ(y, 0) << c.t;
        EXPECT_FLOAT_EQ(speed, c.speed) << c.t;
    }
    float x, y, speed;
    // A path without points still writes its results: the origin and a speed of 100.
    CPath().GetPosition(0.5f, &x, &y, &speed);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(speed, 100);
}

TEST(PathSetters, KindAndPrecisionAreKeptInRange)
{
    CPath path;
    // An unknown kind falls back to straight, whereas a precision out of range moves to the nearer
    // limit, 0 or 8.
    path.SetKind(5);
    EXPECT_EQ(path.GetKind(), PATH_KIND_STRAIGHT);
    path.SetKind(1);
    EXPECT_EQ(path.GetKind(), PATH_KIND_SMOOTH);
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    // A loaded path (a damaged file) keeps the same range.
    const PathPoint points[] = {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}};
    for (const int32_t precision : {30, -5}) {
        CPath loaded;
        loaded.LoadFromChunk(PATH_KIND_SMOOTH, false, precision, points, 3);
        EXPECT_EQ(loaded.GetPrecision(), precision > 0 ? 8 : 0);
        // At precision 8 a curve has at most 2^8 - 1 = 255 middle points, so a short path stays
        // far below this bound. It would catch a precision that is reported as 8 but used
        // unclamped.
        EXPECT_LT(loaded.GetComputedCount(), 2000);
    }
}

TEST(PathPoints, EditsOutsideTheRangeChangeNothingAndEveryEditRecomputes)
{
    CPath path;
    // An open path has no closing leg. A closed one would count the way back too and give 60
    // instead of 30 further down.
    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(10, 0, 100);
    path.InsertPoint(5, 99, 99, 1);
    // With two points, index 2 is the first one past the end, so this tests the exact limit.
    path.ChangePoint(2, 99, 99, 1);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetNumberOfPoints(), 2);
    // Reading past the end returns a stand-alone default point with speed 1 instead of failing.
    EXPECT_EQ(path.GetPoint(7).speed, 1);
    path.InsertPoint(1, 5, 0, 100);
    EXPECT_EQ(path.GetPoint(1).x, 5);
    path.ChangePoint(2, 30, 0, 100);
    // The points are now x = 0, 5 and 30, so the length is 30. Deleting the first leaves 5 to 30,
    // which is 25.
    EXPECT_FLOAT_EQ(path.GetLength(), 30);
    path.DeletePoint(0);
    EXPECT_FLOAT_EQ(path.GetLength(), 25);
    // Source and target are the same list here, so the append must copy the original two points
    // even though the list grows under it.
    path.Append(&path);
    EXPECT_EQ(path.GetNumberOfPoints(), 4);
    path.Clear();
    EXPECT_EQ(path.GetNumberOfPoints(), 0);
    EXPECT_EQ(path.GetLength(), 0);
    // Clearing removes the points but keeps the closed flag set at the start.
    EXPECT_FALSE(path.GetClosed());
}

// The centre is the middle of the bounding box, here (10, 5), not the average of the three points.
// Rescaling (0, 0) by 2 and 3 gives 10 - 10 * 2 = -10 and 5 - 5 * 3 = -10. Rotating takes the
// offset (-10, -5) to (-5, 10), which is the point (5, 15).
TEST(PathTransforms, TurnAndScaleAboutTheCentreOfTheControlPoints)
{
    const std::vector<PathPoint> square = {{0, 0, 100}, {20, 0, 100}, {20, 10, 100}};
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // can stay a simple array.
        void (*apply)(CPath&);
        PathPoint first;
    } cases[] = {
        {"shift", [](CPath& p) { p.Shift(5, -5); }, {5, -5, 100}},
        {"flip", [](CPath& p) { p.Flip(); }, {0, 10, 100}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {20, 0, 100}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {20, 10, 100}},
        {"rescale", [](CPath& p) { p.Rescale(2, 3); }, {-10, -10, 100}},
        // 90 degrees: x' = y, y' = -x about the centre (10, 5).
        {"rotate", [](CPath& p) { p.Rotate(90); }, {5, 15, 100}},
    };
    for (const auto& c : cases) {
        // Each case starts from a newly loaded path, so the transforms don't build on each other.
        CPath path = MakePath(PATH_KIND_STRAIGHT, false, 4, square);
        c.apply(path);
        EXPECT_NEAR(path.GetPoint(0).x, c.first.x, 1e-4) << c.what;
        EXPECT_NEAR(path.GetPoint(0).y, c.first.y, 1e-4) << c.what;
        EXPECT_EQ(path.GetX(0), path.GetPoint(0).x) << c.what << ": computed points follow";
    }
}

// The table is global, so without the reset the indices and the names made from them would depend
// on the tests run before.
class PathTable : public testing::Test {
protected:
    void SetUp() override { Path_ResetTable(); }
    void TearDown() override { Path_FreeAll(); }
};

TEST_F(PathTable, AddDuplicateFindAndDelete)
{
    const int32_t a = Path_Add();
    EXPECT_STREQ(Path_GetName(a), "__newpath0");
    Path_Get(a)->AddPoint(1, 2, 100);
    // The copy takes the points but gets a name of its own from its index.
    const int32_t b = Path_Duplicate(a);
    EXPECT_EQ(b, 1);
    EXPECT_STREQ(Path_GetName(b), "__newpath1");
    EXPECT_EQ(Path_Get(b)->GetPoint(0).y, 2);
    EXPECT_EQ(Path_Duplicate(7), -1);
    EXPECT_EQ(Path_Find("__newpath1"), 1);
    // The lookup by name is case-sensitive.
    EXPECT_EQ(Path_Find("__NEWPATH1"), -1);
    EXPECT_TRUE(Path_Delete(a));
    EXPECT_FALSE(Path_Delete(a));
    EXPECT_FALSE(Path_Exists(a));
    EXPECT_STREQ(Path_GetName(a), "<undefined>");
    EXPECT_STREQ(Path_GetName(-1), "<undefined>");
    // Deleting empties the slot without closing the gap: the count still covers both indices while
    // one path is live, and the other path keeps index 1.
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_EQ(Path_CountLive(), 1);
    std::vector<int32_t> live;
    Path_ListIndices(&live);
    EXPECT_EQ(live, std::vector<int32_t>{1});
}

TEST_F(PathTable, AssignFillsAnEmptySlotAndRefusesOutOfRangeTargets)
{
    const int32_t a = Path_Add();
    Path_Get(a)->AddPoint(3, 4, 100);
    Path_Get(a)->SetKind(1);
    const int32_t b = Path_Add();
    // Deleting leaves slot b inside the table but empty, which is a valid target for an
    // assignment. Index 5 is beyond the table and is refused both as target and as source.
    Path_Delete(b);
    EXPECT_TRUE(Path_Assign(b, a));
    ASSERT_TRUE(Path_Exists(b));
    EXPECT_STREQ(Path_GetName(b), "");
    EXPECT_EQ(Path_Get(b)->GetKind(), 1);
    EXPECT_EQ(Path_Get(b)->GetPoint(0).x, 3);
    EXPECT_FALSE(Path_Assign(5, a));
    EXPECT_FALSE(Path_Assign(a, 5));
}

} // namespace
