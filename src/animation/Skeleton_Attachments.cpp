// What scripts change on an instance's skeleton besides its tracks: custom
// attachments made from bitmap sprite frames, slot attachments, skins made
// at run time, slot colours (see Skeleton_Instance.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "animation/Skeleton_Instance.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Console.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Data_Structures.h"

// ---- skin objects ----------------------------------------------------------------

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<qnskel::Skin> skin) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_skin(std::move(skin))
{
    // The kind registered here is what SkeletonSkin_FromValue tests before it casts, so no other
    // class may register under it.
    RegisterAs(OBJECT_KIND_SKELETON_SKIN);
}

CSkeletonSkin::~CSkeletonSkin() = default;

void CSkeletonSkin::Free(bool keepMap) { Object_DeleteAfterMembers(this, keepMap, nullptr); }

// Same path as Free, except that the collector's batch is handed on where Free passes null.
void CSkeletonSkin::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// Gives null for a value that is not an object, for a null object and for an object of another
// kind, so callers need only one test.
CSkeletonSkin* SkeletonSkin_FromValue(const RValue* value)
{
    if (Value_Kind(value) != VALUE_OBJECT || value->obj == nullptr || value->obj->m_kind != OBJECT_KIND_SKELETON_SKIN) return nullptr;
    return static_cast<CSkeletonSkin*>(value->obj);
}

// Merges the named skins of the data into a new one, in the order given. A name that is not found
// is logged and skipped, so the result may hold fewer skins than asked for, or none. The new
// object is not rooted here: that happens when a skeleton first shows it, in HoldSkin.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& skins) const
{
    auto skin = std::make_unique<qnskel::Skin>(name);
    for (const std::string& wanted : skins) {
        const int32_t i = m_data != nullptr ? m_data->FindSkin(wanted) : -1;
        if (i < 0) g_DebugConsole.Output("Skin %s not found in skeleton\n", wanted.c_str());
        else skin->AddSkin(*m_data->skins[size_t(i)]);
    }
    return new CSkeletonSkin(std::move(skin));
}

namespace {

// How many skeleton states show each skin object: it stays in the root
// container while any does. Counted here, never in the object, so letting
// go never reads an object the collector may already have freed.
std::unordered_map<const CSkeletonSkin*, int32_t> s_skinUsers;

// The first lookup inserts a count of 0, so only the first user roots the skin. With two skeletons
// on one skin the count goes 0, 1, 2 and the root is added once.
void HoldSkin(CSkeletonSkin* skin)
{
    if (s_skinUsers[skin]++ == 0) GC_AddToRootContainer(skin);
}

// Undoes one HoldSkin. From a count of 2 the first call only lowers it to 1; the second erases the
// entry and releases the object. A skin that is not in the map is left alone. Erasing matters
// because the key is an address: a later skin at the same address must start again from 0.
void LetGoSkin(CSkeletonSkin* skin)
{
    const auto it = s_skinUsers.find(skin);
    if (it == s_skinUsers.end() || --it->second > 0) return;
    s_skinUsers.erase(it);
    GC_ReleaseObject(skin);
}

} // namespace

void CSkeletonInstance::ReleaseSkinObject()
{
    if (m_skinObject == nullptr) return;
    LetGoSkin(m_skinObject);
    m_skinObject = nullptr;
}

// Returns true only when the skin shown has changed. The skeleton keeps a raw pointer into the
// skin object, so m_skinObject and its count in s_skinUsers are what keep that pointer valid.
bool CSkeletonInstance::SetSkinObject(CSkeletonSkin* skin)
{
    if (m_skeleton == nullptr || skin == m_skinObject) return false;
    // The new one is held before the old one goes: the skeleton must never
    // point at a skin no one keeps.
    HoldSkin(skin);
    // Going through no skin first means the second call never sees the previous skin as the one
    // being replaced. The cast gives the null its pointer type.
    m_skeleton->SetSkin(static_cast<const qnskel::Skin*>(nullptr));
    m_skeleton->SetSkin(skin->Skin());
    ResetSlots();
    // Only now is the old object let go: until the calls above, the skeleton still pointed at its
    // skin. m_skinObject must still name the old one here, so it is assigned afterwards.
    ReleaseSkinObject();
    m_skinObject = skin;
    return true;
}

// Asking for the skin already shown does nothing, so repeated draws with the same name do not set
// it again.
void CSkeletonInstance::SetSkinByName(const char* name)
{
    if (std::strcmp(name, GetSkinName()) != 0) SetSkin(name);
}

// ---- custom attachments ------------------------------------------------------------

namespace {

// The region's texture square is the whole page entry: drawing maps it onto
// the entry's placement on its page.
void FillFromFrame(SkeletonCustomAttachment& made, const TexturePageEntry* entry, const SkeletonAttachmentSource& source)
{
    // From here on the struct points into itself: texture to entry, page to texture, region to
    // atlasRegion and page. It must therefore stay at one address, which is why it is built inside
    // its shared allocation and never copied.
    made.entry = *entry;
    made.texture.entry = &made.entry;
    made.page.name = made.name;
    made.page.width = entry->sourceWidth;
    made.page.height = entry->sourceHeight;
    made.page.rendererObject = &made.texture;
    made.atlasRegion.name = made.name;
    made.atlasRegion.width = made.atlasRegion.originalWidth = entry->sourceWidth;
    made.atlasRegion.height = made.atlasRegion.originalHeight = entry->sourceHeight;
    made.atlasRegion.u2 = made.atlasRegion.v2 = 1;
    qnskel::RegionAttachment& r = made.region;
    r.name = made.name;
    r.region = &made.atlasRegion;
    r.page = &made.page;
    r.width = float(entry->sourceWidth);
    r.height = float(entry->sourceHeight);
    r.scaleX = source.xscale;
    r.scaleY = source.yscale;
    r.rotation = source.angle;
    // Red is the low byte: colour 0x0080FF gives red 1, green about 0.5 and blue 0.
    r.colour = {float(source.colour & 0xFF) / 255.0f, float((source.colour >> 8) & 0xFF) / 255.0f, float((source.colour >> 16) & 0xFF) / 255.0f,
                source.alpha};
    // (x, y) of the frame lands on the bone. The kit turns and scales a
    // region about its centre, so the centre's offset from that point is
    // turned and scaled too; the image's rows run down, the bone's y up.
    const float ox = source.x - float(entry->targetX), oy = source.y - float(entry->targetY);
    // A 64 by 32 frame with zero targets, (x, y) = (0, 0) and scale 1 gives (32, -16): the centre
    // lies right of the bone and below it, so the top left corner is on the bone. At angle 90 the
    // rotation below turns that into (16, 32).
    const float cx = (r.width / 2 - ox) * source.xscale, cy = (oy - r.height / 2) * source.yscale;
    const double radians = double(source.angle) * 3.14159265358979323846 / 180.0;
    r.x = float(cx * std::cos(radians) - cy * std::sin(radians));
    r.y = float(cx * std::sin(radians) + cy * std::cos(radians));
    // Must come last, once size, scale, rotation and position are all set.
    r.UpdateOffset();
}

} // namespace

const SkeletonCustomAttachment* CSkeletonInstance::FindCustom(const char* name) const
{
    for (const auto& custom : m_custom) {
        if (custom->name == name) return custom.get();
    }
    return nullptr;
}

// Adds the attachment to this instance's list, or replaces the one of that name when replace is
// set. Every check comes before the list is touched, so a false return leaves list and slots as
// they were. A cropped sprite only draws a warning and is still used.
bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const SkeletonAttachmentSource& source, bool replace)
{
    const CSprite* sprite = source.sprite;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        g_DebugConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n", sprite->m_name);
        return false;
    }
    if (sprite->m_frameEntries == nullptr || sprite->m_frameEntryCount <= 0) {
        g_DebugConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->m_name);
        return false;
    }
    // Frame numbers past the end wrap round: frame 7 of a sprite with 5 entries takes entry 2.
    const TexturePageEntry* entry = sprite->m_frameEntries[source.frame % sprite->m_frameEntryCount];
    if (entry == nullptr) {
        g_DebugConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->m_name);
        return false;
    }
    if (entry->sourceWidth != entry->boundingWidth || entry->sourceHeight != entry->boundingHeight)
        g_DebugConsole.Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", sprite->m_name);
    auto old = std::find_if(m_custom.begin(), m_custom.end(), [&](const auto& c) { return c->name == name; });
    if (old != m_custom.end() && !replace) {
        RaiseScriptError("Custom attachment with name '%s' already exists", name);
        return false;
    }
    auto made = std::make_shared<SkeletonCustomAttachment>();
    made->name = name;
    FillFromFrame(*made, entry, source);
    if (old == m_custom.end()) {
        m_custom.push_back(std::move(made));
        return true;
    }
    // Slots hold raw pointers to the region inside the old attachment. They are moved to the new
    // one before the assignment below drops this list's reference, which may be the last.
    if (m_skeleton != nullptr) {
        for (qnskel::Slot& slot : m_skeleton->slots) {
            if (slot.attachment == &(*old)->region) slot.attachment = &made->region;
        }
    }
    *old = std::move(made);
    return true;
}

bool CSkeletonInstance::DestroyAttachment(const char* name)
{
    auto it = std::find_if(m_custom.begin(), m_custom.end(), [&](const auto& c) { return c->name == name; });
    if (it == m_custom.end()) return false;
    // Slots showing the attachment are emptied before the erase, since the region they point at
    // may go with it.
    if (m_skeleton != nullptr) {
        for (qnskel::Slot& slot : m_skeleton->slots) {
            if (slot.attachment == &(*it)->region) slot.attachment = nullptr;
        }
    }
    m_custom.erase(it);
    return true;
}

// The current skin's, then each skin of the data in order, then the custom ones.
qnskel::Attachment* CSkeletonInstance::FindSlotAttachment(int32_t slot, const std::string& name, bool customOnly) const
{
    if (!customOnly) {
        if (m_skeleton->skin != nullptr) {
            if (qnskel::Attachment* a = m_skeleton->skin->GetAttachment(slot, name)) return a;
        }
        for (const auto& skin : m_data->skins) {
            if (qnskel::Attachment* a = skin->GetAttachment(slot, name)) return a;
        }
    }
    for (const auto& custom : m_custom) {
        if (custom->name == name) return &custom->region;
    }
    return nullptr;
}

// Tells whether the name exists and returns the caller's own pointer, not a string of the
// skeleton, so it lives as long as the argument does. A null slot accepts a match in any slot.
// Custom attachments belong to no slot and match whatever slot is given.
const char* CSkeletonInstance::FindAttachment(const char* slot, const char* name, bool customOnly) const
{
    if (FindCustom(name) != nullptr) return name;
    if (customOnly || m_data == nullptr) return nullptr;
    const int32_t index = slot != nullptr ? m_data->FindSlot(slot) : -1;
    for (const auto& skin : m_data->skins) {
        for (const qnskel::Skin::Entry& e : skin->entries) {
            if ((slot == nullptr || e.slot == index) && e.name == name) return name;
        }
    }
    return nullptr;
}

void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool customOnly)
{
    const int32_t index = m_data != nullptr ? m_data->FindSlot(slot) : -1;
    if (index < 0) return;
    if (m_skeleton == nullptr) {
        g_DebugConsole.Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n", name != nullptr ? name : "", slot);
        return;
    }
    qnskel::Slot& target = m_skeleton->slots[size_t(index)];
    // Null empties the slot. This comes before the skin test, so it works on a skeleton without a
    // skin as well.
    if (name == nullptr) {
        target.attachment = nullptr;
        return;
    }
    if (m_skeleton->skin == nullptr) {
        g_DebugConsole.Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n", name, slot);
        return;
    }
    // An unknown name leaves the slot showing what it had.
    if (qnskel::Attachment* a = FindSlotAttachment(index, name, customOnly)) target.attachment = a;
}

const char* CSkeletonInstance::GetSlotAttachmentName(const char* slot) const
{
    const int32_t index = m_data != nullptr && m_skeleton != nullptr ? m_data->FindSlot(slot) : -1;
    if (index < 0) return "";
    const qnskel::Attachment* a = m_skeleton->slots[size_t(index)].attachment;
    return a != nullptr ? a->name.c_str() : "";
}

// Carries over only what a skin does not supply: emptied slots and custom attachments. Slots
// showing an ordinary attachment keep what this instance already has. Attachments are looked up by
// name in this instance's own list, so it needs the source's custom attachments first, as MakeCopy
// arranges.
void CSkeletonInstance::CopySlotAttachmentsFrom(const CSkeletonInstance& source)
{
    if (source.m_skeleton == nullptr) return;
    for (const qnskel::Slot& slot : source.m_skeleton->slots) {
        const qnskel::Attachment* a = slot.attachment;
        if (a == nullptr) SetAttachment(slot.data->name.c_str(), nullptr, true);
        else if (HasCustomAttachment(a->name.c_str())) SetAttachment(slot.data->name.c_str(), a->name.c_str(), true);
    }
}

// Copies the custom attachments and the skin, but not the animation, the mixes or the slots'
// attachments. The list holds shared pointers, so both instances use the same attachment objects,
// and replacing or destroying one here leaves the other's alive. The skin is only pointed at,
// without a hold on its skin object, so such a copy should not outlive the source's use of it.
std::unique_ptr<CSkeletonInstance> CSkeletonInstance::MakeCopy() const
{
    auto copy = std::make_unique<CSkeletonInstance>(m_data);
    copy->m_custom = m_custom;
    if (m_skeleton != nullptr && m_skeleton->skin != nullptr && copy->m_skeleton->skin != m_skeleton->skin) {
        copy->m_skeleton->SetSkin(m_skeleton->skin);
        copy->ResetSlots();
    }
    return copy;
}

std::unique_ptr<CSkeletonInstance> CSkeletonInstance::MakeFullCopy(const CSprite* sprite) const
{
    std::unique_ptr<CSkeletonInstance> copy = MakeCopy();
    if (m_state == nullptr || copy->m_state == nullptr) return copy;
    const char* animation = GetAnimationName(0);
    if (*animation != '\0') copy->SetAnimation(animation, true, nullptr);
    // Takes the copy's own hold on the skin object, which MakeCopy does not, so this copy may
    // outlive the source.
    if (m_skinObject != nullptr) copy->SetSkinObject(m_skinObject);
    // Comes after the skin, because setting a skin object resets the slots and would undo it.
    copy->CopySlotAttachmentsFrom(*this);
    copy->m_mixData->defaultMix = m_mixData->defaultMix;
    copy->m_mixData->mixes = m_mixData->mixes;
    copy->m_drawBounds = m_drawBounds;
    // Set by hand so that the Update below works out the pose afresh, at the source's frame, scale
    // and angle.
    copy->m_dirty = true;
    const SkeletonEventsOff silent;
    copy->Update(m_frame, m_skeleton->scaleX, m_skeleton->scaleY, m_angle, nullptr, sprite);
    copy->m_direction = 0;
    return copy;
}

// ---- slots -----------------------------------------------------------------------

float CSkeletonInstance::GetSlotAlpha(const char* slot) const
{
    qnskel::Colour colour;
    return GetSlotColour(slot, &colour) ? colour.a : 1.0f;
}

// On false the output is left unwritten, so callers must test the result or set a value
// beforehand.
bool CSkeletonInstance::GetSlotColour(const char* slot, qnskel::Colour* colour) const
{
    const int32_t index = m_data != nullptr && m_skeleton != nullptr ? m_data->FindSlot(slot) : -1;
    if (index < 0) return false;
    *colour = m_skeleton->slots[size_t(index)].colour;
    return true;
}

// Red is in the low byte, as in GetSlotColour's counterpart for drawing. Alpha is stored as given,
// without clamping; values outside 0 to 1 are clamped only when the vertex colour is packed.
void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour, float alpha)
{
    const int32_t index = m_data != nullptr && m_skeleton != nullptr ? m_data->FindSlot(slot) : -1;
    if (index < 0) return;
    qnskel::Colour& c = m_skeleton->slots[size_t(index)].colour;
    c = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f, alpha};
}

// Appends one new map per slot, in the skeleton's slot order rather than its draw order. The maps
// go into the list as plain numbers.
void CSkeletonInstance::ListSlotData(int32_t list) const
{
    if (m_skeleton == nullptr) return;
    for (const qnskel::Slot& slot : m_skeleton->slots) {
        const char* attachment = slot.attachment != nullptr ? slot.attachment->name.c_str() : "(none)";
        const int32_t map = CreateDsMap(3, "name", 0.0, slot.data->name.c_str(), "bone", 0.0, slot.bone->data->name.c_str(), "attachment", 0.0,
                                        attachment);
        DsList_AddReal(list, double(map));
    }
}
