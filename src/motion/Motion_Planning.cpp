/*
 * Moves an instance toward a goal by testing candidate places through the installed hooks and
 * taking the first free one. The step functions change the instance directly. The path functions
 * repeat the same moves on the real instance while a SimulatedWalk collects the places, writes the
 * path and restores the instance when it goes out of scope. The turning moves share g_Settings, so
 * a change there affects later steps and paths alike.
 */
#include "motion/Motion_Planning.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion/Motion_Hooks.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "path/Path_Class.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMaxIdleSteps = 101;

PotentialSettings g_Settings;

bool PlaceFree(CInstance* self, float x, float y, int32_t target, bool checkAll)
{
    // The table is fetched for each test, so newly installed hooks count from the next one on.
    const MotionPlaceHooks& place = Motion_GetPlaceHooks();
    if (target != MOTION_ANY_SOLID) return !place.placeMeeting(self, target, x, y);
    return checkAll ? place.placeEmpty(self, x, y, TARGET_ALL) : place.placeFree(self, x, y);
}

float Normalised(float degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 below.
    const float d = std::fmod(degrees, 360.0f);
    return d < 0 ? d + 360 : d;
}

// Turns toward the place and moves there when it is free; whether it moved.
bool MoveIfFree(CInstance* self, float x, float y, int32_t target, bool checkAll)
{
    if (!PlaceFree(self, x, y, target, checkAll)) return false;
    // The direction is worked out before the move; afterwards both points would be the same and
    // give 0.
    self->SetDirection(Motion_PointDirection(self->i_x, self->i_y, x, y));
    self->SetPosition(x, y);
    return true;
}

// The goal, when it is within the step, else the place a step toward it.
bool LinearCandidate(const CInstance* self, float x, float y, float step, float* cx, float* cy)
{
    const float dx = x - self->i_x, dy = y - self->i_y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // With a step of 0 or more, a distance of 0 ends here, so the divisions below never divide by
    // zero.
    if (distance <= step) {
        *cx = x;
        *cy = y;
        return true;
    }
    *cx = self->i_x + dx * step / distance;
    *cy = self->i_y + dy * step / distance;
    return false;
}

float DistanceTo(const CInstance* self, float x, float y)
{
    const float dx = x - self->i_x, dy = y - self->i_y;
    return std::sqrt(dx * dx + dy * dy);
}

// Directions g, g, g - r, g + r, ... for r below 180; the on-the-spot turn
// when none moved. Whether the instance moved.
bool TurnTowards(CInstance* self, float x, float y, float step, int32_t target, bool checkAll)
{
    const float goal = Motion_PointDirection(self->i_x, self->i_y, x, y);
    // The settings keep rotationStep at 1 or more, which makes the loop end. At 10, r stops at
    // 170, giving at most 36 tries.
    for (float r = 0; r < 180; r += g_Settings.rotationStep) {
        if (Motion_PotentialTryDirection(goal - r, self, step, target, checkAll)) return true;
        if (Motion_PotentialTryDirection(goal + r, self, step, target, checkAll)) return true;
    }
    // Turning on the spot shifts the range of directions the rotation limit allows, so a blocked
    // instance may find a way on a later step.
    if (g_Settings.onSpot) self->SetDirection(self->i_direction + g_Settings.maxRotation);
    return false;
}

// The instance's place and direction, put back however the walk ends; the
// walk's points go into the path at once, so it computes them a single time.
class SimulatedWalk {
public:
    SimulatedWalk(CInstance* self, CPath* path) : m_self(self), m_path(path), m_x(self->i_x), m_y(self->i_y), m_direction(self->i_direction)
    {
        Add(m_x, m_y);
    }
    ~SimulatedWalk()
    {
        // This runs on failed walks too, so the path then holds the points up to where the walk
        // stopped.
        m_path->LoadFromChunk(PATH_KIND_STRAIGHT, false, m_path->GetPrecision(), m_points.data(), int32_t(m_points.size()));
        m_self->SetPosition(m_x, m_y);
        m_self->SetDirection(m_direction);
    }
    SimulatedWalk(const SimulatedWalk&) = delete;
    SimulatedWalk& operator=(const SimulatedWalk&) = delete;

    void Add(float x, float y)
    {
        // The first point has nothing before it and adds no length.
        if (!m_points.empty()) {
            const float dx = x - m_points.back().x, dy = y - m_points.back().y;
            m_length += std::sqrt(dx * dx + dy * dy);
        }
        m_points.push_back({x, y, MOTION_POINT_SPEED});
    }
    void AddSelf() { Add(m_self->i_x, m_self->i_y); }
    float Length() const { return m_length; }

private:
    CInstance* m_self;
    CPath* m_path;
    float m_x;
    float m_y;
    float m_direction;
    std::vector<PathPoint> m_points;
    float m_length = 0;
};

bool AtGoal(const CInstance* self, float x, float y) { return self->i_x == x && self->i_y == y; }

} // namespace

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) {
        if (dy > 0) return 270;
        return dy < 0 ? 90 : 0;
    }
    const float a = std::atan2(dy, dx) * 180 / kPi;
    // Flips the angle for y growing downwards: dx 1, dy -1 gives -45 and returns 45; dx 1, dy 1
    // gives 45 and returns 315.
    return a <= 0 ? -a : 360 - a;
}

bool Motion_LinearStep(CInstance* self, float x, float y, float step, int32_t target, bool checkAll)
{
    if (AtGoal(self, x, y)) return true;
    float cx, cy;
    const bool reached = LinearCandidate(self, x, y, step, &cx, &cy);
    // The outcome of the move is not returned: true means the goal was within one step, even if
    // its place was blocked.
    MoveIfFree(self, cx, cy, target, checkAll);
    return reached;
}

bool Motion_LinearPath(CInstance* self, CPath* path, float xgoal, float ygoal, float step, int32_t target, bool checkAll)
{
    // Checked before the walk exists, so a refused call leaves the path alone.
    if (path == nullptr || step <= 0) return false;
    SimulatedWalk walk(self, path);
    for (;;) {
        if (AtGoal(self, xgoal, ygoal)) {
            walk.Add(xgoal, ygoal);
            return true;
        }
        float cx, cy;
        const bool reached = LinearCandidate(self, xgoal, ygoal, step, &cx, &cy);
        const bool moved = MoveIfFree(self, cx, cy, target, checkAll);
        if (reached) {
            walk.Add(xgoal, ygoal);
            return true;
        }
        // A blocked instance would get the same candidate again, so going on would never end.
        if (!moved) return false;
        walk.AddSelf();
    }
}

bool Motion_PotentialTryDirection(float direction, CInstance* self, float step, int32_t target, bool checkAll)
{
    float difference = std::fabs(Normalised(self->i_direction) - Normalised(direction));
    // Takes the shorter way round: facing 350 and trying 10 differ by 340, which becomes 20.
    if (difference > 180) difference = 360 - difference;
    if (difference > g_Settings.maxRotation) return false;
    const float radians = direction * kPi / 180;
    const float c = std::cos(radians), s = std::sin(radians);
    const float ahead = step * g_Settings.ahead;
    // With a step of 4 and ahead of 3, the place 12 away must be free as well as the one 4 away.
    if (!PlaceFree(self, self->i_x + c * ahead, self->i_y - s * ahead, target, checkAll)) return false;
    const float x = self->i_x + c * step, y = self->i_y - s * step;
    if (!PlaceFree(self, x, y, target, checkAll)) return false;
    self->SetDirection(direction);
    self->SetPosition(x, y);
    return true;
}

bool Motion_PotentialStep(CInstance* self, float x, float y, float step, int32_t target, bool checkAll)
{
    if (AtGoal(self, x, y)) return true;
    if (DistanceTo(self, x, y) <= step) {
        MoveIfFree(self, x, y, target, checkAll);
        return true;
    }
    TurnTowards(self, x, y, step, target, checkAll);
    return false;
}

bool Motion_PotentialPath(CInstance* self, CPath* path, float xgoal, float ygoal, float step, float factor, int32_t target, bool checkAll)
{
    if (path == nullptr || factor < 1 || step <= 0) return false;
    // Taken before the walk moves the instance. With factor 2 and a goal 100 away, the walk gives
    // up once it is longer than 200.
    const float limit = factor * DistanceTo(self, xgoal, ygoal);
    SimulatedWalk walk(self, path);
    int32_t idle = 0;
    for (;;) {
        if (AtGoal(self, xgoal, ygoal) || DistanceTo(self, xgoal, ygoal) <= step) {
            if (!AtGoal(self, xgoal, ygoal)) MoveIfFree(self, xgoal, ygoal, target, checkAll);
            walk.Add(xgoal, ygoal);
            return true;
        }
        const float before = walk.Length();
        TurnTowards(self, xgoal, ygoal, step, target, checkAll);
        walk.AddSelf();
        if (walk.Length() > limit) return false;
        // Only steps without movement in a row count, which leaves time for turning on the spot to
        // open a direction.
        idle = walk.Length() == before ? idle + 1 : 0;
        if (idle >= kMaxIdleSteps) return false;
    }
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot)
{
    g_Settings = {std::max(maxRotation, 1.0f), std::max(rotationStep, 1.0f), std::max(ahead, 1.0f), onSpot};
}
