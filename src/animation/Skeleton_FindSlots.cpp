// Which slots of an instance's skeleton hold a room point: regions by their
// four corners, bounding boxes as convex polygons, meshes by their triangles.
#include <cmath>
#include <vector>

#include "animation/Skeleton_Instance.h"
#include "object/Instance.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"
#include "support/Support_Data_Structures.h"

namespace {

// Strictly on one side of every edge (either winding, as a mirrored pose
// turns it): a point on an edge or a corner is outside.
bool ConvexHolds(const float* v, size_t count, float px, float py)
{
    // Each edge can only clear a flag, and a cross product of 0 clears both. For the square (0,0)
    // (10,0) (10,10) (0,10), the point (5,5) gives 50 at all four edges and is inside; (5,0) gives
    // 0 at the top edge and is not.
    bool allPositive = true, allNegative = true;
    // j trails i and starts at the last vertex, so the closing edge is tested too.
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
        const float cross = (v[2 * i] - v[2 * j]) * (py - v[2 * j + 1]) - (v[2 * i + 1] - v[2 * j + 1]) * (px - v[2 * j]);
        allPositive = allPositive && cross > 0;
        allNegative = allNegative && cross < 0;
    }
    // An empty outline runs no edge and leaves both flags true; the count test turns it away.
    return count >= 3 && (allPositive || allNegative);
}

// The slot must have an attachment, as it is read unchecked. world is the caller's scratch buffer,
// resized here for each attachment so that one search can reuse its memory.
bool AttachmentHolds(const qnskel::Skeleton& skeleton, const qnskel::Slot& slot, float px, float py, std::vector<float>& world)
{
    const qnskel::Attachment* a = slot.attachment;
    switch (a->type) {
    case qnskel::ATTACHMENT_REGION:
        world.resize(8);
        static_cast<const qnskel::RegionAttachment*>(a)->ComputeWorldVertices(slot, world.data());
        return ConvexHolds(world.data(), 4, px, py);
    case qnskel::ATTACHMENT_BOUNDING_BOX: {
        const auto* box = static_cast<const qnskel::BoundingBoxAttachment*>(a);
        // The length counts floats, two for each vertex, hence the halving below.
        world.resize(size_t(box->worldVerticesLength));
        box->ComputeWorldVertices(skeleton, slot, world.data());
        return ConvexHolds(world.data(), world.size() / 2, px, py);
    }
    case qnskel::ATTACHMENT_MESH: {
        const auto* mesh = static_cast<const qnskel::MeshAttachment*>(a);
        world.resize(size_t(mesh->worldVerticesLength));
        mesh->ComputeWorldVertices(skeleton, slot, world.data());
        // An incomplete last triple is skipped: with 7 indices t takes 0 and 3 only. The indices
        // count vertices, so they are doubled to reach the floats.
        for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
            const float corners[6] = {world[2 * mesh->triangles[t]],     world[2 * mesh->triangles[t] + 1], world[2 * mesh->triangles[t + 1]],
                                      world[2 * mesh->triangles[t + 1] + 1], world[2 * mesh->triangles[t + 2]], world[2 * mesh->triangles[t + 2] + 1]};
            if (ConvexHolds(corners, 3, px, py)) return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace

void CSkeletonSprite::FindSlotsAt(CSkeletonInstance& state, CInstance* instance, float x, float y, int32_t list)
{
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (sprite == nullptr) return;
    float frame = instance->GetImageIndex();
    const float length = state.GetAnimationLength(sprite, 0);
    // Brings the frame into 0..length, also from below: at length 10, -3 becomes 7 and 23 becomes
    // 3. A length of 0 is left out because fmod by 0 gives NaN.
    if (length > 0 && (frame < 0 || frame >= length)) frame = std::fmod(std::fmod(frame, length) + length, length);
    DsList_Clear(list);
    qnskel::SetYDown(true);
    // Posing runs the instance's events, which may free the record or its data, so the skeleton is
    // fetched only after this succeeds.
    if (!state.Pose(frame, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle, instance, sprite)) return;
    const qnskel::Skeleton* skeleton = state.Skeleton();
    // The pose is not turned by the instance angle (drawing turns it), so
    // the point is turned back instead.
    const double theta = double(instance->i_imageangle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = double(x) - instance->i_x, dy = double(y) - instance->i_y;
    // Undoes the turn that UpdateBounds applies: at 90 degrees a point 10 to the right of the
    // instance, (10,0), becomes (0,10).
    const float px = float(c * dx - s * dy), py = float(s * dx + c * dy);
    std::vector<float> world;
    std::vector<const char*> found;
    for (int32_t index : skeleton->drawOrder) {
        const qnskel::Slot& slot = skeleton->slots[size_t(index)];
        if (slot.attachment != nullptr && AttachmentHolds(*skeleton, slot, px, py, world)) found.push_back(slot.data->name.c_str());
    }
    // Walks the draw order backwards, so the slot drawn last comes first in the list.
    for (auto it = found.rbegin(); it != found.rend(); ++it) DsList_AddString(list, *it);
}
