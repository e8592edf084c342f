// Instance boxes and the instance-level collision tests.
//
// A box is recomputed only when INSTANCE_BBOX_DIRTY says so; the cheap
// box rejection runs before any rotated-box or per-pixel test. In the
// collision compatibility mode boxes are whole pixels with right and bottom
// inclusive, so overlap tests widen by one pixel.
#include <algorithm>
#include "debug/Profiler.h"
#include <cmath>

#include "animation/Skeleton_Instance.h"
#include "code/Code_Error.h"
#include "base/MathConstants.h"
#include "collision/Collision_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "physics/Physics_Main.h"
#include "platform/Console.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// The ellipse tests' rejection tolerance outside compatibility mode.
constexpr float kEllipseTolerance = -0.00001f;

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
float RoundEven(float value) { return std::rint(value); }

// A compatibility box over pixels 10 to 19 stores 19 as its right edge but covers the space up to
// 20; adding 1 gives that end back. Other boxes store the end itself.
float Tolerance() { return g_CollisionCompatMode ? 1.0f : 0.0f; }

// Narrower than INSTANCE_INACTIVE_MASK: a deactivated instance is not gone, so the tests below
// still answer for it and callers that want it skipped must filter it themselves.
bool IsGone(const CInstance* instance) { return (instance->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED)) != 0; }

bool HasFrames(const CSprite* sprite) { return sprite != nullptr && sprite->m_numb > 0; }

// Keeps a null name from reaching a %s of the error texts.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The order is x0, x1, y0, y1, unlike the left, top, right, bottom of i_bbox, and the initialisers
// are positional. A negative scale makes x0 larger than x1, so the pairs are not sorted.
struct Extents {
    float x0, x1, y0, y1;
};

// The mask's collision box about the origin, scaled, before rotation.
Extents MaskExtents(const CInstance* instance, const CSprite* mask)
{
    const float xs = instance->i_imagescalex;
    const float ys = instance->i_imagescaley;
    // The nine-slice box comes back already scaled and relative to the origin, so neither is
    // applied again.
    if (mask->NineSliceEnabled()) {
        const SpriteRect q = mask->ComputeBoundingBox(xs, ys);
        return {q.left, q.right, q.top, q.bottom};
    }
    const SpriteRect& b = mask->m_bbox;
    const float ox = float(mask->m_xorigin);
    const float oy = float(mask->m_yorigin);
    // The + 1 turns the last pixel covered into the end of the box. With pixels 0 to 15, origin 8
    // and scale 2, x0 is 2 * (0 - 8) = -16 and x1 is (15 - 8 + 1) * 2 = 16; scale -2 gives 16 and
    // -16.
    return {xs * (std::min(b.left, b.right) - ox), (std::max(b.left, b.right) - ox + 1) * xs,
            ys * (std::min(b.top, b.bottom) - oy), (std::max(b.top, b.bottom) - oy + 1) * ys};
}

void SetBox(CInstance* instance, float left, float top, float right, float bottom)
{
    instance->i_bbox[BBOX_LEFT] = left;
    instance->i_bbox[BBOX_TOP] = top;
    instance->i_bbox[BBOX_RIGHT] = right;
    instance->i_bbox[BBOX_BOTTOM] = bottom;
}

void ComputeUnrotatedBox(CInstance* instance, const CSprite* mask)
{
    const float x = instance->i_x;
    const float y = instance->i_y;
    // Leaves before the rounding, the swap and the compatibility adjustment below; the edges are
    // used as the sprite gives them.
    if (mask->NineSliceEnabled()) {
        const SpriteRect q = mask->ComputeBoundingBox(instance->i_imagescalex, instance->i_imagescaley);
        SetBox(instance, x + q.left, y + q.top, x + q.right, y + q.bottom);
        return;
    }
    const SpriteRect& b = mask->m_bbox;
    const float xs = instance->i_imagescalex;
    const float ys = instance->i_imagescaley;
    // With x 100, origin 8, pixels 0 to 15 and scale 1, left is 92 and right is 16 + 92 = 108. At
    // scale -1 left comes out as 108 and right as 92, which is why the edges are sorted further
    // down.
    float left = (b.left - float(mask->m_xorigin)) * xs + x;
    float right = xs * (b.right - b.left + 1) + left;
    float top = (b.top - float(mask->m_yorigin)) * ys + y;
    float bottom = ys * (b.bottom - b.top + 1) + top;
    if (g_CollisionCompatMode) {
        left = RoundEven(left);
        right = RoundEven(right);
        top = RoundEven(top);
        bottom = RoundEven(bottom);
    }
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Must follow the swap, so that the pixel comes off the true right edge. In the mirrored case
    // above, 108 and 92 become 92 and 107; subtracting first would give 91 and 108.
    if (g_CollisionCompatMode) {
        right -= 1;
        bottom -= 1;
    }
    SetBox(instance, left, top, right, bottom);
}

// Finds the extremes of the four turned corners without building them. A point (u, v) lands at x +
// k*u + m*v and y + k*v - m*u, and as u and v vary independently, the smallest sum is the sum of
// the smallest terms.
void ComputeRotatedBox(CInstance* instance, const CSprite* mask)
{
    Extents e = MaskExtents(instance, mask);
    // Compatibility mode takes one pixel off right and bottom at the end. Nine-slice extents lack
    // the + 1 that plain ones get in MaskExtents, so it is added here first.
    if (mask->NineSliceEnabled() && g_CollisionCompatMode) {
        e.x1 += 1;
        e.y1 += 1;
    }
    const float theta = instance->i_imageangle * kPiF / 180.0f;
    const float k = std::cos(theta);
    const float m = std::sin(theta);
    const float x = instance->i_x;
    const float y = instance->i_y;
    // At 90 degrees k is about 0 and m is 1, so extents of -16..16 by -4..4 give x - 4, x + 4, y -
    // 16 and y + 16: width and height trade places.
    float left = x + std::min(k * e.x0, k * e.x1) + std::min(m * e.y0, m * e.y1);
    float right = x + std::max(k * e.x0, k * e.x1) + std::max(m * e.y0, m * e.y1);
    // The x term is subtracted in y, so the top edge takes the largest m*x and the bottom edge the
    // smallest.
    float top = y + std::min(k * e.y0, k * e.y1) - std::max(m * e.x0, m * e.x1);
    float bottom = y + std::max(k * e.y0, k * e.y1) - std::min(m * e.x0, m * e.x1);
    if (g_CollisionCompatMode) {
        left = RoundEven(left);
        top = RoundEven(top);
        // No swap is needed before the subtraction, as min and max have already put the edges in
        // order.
        right = RoundEven(right) - 1;
        bottom = RoundEven(bottom) - 1;
    }
    SetBox(instance, left, top, right, bottom);
}

// ---- separating axes ------------------------------------------------------------------

struct Axis {
    float x, y;
};

// Separated relies on min not exceeding max, so whoever fills one has to sort its ends.
struct Interval {
    float min, max;
};

// The unit normal of the edge a -> b; (0, 0) for an edge of no length,
// which separates nothing.
Axis EdgeNormal(const RotatedBox::Corner& a, const RotatedBox::Corner& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // On a zero axis every point projects to 0, so two shapes both give [0, 0] and count as
    // touching. The test also avoids a division by zero.
    if (length == 0) return {0, 0};
    // The edge (0, 0) to (3, 4) has length 5 and gives (-0.8, 0.6).
    return {-dy / length, dx / length};
}

float Project(const Axis& axis, float x, float y) { return axis.x * x + axis.y * y; }

Interval ProjectBox(const Axis& axis, const RotatedBox& box)
{
    // Both ends start from the first corner. Starting from 0 would stretch the interval to the
    // origin and hide real gaps.
    Interval out = {Project(axis, box.corners[0].x, box.corners[0].y), 0};
    out.max = out.min;
    for (int i = 1; i < 4; ++i) {
        const float p = Project(axis, box.corners[i].x, box.corners[i].y);
        out.min = std::min(out.min, p);
        out.max = std::max(out.max, p);
    }
    return out;
}

// Touching intervals overlap.
bool Separated(const Interval& a, const Interval& b) { return a.max < b.min || a.min > b.max; }

// Sorted, so the direction in which the line was given does not matter.
Interval Segment(const Axis& axis, float x1, float y1, float x2, float y2)
{
    const float a = Project(axis, x1, y1);
    const float b = Project(axis, x2, y2);
    return {std::min(a, b), std::max(a, b)};
}

// The corners go round the rectangle, so sides 0-1 and 1-2 are perpendicular, as the tests assume.
// Unsorted coordinates do no harm: they flip normals but change no gap.
RotatedBox RectangleBox(float x1, float y1, float x2, float y2)
{
    return {{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
}

// Where a line piece crosses x, by its slope.
float LineYAt(float x1, float y1, float x2, float y2, float x)
{
    // For (0, 0) to (10, 20) at x 5 this gives 10. A vertical piece has no slope and yields its
    // first y instead of dividing by zero.
    return x2 == x1 ? y1 : y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

} // namespace

// Opposite sides are parallel, so two normals from either box cover all eight sides. One axis with
// a gap proves the boxes apart; without a gap on the four, they overlap.
bool RotatedBox::IntersectsBox(const RotatedBox& other) const
{
    const Axis axes[4] = {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2]),
                          EdgeNormal(other.corners[0], other.corners[1]), EdgeNormal(other.corners[1], other.corners[2])};
    for (const Axis& axis : axes) {
        if (Separated(ProjectBox(axis, *this), ProjectBox(axis, other))) return false;
    }
    return true;
}

bool RotatedBox::IntersectsEllipse(float cx, float cy, float rx, float ry)
{
    // Radii of 20 and 10 give k = 0.5, and squeezing x by it leaves a circle of radius 10. rx must
    // not be 0; CollisionEllipse ensures that by sending thin ellipses to the rectangle test
    // first.
    const float k = std::fabs(ry / rx);
    for (Corner& corner : corners) corner.x *= k;
    cx *= k;
    const float radius = std::fabs(ry);
    // Taken after the scaling, because squeezing a turned box makes it a parallelogram whose
    // normals differ from those of the original sides.
    const Axis axes[2] = {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2])};
    for (const Axis& axis : axes) {
        // The circle projects to its centre plus or minus the radius because EdgeNormal returns
        // unit vectors; a longer axis would need the radius scaled too.
        const float centre = Project(axis, cx, cy);
        if (Separated(ProjectBox(axis, *this), {centre - radius, centre + radius})) return false;
    }
    return true;
}

bool RotatedBox::IntersectsLine(float x1, float y1, float x2, float y2) const
{
    const Corner start = {x1, y1};
    const Corner end = {x2, y2};
    // The third axis is the normal of the line itself, on which the line shrinks to one value. It
    // catches a diagonal that passes a corner, where both box axes still show an overlap. A line
    // of no length gives a zero axis and is tested as a point.
    const Axis axes[3] = {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2]), EdgeNormal(start, end)};
    for (const Axis& axis : axes) {
        if (Separated(ProjectBox(axis, *this), Segment(axis, x1, y1, x2, y2))) return false;
    }
    return true;
}

bool RotatedBox::ContainsPoint(float x, float y) const
{
    // A point has no sides of its own, so the two directions of the box are enough. Points exactly
    // on an edge are inside.
    const Axis axes[2] = {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2])};
    for (const Axis& axis : axes) {
        const Interval box = ProjectBox(axis, *this);
        const float p = Project(axis, x, y);
        if (p < box.min || p > box.max) return false;
    }
    return true;
}

// ---- the box ------------------------------------------------------------------------------

namespace {

// The skeleton's frame: the mask's own skeleton is measured at frame 0
// with no instance's playback speed; the sprite's at the instance's frame.
float CollisionSkeletonFrame(CInstance* instance, CInstance** context)
{
    // Any mask index of 0 or more counts as an own mask, even one that names the instance's own
    // sprite.
    const bool maskOwn = instance->i_maskindex >= 0;
    *context = maskOwn ? nullptr : instance;
    return instance->GetSkeletonFrame(!maskOwn);
}

// False leaves the box the instance's point.
bool ComputeSkeletonBox(CInstance* instance)
{
    CSkeletonInstance* skeleton = instance->GetCollisionSkeleton();
    float box[4];
    CInstance* context = nullptr;
    const float frame = skeleton != nullptr ? CollisionSkeletonFrame(instance, &context) : 0;
    // The measuring call runs with the global set to the chosen context. It is put back before the
    // result is looked at, so both exits leave it as it was found.
    CInstance* previous = g_SkeletonDrawInstance;
    g_SkeletonDrawInstance = context;
    const bool found = skeleton != nullptr &&
                       skeleton->GetBounds(box, frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle);
    g_SkeletonDrawInstance = previous;
    // Clearing INSTANCE_PRECISE along with the collapse keeps the rectangle, ellipse and line
    // tests from going on to a detailed test. The false return makes Compute_BoundingBox leave the
    // tree alone.
    if (!found) {
        SetBox(instance, instance->i_x, instance->i_y, instance->i_x, instance->i_y);
        instance->m_Instflags &= ~INSTANCE_PRECISE;
        return false;
    }
    SetBox(instance, box[0], box[1], box[2], box[3]);
    // Set whatever collision kind the mask has, since this flag is what leads the rectangle,
    // ellipse and line tests to the skeleton.
    instance->m_Instflags |= INSTANCE_PRECISE;
    return true;
}

} // namespace

void Compute_BoundingBox(CInstance* instance, bool updateTree)
{
    const ProfilerScope profile(PROFILE_COMPUTE_BOUNDING_BOX);
    float oldBox[4];
    // The branches below overwrite i_bbox, while the tree update at the end needs the edges from
    // before.
    std::copy(instance->i_bbox, instance->i_bbox + 4, oldBox);
    const CSprite* mask = instance->GetMaskSprite();
    // With no mask the box is the bare position, and the collision tree is not told of it.
    if (mask == nullptr) {
        SetBox(instance, instance->i_x, instance->i_y, instance->i_x, instance->i_y);
        instance->m_Instflags &= ~INSTANCE_PRECISE;
        updateTree = false;
    } else if (instance->UsesSkeletonMask()) {
        if (!ComputeSkeletonBox(instance)) updateTree = false;
    } else {
        // Just an angle of exactly 0 takes the direct route; any other value, 360 included, goes
        // through sine and cosine.
        if (instance->i_imageangle == 0)
            ComputeUnrotatedBox(instance, mask);
        else
            ComputeRotatedBox(instance, mask);
        if (mask->m_collisionKind == SPRITE_COLLISION_PRECISE)
            instance->m_Instflags |= INSTANCE_PRECISE;
        else
            instance->m_Instflags &= ~INSTANCE_PRECISE;
    }
    // Cleared before the check for bad edges, so an invalid box is reported once and not at every
    // later query until something marks it dirty again.
    instance->m_Instflags &= ~INSTANCE_BBOX_DIRTY;

    const float* b = instance->i_bbox;
    // isfinite is false for NaN as well as for both infinities, so one call covers both for an
    // edge.
    if (!std::isfinite(b[BBOX_LEFT]) || !std::isfinite(b[BBOX_TOP]) || !std::isfinite(b[BBOX_RIGHT]) || !std::isfinite(b[BBOX_BOTTOM])) {
        // The bad values stay: the report shows them, and the tree keeps the old box.
        if (instance->m_object != nullptr) {
            RaiseScriptError(
                "Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f left %f right %f\n",
                instance->i_id, instance->i_objectindex, TextOrEmpty(instance->m_object->m_name), b[BBOX_TOP], b[BBOX_BOTTOM],
                b[BBOX_LEFT], b[BBOX_RIGHT]);
        } else {
            RaiseScriptError("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left %f right %f\n",
                             instance->i_id, instance->i_objectindex, b[BBOX_TOP], b[BBOX_BOTTOM], b[BBOX_LEFT], b[BBOX_RIGHT]);
        }
        return;
    }
    // Reached with finite edges and with updateTree still set, which the branches for a missing
    // mask or missing skeleton bounds have turned off.
    if (updateTree) instance->UpdateCollisionTree(oldBox);
}

void CInstance::EnsureBoundingBox(bool updateTree)
{
    // Called for its effect, with the result dropped: the mask's skeleton state is made or renewed
    // on demand before the tests below depend on it.
    GetMaskSkeletonAnimation();
    if ((m_Instflags & INSTANCE_BBOX_DIRTY) != 0) return Compute_BoundingBox(this, updateTree);
    // For other masks a clear dirty flag settles the matter. A skeleton can change its pose
    // without any setter marking the box, so it needs the check that follows.
    if (!UsesSkeletonMask()) return;
    // A pose that moved since the box was made makes a new box.
    CSkeletonInstance* skeleton = GetCollisionSkeleton();
    if (skeleton == nullptr) return;
    CInstance* context = nullptr;
    const float frame = CollisionSkeletonFrame(this, &context);
    CInstance* previous = g_SkeletonDrawInstance;
    g_SkeletonDrawInstance = context;
    // Update reports whether the pose changed, under the same temporary context that
    // ComputeSkeletonBox uses for measuring.
    const bool changed = skeleton->Update(frame, i_imagescalex, i_imagescaley, i_imageangle, nullptr, nullptr);
    g_SkeletonDrawInstance = previous;
    // The dirty flag is clear at this point, so the box is recomputed by a direct call and not by
    // way of the flag.
    if (changed) Compute_BoundingBox(this, updateTree);
}

// Index 0 is a valid mask; a negative one falls back to the sprite. The result can be null, which
// the callers check.
CSprite* CInstance::GetMaskSprite() const { return Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex); }

// Built from position, scale and angle, not from i_bbox, and not rounded in compatibility mode.
// Without a mask all four corners fall on the instance's position.
void CInstance::BuildRotatedBox(RotatedBox& out) const
{
    const CSprite* mask = GetMaskSprite();
    const Extents e = mask != nullptr ? MaskExtents(this, mask) : Extents{0, 0, 0, 0};
    // Negated because y grows downwards: at 90 degrees the offset (16, 0) turns to (0, -16),
    // straight up, in agreement with ComputeRotatedBox.
    const float phi = -(i_imageangle * kPiF / 180.0f);
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    // Read in pairs, u and v go round the box from the top left. The separating-axis tests take
    // corners 0-1 and 1-2 as neighbouring sides, so this order must stay.
    const float u[4] = {e.x0, e.x1, e.x1, e.x0};
    const float v[4] = {e.y0, e.y0, e.y1, e.y1};
    for (int i = 0; i < 4; ++i) out.corners[i] = {i_x + u[i] * c - v[i] * s, i_y + v[i] * c + u[i] * s};
}

namespace {

float MaybeRound(float value) { return g_CollisionCompatMode ? RoundEven(value) : value; }

// The quick rejection of a rectangle-shaped query against the box, widened by t.
bool RectangleMissesBox(const float* box, float x1, float y1, float x2, float y2, float t)
{
    // The high edges are exclusive and the low ones inclusive. For a box from 10 to 20 with t = 0,
    // a query starting at 20 misses while one ending at 10 goes on; for a compatibility box ending
    // at 19 with t = 1, a query starting at 19 goes on and one at 20 misses. The corners may come
    // in any order. False means just that the box cannot rule the query out.
    return std::min(x1, x2) >= box[BBOX_RIGHT] + t || box[BBOX_LEFT] > std::max(x1, x2) || std::min(y1, y2) >= box[BBOX_BOTTOM] + t ||
           box[BBOX_TOP] > std::max(y1, y2);
}

// The mask a shape test goes on with: none for an instance that is gone or
// whose mask has no frames.
const CSprite* TestableMask(const CInstance* instance)
{
    if (IsGone(instance)) return nullptr;
    const CSprite* mask = instance->GetMaskSprite();
    return HasFrames(mask) ? mask : nullptr;
}

RotatedBox TurnedBox(const CInstance* instance)
{
    // The caller gets its own copy, which matters for IntersectsEllipse, as that scales the
    // corners in place.
    RotatedBox box;
    instance->BuildRotatedBox(box);
    return box;
}

// Whether [max(lowA, lowB), min(highA, highB)] holds a pixel centre.
bool OverlapHoldsPixelCentre(float low, float high) { return std::floor(low + 0.5f) != std::floor(high + 0.5f); }

} // namespace

// ---- the instance tests ---------------------------------------------------------------------

bool CInstance::CollisionPoint(float px, float py, bool precise)
{
    EnsureBoundingBox(true);
    const float t = Tolerance();
    // Low edges belong to the box and high ones do not, so of two boxes that share an edge one
    // takes the point. With edges 10 and 20, x 10 is in and 20 is out.
    if (px >= i_bbox[BBOX_RIGHT] + t || px < i_bbox[BBOX_LEFT] || py >= i_bbox[BBOX_BOTTOM] + t || py < i_bbox[BBOX_TOP]) return false;
    const CSprite* mask = TestableMask(this);
    if (mask == nullptr) return false;
    // For this kind the turned box gives the final answer, whether or not a precise test was asked
    // for.
    if (mask->m_collisionKind == SPRITE_COLLISION_ROTATED) return TurnedBox(this).ContainsPoint(px, py);
    if (!precise) return true;
    // The skeleton is asked whenever there is one, without the INSTANCE_PRECISE check that the
    // rectangle, ellipse and line tests make.
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
        return skeleton->CollidePoint(GetSkeletonFrame(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, px, py);
    if (mask->m_collisionKind != SPRITE_COLLISION_PRECISE) return true;
    // Truncates, so an image index of 2.9 tests frame 2.
    const int32_t frame = int32_t(i_imageindex);
    if (g_CollisionCompatMode) {
        return mask->PrecisePointCompat(frame, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley, i_imageangle, RoundEven(px),
                                        RoundEven(py));
    }
    return mask->PrecisePoint(frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, px, py);
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise)
{
    EnsureBoundingBox(true);
    if (RectangleMissesBox(i_bbox, x1, y1, x2, y2, Tolerance())) return false;
    const CSprite* mask = TestableMask(this);
    if (mask == nullptr) return false;
    if (mask->m_collisionKind == SPRITE_COLLISION_ROTATED) return TurnedBox(this).IntersectsBox(RectangleBox(x1, y1, x2, y2));
    // The flag comes from the last Compute_BoundingBox, so it is valid here because
    // EnsureBoundingBox ran first.
    if (precise && (m_Instflags & INSTANCE_PRECISE) != 0) {
        if (CSkeletonInstance* skeleton = GetCollisionSkeleton()) {
            return skeleton->CollideRect(GetSkeletonFrame(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, MaybeRound(x1),
                                         MaybeRound(y1), MaybeRound(x2), MaybeRound(y2));
        }
        // The sprite tests get sorted corners, whereas the skeleton test above receives them in
        // the caller's order.
        const SpriteRect rect = {MaybeRound(std::min(x1, x2)), MaybeRound(std::min(y1, y2)), MaybeRound(std::max(x1, x2)),
                                 MaybeRound(std::max(y1, y2))};
        if (g_CollisionCompatMode) {
            return mask->PreciseRectCompat(int32_t(i_imageindex), i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley,
                                           i_imageangle, rect);
        }
        return mask->PreciseRect(int32_t(i_imageindex), i_bbox, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, rect);
    }
    if (g_CollisionCompatMode) return true;
    // An overlap in x from 10.4 to 10.6 holds the centre 10.5: floor(10.9) is 10 and floor(11.1)
    // is 11. One from 10.6 to 11.4 holds none, since both ends give 11, and the answer is no
    // although the box is covered in part.
    return OverlapHoldsPixelCentre(std::max(std::min(x1, x2), i_bbox[BBOX_LEFT]), std::min(std::max(x1, x2), i_bbox[BBOX_RIGHT])) &&
           OverlapHoldsPixelCentre(std::max(std::min(y1, y2), i_bbox[BBOX_TOP]), std::min(std::max(y1, y2), i_bbox[BBOX_BOTTOM]));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    EnsureBoundingBox(true);
    // The small negative tolerance pulls the high edges in by a hair, where the rectangle test
    // uses 0.
    if (RectangleMissesBox(i_bbox, x1, y1, x2, y2, g_CollisionCompatMode ? 1.0f : kEllipseTolerance)) return false;
    const CSprite* mask = TestableMask(this);
    if (mask == nullptr) return false;
    // An ellipse one pixel thin is its rectangle.
    if (RoundEven(x1) == RoundEven(x2) || RoundEven(y1) == RoundEven(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);

    const float rx1 = MaybeRound(x1), ry1 = MaybeRound(y1), rx2 = MaybeRound(x2), ry2 = MaybeRound(y2);
    const float ex = (rx1 + rx2) / 2, ey = (ry1 + ry2) / 2;
    // Neither half axis can be 0 here, because equal rounded edges were handed to the rectangle
    // test above; the corner test below divides by both.
    const float ax = std::fabs(rx2 - rx1) / 2, ay = std::fabs(ry2 - ry1) / 2;
    const bool centreOutsideX = ex < i_bbox[BBOX_LEFT] || ex > i_bbox[BBOX_RIGHT];
    const bool centreOutsideY = ey < i_bbox[BBOX_TOP] || ey > i_bbox[BBOX_BOTTOM];
    // If the centre lies within the box's span on one axis, the ellipse reaches its full extent on
    // the other axis at that coordinate, so the overlap of the rectangles already proves a hit.
    // The corners matter when it lies outside on both.
    if (centreOutsideX && centreOutsideY) {
        // Only a corner of the box can reach into the ellipse.
        const float corners[4][2] = {{i_bbox[BBOX_LEFT], i_bbox[BBOX_TOP]},
                                     {i_bbox[BBOX_LEFT], i_bbox[BBOX_BOTTOM]},
                                     {i_bbox[BBOX_RIGHT], i_bbox[BBOX_TOP]},
                                     {i_bbox[BBOX_RIGHT], i_bbox[BBOX_BOTTOM]}};
        bool inside = false;
        for (const auto& corner : corners) {
            const float du = (corner[0] - ex) / ax;
            const float dv = (corner[1] - ey) / ay;
            // For a query of 0..20 by 0..10 the centre is (10, 5) and the half axes are 10 and 5.
            // The corner (16, 8) gives 0.36 + 0.36 = 0.72 and is inside; (18, 9) gives 0.64 + 0.64
            // = 1.28 and is outside.
            if (du * du + dv * dv <= 1) {
                inside = true;
                break;
            }
        }
        if (!inside) return false;
    }
    if (mask->m_collisionKind == SPRITE_COLLISION_ROTATED)
        return TurnedBox(this).IntersectsEllipse((x1 + x2) / 2, (y1 + y2) / 2, std::fabs(x1 - x2) / 2, std::fabs(y2 - y1) / 2);
    if (precise && (m_Instflags & INSTANCE_PRECISE) != 0) {
        if (CSkeletonInstance* skeleton = GetCollisionSkeleton()) {
            const float box[4] = {std::min(rx1, rx2), std::min(ry1, ry2), std::max(rx1, rx2), std::max(ry1, ry2)};
            return skeleton->CollideEllipse(GetSkeletonFrame(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, box);
        }
        // Rounded in both modes, unlike the rectangle test, as one per-pixel ellipse routine
        // serves both.
        const SpriteRect ellipse = {RoundEven(std::min(x1, x2)), RoundEven(std::min(y1, y2)), RoundEven(std::max(x1, x2)),
                                    RoundEven(std::max(y1, y2))};
        return mask->PreciseEllipse(int32_t(i_imageindex), i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley,
                                    i_imageangle, ellipse);
    }
    return true;
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise)
{
    EnsureBoundingBox(true);
    const float left = i_bbox[BBOX_LEFT], top = i_bbox[BBOX_TOP], right = i_bbox[BBOX_RIGHT], bottom = i_bbox[BBOX_BOTTOM];
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (g_CollisionCompatMode) {
        // The same rejection as RectangleMissesBox makes with t = 1, applied to the rectangle
        // around the line; the check against the top edge is shared by both modes and follows
        // below.
        if (minX >= right + 1 || left > maxX || minY >= bottom + 1) return false;
    } else if (right <= minX || left > maxX || bottom <= minY) {
        return false;
    }
    if (top > maxY) return false;
    const CSprite* mask = TestableMask(this);
    if (mask == nullptr) return false;

    // Puts the left end first so that clipping can treat the first point as the left one. Both
    // coordinates must move together, or the slope would change sign.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float w = g_CollisionCompatMode ? 1.0f : -0.00001f;
    const float edge = right + w;
    float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    // A line from (0, 0) to (40, 20) entering a box at left 10 is cut to start at (10, 5). Both
    // cuts interpolate from the uncut ends, so the second does not depend on the first.
    if (x1 < left) {
        cx1 = left;
        cy1 = LineYAt(x1, y1, x2, y2, left);
    }
    if (x2 > edge) {
        cx2 = edge;
        cy2 = LineYAt(x1, y1, x2, y2, edge);
    }
    // The line is straight, so if both ends of the cut piece lie above the box, the whole piece
    // does. This drops diagonals that pass a corner, which the rectangle rejection lets through.
    // Ends on opposite sides mean that the line crosses.
    if (cy1 < top && cy2 < top) return false;
    if (g_CollisionCompatMode ? (cy1 >= bottom + w && cy2 >= bottom + w) : (cy1 > bottom && cy2 > bottom)) return false;

    if (mask->m_collisionKind == SPRITE_COLLISION_ROTATED) return TurnedBox(this).IntersectsLine(cx1, cy1, cx2, cy2);
    if (precise && (m_Instflags & INSTANCE_PRECISE) != 0) {
        // The skeleton gets the whole line, ordered left to right, while the sprite tests below
        // get the piece cut to the box's width.
        if (CSkeletonInstance* skeleton = GetCollisionSkeleton())
            return skeleton->CollideLine(GetSkeletonFrame(true), i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x1, y1, x2, y2);
        if (g_CollisionCompatMode) {
            return mask->PreciseLineCompat(int32_t(i_imageindex), i_bbox, RoundEven(i_x), RoundEven(i_y), i_imagescalex, i_imagescaley,
                                           i_imageangle, RoundEven(cx1), RoundEven(cy1), RoundEven(cx2), RoundEven(cy2));
        }
        return mask->PreciseLine(int32_t(i_imageindex), i_bbox, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, cx1, cy1, cx2, cy2);
    }
    return true;
}

bool CInstance::CollisionSkeletonInstance(CInstance* other, bool precise)
{
    // Both boxes are refreshed here whatever the caller did, since a skeleton's pose can outdate a
    // box that is not marked dirty.
    EnsureBoundingBox(true);
    other->EnsureBoundingBox(true);
    const float t = g_CollisionCompatMode ? 1.0f : -0.00001f;
    const float* a = i_bbox;
    const float* b = other->i_bbox;
    if (b[BBOX_LEFT] >= a[BBOX_RIGHT] + t || a[BBOX_LEFT] >= b[BBOX_RIGHT] + t || b[BBOX_TOP] >= a[BBOX_BOTTOM] + t ||
        a[BBOX_TOP] >= b[BBOX_BOTTOM] + t)
        return false;
    // Just the other side's frames are checked, and destroyed instances are not filtered out;
    // Collision_Instance does that before it calls.
    const CSprite* otherMask = other->GetMaskSprite();
    if (!HasFrames(otherMask)) return false;
    if (!precise) return true;
    CSkeletonInstance* mine = GetCollisionSkeleton();
    // Without a skeleton of its own the precise test says no, even though the boxes overlap.
    if (mine == nullptr) return false;
    const float frame = GetSkeletonFrame(true);
    if (CSkeletonInstance* theirs = other->GetCollisionSkeleton()) {
        return mine->CollideSkeleton(frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, theirs, other->GetSkeletonFrame(true),
                                     other->i_x, other->i_y, other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    }
    // For the remaining mask kinds the box overlap found above is the whole answer.
    if (otherMask->m_collisionKind != SPRITE_COLLISION_PRECISE) return true;
    return mine->CollideSprite(frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, otherMask, other->i_bbox, other->i_imageindex,
                               other->i_x, other->i_y, other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
}

bool Collision_Instance(CInstance* self, CInstance* other, bool refreshBoxes)
{
    const ProfilerScope profile(PROFILE_COLLISION_INSTANCE);
    // Deactivated instances are not turned away here; just identity and destruction are checked.
    if (self == other || IsGone(self) || IsGone(other)) return false;
    // The side with the skeleton becomes the receiver, and self leads when both have one.
    // refreshBoxes has no effect on this route, which brings both boxes up to date itself.
    if (self->UsesSkeletonMask()) return self->CollisionSkeletonInstance(other, true);
    if (other->UsesSkeletonMask()) return other->CollisionSkeletonInstance(self, true);
    // When this is false the stored boxes are used as they stand, so the caller answers for their
    // being current.
    if (refreshBoxes) {
        if ((other->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(other, true);
        if ((self->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(self, true);
    }
    const float d = Tolerance();
    const float* a = self->i_bbox;
    const float* b = other->i_bbox;
    // Boxes that merely touch do not collide: a right edge of 20 misses a left edge of 20. In
    // compatibility mode a right edge of 19 misses 20 but meets 19.
    if (b[BBOX_LEFT] >= a[BBOX_RIGHT] + d || a[BBOX_LEFT] >= b[BBOX_RIGHT] + d || b[BBOX_TOP] >= a[BBOX_BOTTOM] + d ||
        a[BBOX_TOP] >= b[BBOX_BOTTOM] + d)
        return false;
    const CSprite* selfMask = self->GetMaskSprite();
    const CSprite* otherMask = other->GetMaskSprite();
    if (!HasFrames(selfMask) || !HasFrames(otherMask)) return false;

    const bool eitherRotated = selfMask->m_collisionKind == SPRITE_COLLISION_ROTATED || otherMask->m_collisionKind == SPRITE_COLLISION_ROTATED;
    const bool eitherPrecise = selfMask->m_collisionKind == SPRITE_COLLISION_PRECISE || otherMask->m_collisionKind == SPRITE_COLLISION_PRECISE;
    const bool eitherTurned = self->i_imageangle != 0 || other->i_imageangle != 0;
    // For precise masks the turned boxes serve as a cheaper rejection before the per-pixel test.
    // They are skipped when both angles are 0, where the box comparison above has already done
    // that work.
    if ((eitherRotated || (eitherPrecise && eitherTurned)) && !TurnedBox(self).IntersectsBox(TurnedBox(other))) return false;
    // One precise mask is enough: the routine of self's sprite runs with the other sprite as its
    // argument, whichever of them is precise.
    if (eitherPrecise) {
        const auto test = g_CollisionCompatMode ? &CSprite::PreciseCollisionCompat : &CSprite::PreciseCollision;
        return (selfMask->*test)(int32_t(self->i_imageindex), self->i_bbox, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                                 self->i_imageangle, otherMask, int32_t(other->i_imageindex), other->i_bbox, other->i_x, other->i_y,
                                 other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    }
    if (g_CollisionCompatMode) return true;
    // The 0.49999 on the low side makes an overlap that ends exactly on a
    // pixel centre count once, not twice.
    return std::floor(std::max(a[BBOX_LEFT], b[BBOX_LEFT]) + 0.49999f) != std::floor(std::min(a[BBOX_RIGHT], b[BBOX_RIGHT]) + 0.5f) &&
           std::floor(std::max(a[BBOX_TOP], b[BBOX_TOP]) + 0.49999f) != std::floor(std::min(a[BBOX_BOTTOM], b[BBOX_BOTTOM]) + 0.5f);
}

// ---- physics bodies -----------------------------------------------------------------------

void CInstance::BuildPhysicsFixture(CRoom* room)
{
    // An object without physics, a missing sprite or a room without a world ends this silently;
    // missing vertices are reported on the console, and bad circle data raises a script error.
    if (m_object == nullptr || !m_object->m_usesPhysics || !Sprite_Exists(i_spriteindex)) return;
    if (room == nullptr || room->m_physicsWorld == nullptr) return;
    CPhysicsWorld* world = room->m_physicsWorld;
    const float s = world->m_scale;
    const CObject* object = m_object;
    if (object->m_vertexCount <= 0 || object->m_physicsVertices == nullptr) {
        g_OutputConsole.Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const float* points = object->m_physicsVertices;
    const int32_t count = object->m_vertexCount;
    // The definition is only for this bind: it goes on every exit, an error
    // raised by the shape checks or the bind included.
    struct TemporaryFixture {
        // Created together with the guard, so no exit between creation and cleanup can leave the
        // definition behind.
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        ~TemporaryFixture() { CPhysicsFixture::Delete(fixture->m_id); }
    } temporary;
    CPhysicsFixture* fixture = temporary.fixture;
    float offsetX = 0, offsetY = 0;
    switch (object->m_shape) {
    case 0:
        // The circle case reads points[0] to points[2], and two vertices hold four numbers, so a
        // count of 2 covers the reads.
        if (count < 2) {
            RaiseScriptError("Corrupt shape data for %s\n", TextOrEmpty(object->m_name));
            return;
        }
        // One radius cannot express a stretched circle. Scales of 1 and 1.00005 still pass, while
        // -1 and 1 do not.
        if (std::fabs(i_imagescalex - i_imagescaley) >= 0.0001f) {
            RaiseScriptError("Image scale for physics object using circle collision should not vary across axes: %s\n", TextOrEmpty(object->m_name));
            return;
        }
        // points[2] is the radius and the first two values are the centre. With points 4, 4, 10,
        // image scale 2 and world scale 0.1, the radius is 2 and the offsets are -8: the offsets
        // are handed on without the world scale.
        fixture->SetCircleShape(s * points[2] * i_imagescalex);
        offsetX = -points[0] * i_imagescalex;
        offsetY = -points[1] * i_imagescalex;
        break;
    case 1:
    case 2: {
        fixture->SetPolygonShape();
        // A mirrored shape keeps its winding.
        const bool mirrored = i_imagescalex * i_imagescaley < 0;
        for (int32_t n = 0; n < count; ++n) {
            // Flipping one axis reverses the direction in which the points run, so they are added
            // backwards: four points go in as 3, 2, 1, 0. Flipping both axes is a half turn that
            // keeps the direction, and the product of the scales is then positive.
            const int32_t i = mirrored ? count - 1 - n : n;
            fixture->AddPoint(s * points[2 * i] * i_imagescalex, s * points[2 * i + 1] * i_imagescaley);
        }
        break;
    }
    default:
        break;
    }
    fixture->m_linearDamping = object->m_linearDamping;
    fixture->m_angularDamping = object->m_angularDamping;
    fixture->m_awake = object->m_awake;
    fixture->m_sensor = object->m_sensor;
    fixture->m_group = int16_t(object->m_group);
    fixture->m_density = object->m_density;
    fixture->m_restitution = object->m_restitution;
    fixture->m_friction = object->m_friction;
    if (object->m_kinematic) fixture->m_kinematic = true;
    // Has to happen before the guard goes out of scope and deletes the definition. Polygons pass
    // offsets of 0, since their points already carry their positions.
    world->BindFixture(fixture, this, offsetX, offsetY, true);
}

void CInstance::RebuildPhysicsBody(CRoom* room)
{
    delete m_physicsObject;
    // Cleared before the rebuild, because BuildPhysicsFixture has several early returns that would
    // otherwise leave a pointer to the deleted body.
    m_physicsObject = nullptr;
    if (m_object != nullptr && m_object->m_usesPhysics) BuildPhysicsFixture(room);
}
