// The "other" events that depend on where an instance is: outside the room,
// intersecting its boundary, outside a view and on a view's boundary.
//
// An instance with a shape (its sprite or mask names a sprite) is tested by
// its box, any other by its position. Every comparison is in single
// precision, the views' integer bounds converted to float.

#include "object/Object_Lists.h"
#include "debug/Profiler.h"

#include <cmath>

#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "graphics/Graphics_Support.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

enum : int32_t {
    OTHER_OUTSIDE_ROOM = 0,
    OTHER_INTERSECT_BOUNDARY = 1,
    OTHER_OUTSIDE_VIEW = 40,
    OTHER_BOUNDARY_VIEW = 50,
};

// Instances on the second collision tree (UI layers) take no boundary or
// view events.
constexpr uint32_t kSkipViewFlags = INSTANCE_INACTIVE_MASK | INSTANCE_SECOND_TREE;

struct Point {
    float x, y;
};

// The area a view shows: its corners in room coordinates, the edges between
// them, integer bounds, and whether a camera gave the corners.
struct ViewArea {
    Point corner[4];
    Point edge[4];
    int32_t left, top, right, bottom;
    bool hasCamera;
    // +1 when the corners run so that the inside of each edge has a positive
    // side value, -1 when they run the other way.
    float orientation;

    // Positive inside edge i, whichever way the camera's matrix turns the
    // corners, so one rule serves both orientations.
    float Side(int i, Point p) const
    {
        const float s = (p.y - corner[i].y) * edge[i].x - (p.x - corner[i].x) * edge[i].y;
        return s * orientation;
    }
};

struct Box {
    float left, top, right, bottom;

    void Corners(Point out[4]) const
    {
        out[0] = {left, top};
        out[1] = {right, top};
        out[2] = {right, bottom};
        out[3] = {left, bottom};
    }
};

bool HasShape(const CInstance* instance) { return Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex); }

Box CurrentBox(CInstance* instance)
{
    if ((instance->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    return {instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2], instance->i_bbox[3]};
}

bool ViewEnabled(const CRoom* room, int32_t k) { return room->m_viewsEnabled && room->m_views[k].visible; }

// A point of clip space (u, v, depth 0) in the room: row vector times the
// inverse view-projection, divided by w.
Point Transform(const GRMatrix& m, float u, float v)
{
    const float w = u * m.m[3] + v * m.m[7] + m.m[15];
    return {(u * m.m[0] + v * m.m[4] + m.m[12]) / w, (u * m.m[1] + v * m.m[5] + m.m[13]) / w};
}

ViewArea ComputeViewArea(const CView& view)
{
    ViewArea area = {};
    area.orientation = 1;
    CCamera* camera = g_CameraManager.GetCamera(view.cameraId);
    if (camera == nullptr) return area;
    if (camera->IsDirty()) camera->Rebuild();
    GRMatrix m;
    camera->GetInvViewProjMatrix(&m);
    area.corner[0] = Transform(m, -1, 1);
    area.corner[1] = Transform(m, 1, 1);
    area.corner[2] = Transform(m, 1, -1);
    area.corner[3] = Transform(m, -1, -1);
    float minX = area.corner[0].x, maxX = minX, minY = area.corner[0].y, maxY = minY;
    for (int i = 0; i < 4; ++i) {
        const Point& c = area.corner[i];
        const Point& n = area.corner[(i + 1) % 4];
        area.edge[i] = {n.x - c.x, n.y - c.y};
        minX = std::fmin(minX, c.x);
        maxX = std::fmax(maxX, c.x);
        minY = std::fmin(minY, c.y);
        maxY = std::fmax(maxY, c.y);
    }
    area.left = int32_t(minX);
    area.right = int32_t(maxX);
    area.top = int32_t(minY);
    area.bottom = int32_t(maxY);
    const float turn = area.edge[0].x * area.edge[1].y - area.edge[0].y * area.edge[1].x;
    area.orientation = turn < 0 ? -1.0f : 1.0f;
    area.hasCamera = true;
    return area;
}

bool BoxMissesBounds(const Box& b, const ViewArea& a)
{
    return b.right < float(a.left) || b.left > float(a.right) || b.bottom < float(a.top) || b.top > float(a.bottom);
}

// ---- the four tests ----------------------------------------------------------------

bool OutsideRoom(CInstance* instance, const CRoom* room)
{
    const float w = float(room->m_width), h = float(room->m_height);
    if (!HasShape(instance)) return instance->i_x < 0 || instance->i_x > w || instance->i_y < 0 || instance->i_y > h;
    const Box b = CurrentBox(instance);
    return b.right < 0 || b.left > w || b.bottom < 0 || b.top > h;
}

bool IntersectsBoundary(CInstance* instance, const CRoom* room)
{
    const float w = float(room->m_width), h = float(room->m_height);
    if (!HasShape(instance)) return instance->i_x < 0 || instance->i_x > w || instance->i_y < 0 || instance->i_y > h;
    const Box b = CurrentBox(instance);
    return b.left < 0 || b.right > w || b.top < 0 || b.bottom > h;
}

bool OutsideView(CInstance* instance, const ViewArea& a)
{
    if (!HasShape(instance)) {
        const Point p = {instance->i_x, instance->i_y};
        if (p.x < float(a.left) || p.x > float(a.right) || p.y < float(a.top) || p.y > float(a.bottom)) return true;
        if (!a.hasCamera) return false;
        for (int i = 0; i < 4; ++i) {
            if (a.Side(i, p) < 0) return true;
        }
        return false;
    }
    const Box b = CurrentBox(instance);
    if (BoxMissesBounds(b, a)) return true;
    if (!a.hasCamera) return false;
    Point corners[4];
    b.Corners(corners);
    // Wholly beyond one edge.
    for (int i = 0; i < 4; ++i) {
        bool allBeyond = true;
        for (const Point& c : corners) allBeyond = allBeyond && a.Side(i, c) <= 0;
        if (allBeyond) return true;
    }
    return false;
}

bool OnViewBoundary(CInstance* instance, const ViewArea& a)
{
    const Box b = CurrentBox(instance);
    if (BoxMissesBounds(b, a)) return false;
    if (!a.hasCamera) {
        const bool inside = b.left > float(a.left) && b.right < float(a.right) && b.top > float(a.top) && b.bottom < float(a.bottom);
        return !inside;
    }
    Point corners[4];
    b.Corners(corners);
    bool someCornerBeyond = false;
    for (int i = 0; i < 4; ++i) {
        bool someCornerInside = false;
        for (const Point& c : corners) {
            const float s = a.Side(i, c);
            someCornerInside = someCornerInside || s > 0;
            someCornerBeyond = someCornerBeyond || s < 0;
        }
        // Wholly beyond this edge: not on the boundary.
        if (!someCornerInside) return false;
    }
    return someCornerBeyond;
}

// ---- the sub-passes ------------------------------------------------------------------

struct RoomWalk {
    const CRoom* room;
};

void VisitOutsideRoom(CInstance* instance, void* user)
{
    const bool outside = OutsideRoom(instance, static_cast<RoomWalk*>(user)->room);
    // Fires once per leaving: the flag remembers the last test.
    if (outside && (instance->m_Instflags & INSTANCE_WAS_OUTSIDE) == 0) PerformEvent_Safe(instance, instance, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
    if (outside) instance->m_Instflags |= INSTANCE_WAS_OUTSIDE;
    else instance->m_Instflags &= ~INSTANCE_WAS_OUTSIDE;
}

void VisitBoundary(CInstance* instance, void* user)
{
    if (IntersectsBoundary(instance, static_cast<RoomWalk*>(user)->room))
        PerformEvent_Safe(instance, instance, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
}

struct ViewWalk {
    const ViewArea* area;
    int32_t number;
};

void VisitOutsideView(CInstance* instance, void* user)
{
    const auto* walk = static_cast<ViewWalk*>(user);
    if (OutsideView(instance, *walk->area)) PerformEvent_Safe(instance, instance, EVENT_OTHER, walk->number);
}

void VisitViewBoundary(CInstance* instance, void* user)
{
    const auto* walk = static_cast<ViewWalk*>(user);
    if (HasShape(instance) && OnViewBoundary(instance, *walk->area)) PerformEvent_Safe(instance, instance, EVENT_OTHER, walk->number);
}

// One stamp for all eight views.
void ViewPass(const CRoom* room, const ViewArea* areas, int32_t firstNumber, void (*visit)(CInstance*, void*))
{
    const int64_t stamp = ObjectLists_BeginPass();
    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
        if (!ViewEnabled(room, k)) continue;
        ViewWalk walk = {&areas[k], firstNumber + k};
        ObjectLists_Walk(EVENT_OTHER, walk.number, stamp, kSkipViewFlags, visit, &walk);
    }
}

} // namespace

void HandleOther()
{
    const ProfilerScope profile(PROFILE_HANDLE_OTHER);
    const CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    RoomWalk walk = {room};
    ObjectLists_Walk(EVENT_OTHER, OTHER_OUTSIDE_ROOM, ObjectLists_BeginPass(), INSTANCE_INACTIVE_MASK, VisitOutsideRoom, &walk);
    ObjectLists_Walk(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, ObjectLists_BeginPass(), kSkipViewFlags, VisitBoundary, &walk);
    ViewArea areas[ROOM_VIEW_COUNT] = {};
    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
        if (ViewEnabled(room, k)) areas[k] = ComputeViewArea(room->m_views[k]);
    }
    ViewPass(room, areas, OTHER_OUTSIDE_VIEW, VisitOutsideView);
    ViewPass(room, areas, OTHER_BOUNDARY_VIEW, VisitViewBoundary);
}
