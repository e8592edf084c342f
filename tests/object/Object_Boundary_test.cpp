/*
 * Places instances inside, across and beyond the edges of the room and of its views, runs one pass
 * of HandleOther and compares the events it logged. The fixture's object listens to every event
 * concerned, so an unwanted one appears in the log as well. A log line names the instance by
 * object and number, then the event type and subtype. Shapes are given as a hand-set box or as a
 * bare position, because the two are tested differently.
 */
#include <gtest/gtest.h>

#include "graphics/Graphics_Support.h"
#include "room/Room_Main.h"
#include "StepWorld.h"

namespace {

// The view events are bases to which the view's index is added: view 3 gives 43 for outside and 53
// for boundary.
enum : int32_t { OUTSIDE = 0, BOUNDARY = 1, OUTSIDE_VIEW0 = 40, BOUNDARY_VIEW0 = 50 };

class Boundary : public StepWorld {
protected:
    void SetUp() override
    {
        StepWorld::SetUp();
        room.m_width = 100;
        room.m_height = 80;
        SetSprites({1});
        std::vector<std::pair<int32_t, int32_t>> events = {{EVENT_OTHER, OUTSIDE}, {EVENT_OTHER, BOUNDARY}};
        for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
            events.push_back({EVENT_OTHER, OUTSIDE_VIEW0 + k});
            events.push_back({EVENT_OTHER, BOUNDARY_VIEW0 + k});
        }
        Play({WithEvents("obj_probe", events)});
    }
    void TearDown() override
    {
        // Cameras live in a global manager, so those a test created are released here and do not
        // reach the next one.
        g_CameraManager.Free();
        StepWorld::TearDown();
    }
    // An instance with a sprite, tested by this box.
    CInstance* Boxed(float left, float top, float right, float bottom)
    {
        CInstance* instance = Make(0);
        // The object has no sprite of its own. Without one the instance would be tested by its
        // position and the box ignored.
        instance->i_spriteindex = 0;
        instance->i_bbox[0] = left;
        instance->i_bbox[1] = top;
        instance->i_bbox[2] = right;
        instance->i_bbox[3] = bottom;
        // A dirty box is recomputed before the tests, which would overwrite the four edges set
        // above.
        instance->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
        return instance;
    }
    // An instance without sprite or mask, tested by its position.
    CInstance* Pointed(float x, float y)
    {
        CInstance* instance = Make(0, x, y);
        instance->i_spriteindex = -1;
        return instance;
    }
    // Switches on the room's views as well as this one. A camera of -1 stands for none.
    void View(int32_t k, int32_t camera)
    {
        room.m_viewsEnabled = true;
        room.m_views[k].visible = true;
        room.m_views[k].cameraId = camera;
    }
    int32_t Camera(float x, float y, float w, float h, float angle = 0)
    {
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->m_viewX = x;
        camera->m_viewY = y;
        camera->m_viewWidth = w;
        camera->m_viewHeight = h;
        camera->m_angle = angle;
        // The fields are written directly, so the change has to be marked by hand.
        camera->m_dirty = true;
        return camera->m_id;
    }
    Log Step()
    {
        HandleOther();
        return Take();
    }
};

TEST_F(Boundary, OutsideRoomFiresOnceEachTimeTheInstanceLeaves)
{
    CInstance* walker = Pointed(50, 40);
    std::vector<int> fired;
    // The room is 100 wide. The step to -5 leaves it and fires; -6 and -7 are still outside and
    // stay silent; 50 comes back in, so 120 can fire again. That gives steps 1 and 5.
    const float xs[] = {50, -5, -6, -7, 50, 120};
    for (int i = 0; i < 6; ++i) {
        walker->i_x = xs[i];
        for (const std::string& line : Step()) {
            if (line == "obj_probe#0 7,0") fired.push_back(i);
        }
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 5}));
}

TEST_F(Boundary, TheBoundaryIsCrossedByAnyPartBeyondAnEdge)
{
    // Touching an edge is not crossing it: the box 0,0 to 100,80 fills the room and fires nothing.
    // A box from -0.5 to 20 crosses, while one from -30 to -1 lies wholly beyond and gets both
    // events.
    const struct {
        float left, top, right, bottom;
        bool crosses, outside;
    } rows[] = {
        {0, 0, 100, 80, false, false},
        {-0.5f, 10, 20, 20, true, false},
        {80, 10, 100.5f, 20, true, false},
        {10, -1, 20, 5, true, false},
        {-30, 10, -1, 20, true, true},
        {10, 81, 20, 90, true, true},
    };
    for (const auto& row : rows) {
        CInstance* instance = Boxed(row.left, row.top, row.right, row.bottom);
        Log log = Step();
        EXPECT_EQ(std::count(log.begin(), log.end(), Name(instance) + " 7,1"), row.crosses ? 1 : 0) << row.left << "," << row.top;
        EXPECT_EQ(std::count(log.begin(), log.end(), Name(instance) + " 7,0"), row.outside ? 1 : 0) << row.left << "," << row.top;
        instance->m_Instflags |= INSTANCE_DESTROYED;
    }
}

TEST_F(Boundary, AnInstanceWithoutShapeIsTestedByItsPositionOnly)
{
    Pointed(0, 0);
    Pointed(-0.5f, 40);
    // The point at 0,0 lies on the edge and counts as inside. The other fires both events, outside
    // first.
    EXPECT_EQ(Step(), (Log{"obj_probe#1 7,0", "obj_probe#1 7,1"}));
}

TEST_F(Boundary, SecondTreeInstancesGetOutsideRoomButNoBoundaryOrViewEvents)
{
    // This view would send 7,40 to an ordinary instance whose box misses the origin, so its
    // absence below is due to the flag.
    View(0, -1);
    CInstance* ui = Boxed(-30, -30, -20, -20);
    ui->m_Instflags |= INSTANCE_SECOND_TREE;
    EXPECT_EQ(Step(), (Log{"obj_probe#0 7,0"}));
}

TEST_F(Boundary, DisabledViewsFireNoViewEvents)
{
    View(0, -1);
    room.m_viewsEnabled = false;
    Boxed(10, 10, 20, 20);
    EXPECT_EQ(Step(), Log{});
}

TEST_F(Boundary, AViewWithoutCameraHasBoundsAtTheOrigin)
{
    View(3, -1);
    Boxed(10, 10, 20, 20);  // misses 0..0: outside
    Boxed(-5, -5, 5, 5);    // holds the origin: on the boundary
    Pointed(10, 10);        // outside, never on a boundary
    // The box around the origin also crosses the room's edge, hence the leading 7,1. The outside
    // events of the view come for all instances before its boundary events.
    EXPECT_EQ(Step(), (Log{"obj_probe#1 7,1", "obj_probe#0 7,43", "obj_probe#2 7,43", "obj_probe#1 7,53"}));
}

TEST_F(Boundary, ACameraViewFiresOutsideAndBoundaryEventsByItsArea)
{
    View(1, Camera(100, 100, 200, 150));
    // Large enough for every box below to lie inside the room, which leaves the view events alone
    // in the log.
    room.m_width = room.m_height = 1000;
    // The view covers 100 to 300 across and 100 to 250 down. The box from 90 to 110 straddles its
    // left edge, and the one starting at 310 misses it on the right.
    const struct {
        float left, top, right, bottom;
        const char* expected; // the instance's view events
    } rows[] = {
        {150, 150, 160, 160, ""},
        {90, 150, 110, 160, "7,51"},
        {290, 240, 310, 260, "7,51"},
        {10, 10, 20, 20, "7,41"},
        {310, 150, 320, 160, "7,41"},
    };
    for (const auto& row : rows) {
        CInstance* instance = Boxed(row.left, row.top, row.right, row.bottom);
        std::string seen;
        for (const std::string& line : Step()) {
            // The space after the name keeps #1 from matching #10. Events are joined without a
            // separator, so a second one would also fail the comparison.
            if (line.rfind(Name(instance) + " ", 0) == 0) seen += line.substr(line.find(' ') + 1);
        }
        EXPECT_EQ(seen, row.expected) << row.left << "," << row.top;
        instance->m_Instflags |= INSTANCE_DESTROYED;
    }
}

TEST_F(Boundary, ATurnedCameraTestsAgainstItsTurnedEdges)
{
    // A 100 x 100 view around (200, 200) turned by 45 degrees: its corners
    // lie on the axes through the centre, about 70.7 away.
    View(2, Camera(150, 150, 100, 100, 45));
    room.m_width = room.m_height = 1000;
    Pointed(200, 200);            // the centre
    Pointed(140, 140);            // inside the bounds, beyond an edge
    Boxed(135, 135, 140, 140);    // the same corner, as a box
    Boxed(195, 195, 205, 205);    // well inside
    Boxed(190, 120, 210, 140);    // over the top corner
    // At 45 degrees a point is inside while its distances from the centre in x and y add up to at
    // most about 70.7. For 140,140 they are 60 + 60 = 120, so it is outside although the upright
    // bounds, from about 129.3 to 270.7, contain it.
    EXPECT_EQ(Step(), (Log{"obj_probe#1 7,42", "obj_probe#2 7,42", "obj_probe#4 7,52"}));
}

TEST_F(Boundary, ADirtyBoxIsRecomputedBeforeTheTests)
{
    CInstance* instance = Boxed(10, 10, 20, 20);
    instance->m_Instflags |= INSTANCE_BBOX_DIRTY;
    Step();
    // The cleared flag is the evidence that the pass recomputed the box; the new edges themselves
    // are not compared.
    EXPECT_EQ(instance->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
}

} // namespace
