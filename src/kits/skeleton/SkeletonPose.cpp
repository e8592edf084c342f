// Skins, the skeleton's pose and the attachments' world vertices.
#include <cmath>

#include "kits/skeleton/SkeletonKit.h"

namespace qnskel {

namespace {

// Poses hold angles in degrees; multiplying by this gives the radians that cos and sin take,
// dividing turns atan2 results back.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// A linear search in which the first match wins, so a later item with the same name is never
// found. The items must hold their name directly, which is why FindSkin, whose skins sit behind
// pointers, has its own loop.
template <typename T> int32_t FindByName(const std::vector<T>& items, const std::string& name)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) return int32_t(i);
    }
    return -1;
}

} // namespace

// ---- data ------------------------------------------------------------------

int32_t SkeletonData::FindBone(const std::string& name) const { return FindByName(bones, name); }
int32_t SkeletonData::FindSlot(const std::string& name) const { return FindByName(slots, name); }

int32_t SkeletonData::FindSkin(const std::string& name) const
{
    for (size_t i = 0; i < skins.size(); ++i) {
        if (skins[i]->name == name) return int32_t(i);
    }
    return -1;
}

const Animation* SkeletonData::FindAnimation(const std::string& name) const
{
    const int32_t i = FindByName(animations, name);
    // The pointer leads into the animations vector, so it holds only while that vector is not
    // resized.
    return i >= 0 ? &animations[size_t(i)] : nullptr;
}

const Timeline* Animation::FirstEventTimeline() const
{
    for (const Timeline& t : timelines) {
        if (t.type == TIMELINE_EVENT) return &t;
    }
    return nullptr;
}

// Slot and name together form the key. A pair already present keeps its place and only its
// attachment is replaced, so this method never adds a pair twice.
void Skin::SetAttachment(int32_t slot, const std::string& name, std::shared_ptr<Attachment> attachment)
{
    for (Entry& e : entries) {
        if (e.slot == slot && e.name == name) {
            e.attachment = std::move(attachment);
            return;
        }
    }
    entries.push_back({slot, name, std::move(attachment)});
}

Attachment* Skin::GetAttachment(int32_t slot, const std::string& name) const
{
    for (const Entry& e : entries) {
        if (e.slot == slot && e.name == name) return e.attachment.get();
    }
    return nullptr;
}

void Skin::AddSkin(const Skin& other)
{
    // On an equal key the other skin's attachment wins. Only the shared pointer is copied, so both
    // skins then show the same attachment object and a change to it reaches both.
    for (const Entry& e : other.entries) SetAttachment(e.slot, e.name, e.attachment);
}

// Solves x(s) = t on the curve by halving, then answers y(s).
float Curve::Apply(float t) const
{
    if (kind == LINEAR) return t;
    // The value stays at this key until the next key takes over.
    if (kind == STEPPED) return 0;
    // The curve's ends are fixed at 0 and 1, so the first control term vanishes and the last is
    // plain s cubed. With p1 = 0, p2 = 1 and s = 0.5 this gives 0 + 0.375 + 0.125 = 0.5.
    auto at = [](float p1, float p2, float s) {
        const float r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    // Halving relies on x(s) rising with s, which holds while cx1 and cx2 lie within 0 to 1. After
    // 24 rounds the interval is about 0.00000006 wide.
    float low = 0, high = 1;
    for (int32_t i = 0; i < 24; ++i) {
        const float mid = (low + high) / 2;
        (at(cx1, cx2, mid) < t ? low : high) = mid;
    }
    return at(cy1, cy2, (low + high) / 2);
}

// ---- bones ---------------------------------------------------------------

float Bone::WorldRotationX() const { return std::atan2(c, a) / kDegRad; }
// (b, d) is the direction of the bone's y axis in the world, so an unturned bone answers 90 here
// and 0 from WorldRotationX.
float Bone::WorldRotationY() const { return std::atan2(d, b) / kDegRad; }
// A length has no sign: a bone mirrored with scaleX -2 answers 2.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const
{
    // The determinant is 0 when a scale of 0 has flattened the bone. No inverse exists then, and
    // both results are 0 instead of a division by zero.
    const float det = a * d - b * c;
    const float x = wx - worldX, y = wy - worldY;
    *lx = det != 0 ? (x * d - y * b) / det : 0;
    *ly = det != 0 ? (y * a - x * c) / det : 0;
}

void Bone::LocalToWorld(float lx, float ly, float* wx, float* wy) const
{
    *wx = a * lx + b * ly + worldX;
    *wy = c * lx + d * ly + worldY;
}

// ---- skeleton ------------------------------------------------------------

Skeleton::Skeleton(const SkeletonData& d) : data(d)
{
    bones.resize(data.bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data.bones[i];
        bones[i].parent = data.bones[i].parent;
    }
    slots.resize(data.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data.slots[i];
        // Slots keep the address of an element of bones, so bones must have its full size before
        // this loop and must not be resized afterwards.
        slots[i].bone = &bones[size_t(data.slots[i].bone)];
    }
    SetToSetupPose();
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose()
{
    for (Bone& b : bones) {
        b.x = b.data->x;
        b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
    }
}

void Skeleton::SetSlotsToSetupPose()
{
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        drawOrder[i] = int32_t(i);
        Slot& s = slots[i];
        s.colour = s.data->colour;
        s.dark = s.data->dark;
        // The lookup goes through the current skin first, so the same setup name can give another
        // attachment after SetSkin.
        s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), s.data->attachment);
    }
}

void Skeleton::SetSkin(const Skin* newSkin)
{
    if (newSkin == skin) return;
    // A null skin only clears the field below; the slots go on showing what they had, even
    // attachments owned by the old skin.
    if (newSkin != nullptr) {
        for (size_t i = 0; i < slots.size(); ++i) {
            Slot& s = slots[i];
            // With an old skin, what it showed is swapped for the new skin's
            // attachment of that name; without one, the setup names are.
            std::string name;
            if (skin == nullptr) name = s.data->attachment;
            else {
                // The slot stores no name, so it is found by comparing pointers. A slot showing
                // something the old skin does not hold, such as a default skin's attachment, gets
                // no name and stays as it is.
                for (const Skin::Entry& e : skin->entries) {
                    if (e.slot == int32_t(i) && e.attachment.get() == s.attachment) name = e.name;
                }
            }
            if (name.empty()) continue;
            if (Attachment* a = newSkin->GetAttachment(int32_t(i), name)) s.attachment = a;
        }
    }
    skin = newSkin;
}

bool Skeleton::SetSkin(const std::string& name)
{
    const int32_t i = data.FindSkin(name);
    if (i < 0) return false;
    SetSkin(data.skins[size_t(i)].get());
    return true;
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (skin != nullptr) {
        if (Attachment* a = skin->GetAttachment(slot, name)) return a;
    }
    return data.defaultSkin != nullptr ? data.defaultSkin->GetAttachment(slot, name) : nullptr;
}

// Bones are in parent order. With y-down on, the root's y row is negated,
// which flips every child with it.
void Skeleton::UpdateWorldTransform()
{
    // The loop reads each parent's matrix after this same pass has renewed it, so a changed pose
    // reaches the deepest child in one call.
    for (Bone& bone : bones) {
        const float r = bone.rotation * kDegRad;
        const float cs = std::cos(r), sn = std::sin(r);
        // The local matrix scales first, then turns. Rotation 90 with scales 2 and 1 gives la = 0,
        // lc = 2, lb = -1, ld = 0: the x axis points along y at double length.
        const float la = cs * bone.scaleX, lb = -sn * bone.scaleY, lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        bone.appliedRotation = bone.rotation;
        if (bone.parent < 0) {
            // The skeleton's own scale and position enter at the roots alone and reach children
            // through their parents. The position is added unscaled: with y down, scaleY 1, bone y
            // 10 and skeleton y 100, worldY is 90.
            const float sx = scaleX, sy = YDown() ? -scaleY : scaleY;
            bone.a = la * sx;
            bone.b = lb * sx;
            bone.c = lc * sy;
            bone.d = ld * sy;
            bone.worldX = bone.x * sx + x;
            bone.worldY = bone.y * sy + y;
            continue;
        }
        const Bone& p = bones[size_t(bone.parent)];
        bone.a = p.a * la + p.b * lc;
        bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc;
        bone.d = p.c * lb + p.d * ld;
        // The origin goes through the parent's matrix only, so a bone's own rotation and scale
        // never move it.
        bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
        bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    }
}

// ---- attachments -----------------------------------------------------------

void RegionAttachment::UpdateOffset()
{
    const float hw = width / 2 * scaleX, hh = height / 2 * scaleY;
    const float r = rotation * kDegRad;
    const float cs = std::cos(r), sn = std::sin(r);
    const float corners[8] = {-hw, -hh, -hw, hh, hw, hh, hw, -hh};
    for (int32_t i = 0; i < 8; i += 2) {
        offset[i] = corners[i] * cs - corners[i + 1] * sn + x;
        offset[i + 1] = corners[i] * sn + corners[i + 1] * cs + y;
    }
    // Without a region the corners are still renewed, but the UVs keep their former values.
    if (region == nullptr) return;
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    // A rotated region lies turned a quarter clockwise on its page.
    const float straight[8] = {u, v2, u, v, u2, v, u2, v2};
    // Each corner takes the UV that the next corner has in the straight order, so the image's top
    // edge is read along the right side of its page rectangle.
    const float turned[8] = {u, v, u2, v, u2, v2, u, v2};
    const float* chosen = region->rotate ? turned : straight;
    for (int32_t i = 0; i < 8; ++i) uvs[i] = chosen[i];
}

void RegionAttachment::ComputeWorldVertices(const Slot& slot, float* out) const
{
    // Uses the stored offsets and the bone's present matrix, so UpdateOffset and
    // UpdateWorldTransform must have run before. The output needs room for eight floats.
    for (int32_t i = 0; i < 8; i += 2) slot.bone->LocalToWorld(offset[i], offset[i + 1], &out[i], &out[i + 1]);
}

void VertexAttachment::ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const
{
    const int32_t count = worldVerticesLength / 2;
    if (bones.empty()) {
        for (int32_t i = 0; i < count; ++i) slot.bone->LocalToWorld(vertices[size_t(2 * i)], vertices[size_t(2 * i + 1)], &out[2 * i], &out[2 * i + 1]);
        return;
    }
    // Two cursors run through the flattened arrays: b over counts and bone indices, v over x, y,
    // weight triples. With bones {2, 0, 3, 1, 3} the first vertex blends bones 0 and 3 from six
    // floats, and the second starts at b = 3, v = 6.
    size_t b = 0, v = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = bones[b++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n; ++k, v += 3) {
            const Bone& bone = skeleton.bones[size_t(bones[b++])];
            float px, py;
            bone.LocalToWorld(vertices[v], vertices[v + 1], &px, &py);
            // Weights are used as stored and not normalised; a vertex whose weights do not add up
            // to 1 is pulled towards or away from the world origin.
            wx += px * vertices[v + 2];
            wy += py * vertices[v + 2];
        }
        out[2 * i] = wx;
        out[2 * i + 1] = wy;
    }
}

} // namespace qnskel
