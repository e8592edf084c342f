// sprite_get_info: a struct of what the runtime knows about a sprite: its
// frames' page placement, or its skeleton's atlas, animations, skins,
// bones and slots, and its embedded sequence's keys.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "function/Function_Graphics_Sprite.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Texture.h"
#include "kits/skeleton/SkeletonKit.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Skeleton.h"

namespace {

using MakeElement = std::function<void(RValue* element, int32_t i)>;

// An array of count elements into out, made from the last element down so
// that the array is sized once.
void MakeArray(RValue* out, int32_t count, const MakeElement& make)
{
    // A count of 0 skips the loop and leaves the new array without elements.
    Array_NewResult(*out);
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue element;
        // Each element is a local value that make fills. It is freed right after the store, so the
        // array must hold its own share of strings and structs by then.
        Value_InitUnset(&element);
        make(&element, i);
        Array_StoreElement(out, &element, nullptr, i);
        Value_Free(&element);
    }
}

// The list into out; one that ends up without elements is the real 0.
void MakeList(RValue* out, int32_t count, const MakeElement& make)
{
    // Scripts therefore see a number, not an empty array, and have to tell the two apart before
    // indexing. Code that must give an array in either case calls MakeArray directly.
    if (count == 0) Value_AssignReal(out, 0);
    else MakeArray(out, count, make);
}

// The member from what make leaves in a value that starts undefined.
void SetMember(ZBObjectBase* info, const char* key, const std::function<void(RValue* out)>& make)
{
    RValue value;
    // A make function that returns without writing still produces the member, with the value
    // undefined. The optional parts, such as a bone's parent or the nine-slice, rely on this to be
    // present but undefined.
    Value_InitUndefined(&value);
    make(&value);
    info->SetMemberValue(key, &value, VALUE_FLAGS_ALL);
    Value_Free(&value);
}

int32_t FrameCount(const CSprite& sprite)
{
    const bool bitmap = sprite.m_kind == SPRITE_KIND_BITMAP;
    // A bitmap sprite whose first frame has no page entry counts as having no frames, whatever
    // m_numb says. The null test must stay ahead of the element read. Other kinds report m_numb as
    // it is.
    if (bitmap && (sprite.m_frameEntries == nullptr || sprite.m_frameEntryCount == 0 || sprite.m_frameEntries[0] == nullptr)) return 0;
    return sprite.m_numb;
}

// A frame without a page entry reads as zeros.
void SetFrame(RValue* element, const TexturePageEntry* entry)
{
    const TexturePageEntry none{};
    // Binding to the blank entry lets the table below read its fields one way, without a null test
    // for each.
    const TexturePageEntry& e = entry != nullptr ? *entry : none;
    // The new struct belongs to element; the pointer is used just to fill it and is not released
    // here.
    ZBObjectBase* frame = NewStruct(element);
    const struct {
        const char* key;
        int32_t value;
    } fields[] = {
        {"x", e.sourceX},
        {"y", e.sourceY},
        {"w", e.sourceWidth},
        {"h", e.sourceHeight},
        {"x_offset", e.targetX},
        {"y_offset", e.targetY},
        {"crop_width", e.targetWidth},
        {"crop_height", e.targetHeight},
        {"original_width", e.boundingWidth},
        {"original_height", e.boundingHeight},
        {"texture", e.page},
    };
    // Every row of the table becomes one member, so a new key needs only a new row.
    for (const auto& f : fields) frame->SetMemberReal(f.key, f.value, VALUE_FLAGS_ALL);
}

void MakeFrames(RValue* out, const CSprite& sprite, int32_t count)
{
    // The sprite may claim more frames than it has entries: with a count of 4 and 2 entries,
    // frames 2 and 3 are passed as null. For a bitmap a count above 0 means FrameCount has already
    // found the entry array, so it can be indexed.
    MakeList(out, count, [&sprite](RValue* element, int32_t i) { SetFrame(element, i < sprite.m_frameEntryCount ? sprite.m_frameEntries[i] : nullptr); });
}

// ---- skeleton ------------------------------------------------------------------

// Our kit reads no shear from the skeleton text and poses every bone
// through its parent's whole transform: the normal transform mode, 0.
constexpr double kBoneShear = 0;
constexpr int32_t kBoneTransformNormal = 0;

// The name function hides how the items are stored, since animations are held by value and skins
// through unique_ptr. It returns a reference to the item's own string, so the text outlives the
// c_str() call.
template <typename Items, typename Name> void MakeNames(RValue* out, const Items& items, Name name)
{
    MakeList(out, int32_t(items.size()), [&](RValue* element, int32_t i) { Value_SetStringCopy(element, name(items[size_t(i)]).c_str()); });
}

void SetBone(RValue* element, const qnskel::SkeletonData& data, int32_t index)
{
    const qnskel::BoneData& bone = data.bones[size_t(index)];
    ZBObjectBase* out = NewStruct(element);
    SetMember(out, "parent", [&](RValue* parent) {
        // The parent is stored as an index into the same bone list and given out by name. A root
        // bone has a negative index and keeps the member undefined.
        if (bone.parent >= 0) Value_SetStringCopy(parent, data.bones[size_t(bone.parent)].name.c_str());
    });
    out->SetMemberString("name", bone.name.c_str(), VALUE_FLAGS_ALL);
    out->SetMemberReal("index", index, VALUE_FLAGS_ALL);
    const struct {
        const char* key;
        double value;
    } pose[] = {
        {"length", bone.length}, {"x", bone.x},           {"y", bone.y},           {"rotation", bone.rotation},
        {"scale_x", bone.scaleX}, {"scale_y", bone.scaleY}, {"shear_x", kBoneShear}, {"shear_y", kBoneShear},
    };
    for (const auto& p : pose) out->SetMemberReal(p.key, p.value, VALUE_FLAGS_ALL);
    out->SetMemberReal("transform_mode", kBoneTransformNormal, VALUE_FLAGS_ALL);
}

// The keys must be four, in the order red, green, blue, alpha. An array parameter is only a
// pointer, so the compiler does not check the length.
void SetColour(ZBObjectBase* out, const qnskel::Colour& colour, const char* const keys[4])
{
    const float channels[] = {colour.r, colour.g, colour.b, colour.a};
    for (int32_t c = 0; c < 4; ++c) out->SetMemberReal(keys[c], double(channels[c]), VALUE_FLAGS_ALL);
}

void SetSlot(RValue* element, const CSkeletonSprite& skeleton, int32_t index)
{
    static const char* const kColour[] = {"red", "green", "blue", "alpha"};
    static const char* const kDark[] = {"dark_red", "dark_green", "dark_blue", "dark_alpha"};
    // The data is used without a null test, so a caller has to make sure it is loaded first, as
    // SetSkeletonKeys does.
    const qnskel::SkeletonData& data = *skeleton.Data();
    const qnskel::SlotData& slot = data.slots[size_t(index)];
    ZBObjectBase* out = NewStruct(element);
    out->SetMemberString("name", slot.name.c_str(), VALUE_FLAGS_ALL);
    out->SetMemberReal("index", index, VALUE_FLAGS_ALL);
    // The index is tested at both ends: in a skeleton with 10 bones, -1 and 10 both give "(none)",
    // and the name is read only for 0 to 9.
    const bool hasBone = slot.bone >= 0 && size_t(slot.bone) < data.bones.size();
    out->SetMemberString("bone", hasBone ? data.bones[size_t(slot.bone)].name.c_str() : "(none)", VALUE_FLAGS_ALL);
    out->SetMemberString("attachment", slot.attachment.c_str(), VALUE_FLAGS_ALL);
    SetColour(out, slot.colour, kColour);
    out->SetMemberReal("blend_mode", slot.blend, VALUE_FLAGS_ALL);
    // Without a dark colour the four dark keys are missing altogether, not zero, so a script must
    // check that they exist.
    if (slot.hasDark) SetColour(out, slot.dark, kDark);
    // Always an array, empty or not.
    const std::vector<std::string> names = skeleton.GetSlotAttachmentNames(index);
    // The names are captured by reference, which holds because the list is built before SetMember
    // returns and the vector outlives that call.
    SetMember(out, "attachments", [&names](RValue* list) {
        MakeArray(list, int32_t(names.size()), [&names](RValue* element, int32_t i) { Value_SetStringCopy(element, names[size_t(i)].c_str()); });
    });
}

void SetSkeletonKeys(ZBObjectBase* info, const CSkeletonSprite& skeleton)
{
    const int32_t pages = skeleton.GetAtlasPageCount();
    // The atlas keys come from the skeleton sprite itself and are set before the data is tested.
    info->SetMemberReal("num_atlas", pages, VALUE_FLAGS_ALL);
    SetMember(info, "atlas_textures", [&](RValue* out) {
        MakeList(out, pages, [&skeleton](RValue* element, int32_t i) { Value_AssignReal(element, skeleton.GetAtlasTexture(i)); });
    });
    info->SetMemberBool("premultiplied", skeleton.IsPremultiplied(), VALUE_FLAGS_ALL);
    const qnskel::SkeletonData* data = skeleton.Data();
    // Without data the struct keeps its atlas keys and lacks the animation, skin, bone and slot
    // keys entirely. The functions that build those four read the data without testing it again.
    if (data == nullptr) return;
    SetMember(info, "animation_names", [data](RValue* out) {
        MakeNames(out, data->animations, [](const qnskel::Animation& a) -> const std::string& { return a.name; });
    });
    SetMember(info, "skin_names", [data](RValue* out) {
        MakeNames(out, data->skins, [](const std::unique_ptr<qnskel::Skin>& s) -> const std::string& { return s->name; });
    });
    SetMember(info, "bones", [data](RValue* out) {
        MakeList(out, int32_t(data->bones.size()), [data](RValue* element, int32_t i) { SetBone(element, *data, i); });
    });
    SetMember(info, "slots", [&skeleton, data](RValue* out) {
        MakeList(out, int32_t(data->slots.size()), [&skeleton](RValue* element, int32_t i) { SetSlot(element, skeleton, i); });
    });
}

// ---- sequence --------------------------------------------------------------------

struct SequenceMessage {
    float frame;
    // Points at the key's own text and is not copied, so the list must be used up before the
    // sequence can change.
    const char* text;
};

// One element per message text of each key's first live entry, keys in order.
void MakeMessages(RValue* out, const CSequence* sequence)
{
    const CKeyFrameStore<CMessageEventKey>* store = sequence != nullptr ? sequence->m_messageEventKeyframes : nullptr;
    // No store leaves the member undefined, while a store that yields no messages gives the real 0
    // through MakeList.
    if (store == nullptr) return;
    // Gathered first because MakeList needs the final count up front and fills from the end, while
    // the keyframes are walked forward.
    std::vector<SequenceMessage> messages;
    for (int32_t k = 0; k < store->m_keyframeCount; ++k) {
        const Keyframe<CMessageEventKey>* keyframe = store->KeyframeAt(k);
        const CMessageEventKey* key = keyframe->First();
        // Two texts at frame 3 and one at frame 8 give three elements, with frames 3, 3 and 8. A
        // keyframe without a live entry adds none.
        for (int32_t m = 0; key != nullptr && m < key->m_eventCount; ++m) messages.push_back({keyframe->m_frame, key->m_events[m]});
    }
    MakeList(out, int32_t(messages.size()), [&messages](RValue* element, int32_t i) {
        ZBObjectBase* message = NewStruct(element);
        message->SetMemberReal("frame", messages[size_t(i)].frame, VALUE_FLAGS_ALL);
        message->SetMemberString("message", messages[size_t(i)].text, VALUE_FLAGS_ALL);
    });
}

struct SequenceFrame {
    float frame;
    float duration;
    int32_t imageIndex;
};

void MakeFrameInfo(RValue* out, const CSequence* sequence)
{
    const CKeyFrameStore<CSpriteFramesTrackKey>* store = sequence != nullptr ? Sequence_SpriteFrames(sequence) : nullptr;
    // The same rule as for messages: undefined without a store, the real 0 when no keyframe has a
    // live entry.
    if (store == nullptr) return;
    std::vector<SequenceFrame> frames;
    for (int32_t k = 0; k < store->m_keyframeCount; ++k) {
        const Keyframe<CSpriteFramesTrackKey>* keyframe = store->KeyframeAt(k);
        // At most one element per keyframe, so the result can be shorter than the store and its
        // positions need not match the keyframe numbers.
        if (const CSpriteFramesTrackKey* key = keyframe->First()) frames.push_back({keyframe->m_frame, keyframe->m_length, key->m_imageIndex});
    }
    MakeList(out, int32_t(frames.size()), [&frames](RValue* element, int32_t i) {
        ZBObjectBase* frame = NewStruct(element);
        frame->SetMemberReal("frame", frames[size_t(i)].frame, VALUE_FLAGS_ALL);
        frame->SetMemberReal("duration", frames[size_t(i)].duration, VALUE_FLAGS_ALL);
        frame->SetMemberReal("image_index", frames[size_t(i)].imageIndex, VALUE_FLAGS_ALL);
    });
}

void SetScalars(ZBObjectBase* info, const CSprite& sprite, int32_t frameCount)
{
    const CSequence* sequence = sprite.m_sequence;
    info->SetMemberReal("width", sprite.m_width, VALUE_FLAGS_ALL);
    info->SetMemberReal("height", sprite.m_height, VALUE_FLAGS_ALL);
    info->SetMemberReal("xoffset", sprite.m_xorigin, VALUE_FLAGS_ALL);
    info->SetMemberReal("yoffset", sprite.m_yorigin, VALUE_FLAGS_ALL);
    info->SetMemberBool("transparent", sprite.m_transparent, VALUE_FLAGS_ALL);
    info->SetMemberBool("smooth", sprite.m_smooth, VALUE_FLAGS_ALL);
    info->SetMemberBool("preload", sprite.m_preload, VALUE_FLAGS_ALL);
    info->SetMemberReal("type", sprite.m_kind, VALUE_FLAGS_ALL);
    info->SetMemberReal("bbox_left", double(sprite.m_bbox.left), VALUE_FLAGS_ALL);
    info->SetMemberReal("bbox_top", double(sprite.m_bbox.top), VALUE_FLAGS_ALL);
    info->SetMemberReal("bbox_right", double(sprite.m_bbox.right), VALUE_FLAGS_ALL);
    info->SetMemberReal("bbox_bottom", double(sprite.m_bbox.bottom), VALUE_FLAGS_ALL);
    info->SetMemberString("name", sprite.m_name != nullptr ? sprite.m_name : "", VALUE_FLAGS_ALL);
    // The count comes from FrameCount rather than m_numb, so for a bitmap sprite it agrees with
    // the length of the frames member.
    info->SetMemberReal("num_subimages", frameCount, VALUE_FLAGS_ALL);
    // Speed and type must come from the same source, because the type says how the speed is meant.
    // A sequence, when there is one, takes the place of the sprite's own pair.
    info->SetMemberReal("frame_speed", double(sequence != nullptr ? sequence->m_playbackSpeed : sprite.m_playbackSpeed), VALUE_FLAGS_ALL);
    info->SetMemberReal("frame_type", sequence != nullptr ? sequence->m_playbackSpeedType : sprite.m_playbackSpeedType, VALUE_FLAGS_ALL);
    // Both flags test the same field, so at most one is true; any other collision kind leaves both
    // false.
    info->SetMemberBool("use_mask", sprite.m_collisionKind == SPRITE_COLLISION_PRECISE, VALUE_FLAGS_ALL);
    info->SetMemberBool("rotated_bounds", sprite.m_collisionKind == SPRITE_COLLISION_ROTATED, VALUE_FLAGS_ALL);
    // Falls back to the stored count while the masks themselves are not present.
    info->SetMemberReal("num_masks", sprite.m_masks != nullptr ? sprite.m_maskCount : sprite.m_storedMaskCount, VALUE_FLAGS_ALL);
}

} // namespace

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false, false);
    const CSprite* sprite = Sprite_Get(index);
    // A missing sprite is no error here: result is left untouched and nothing is reported.
    if (sprite == nullptr) return;
    // Worked out once and passed on, so that the scalar count and the frames list cannot differ.
    const int32_t frameCount = FrameCount(*sprite);
    Value_Free(&result);
    ZBObjectBase* info = NewStruct(&result);
    SetScalars(info, *sprite, frameCount);
    // The key exists only for bitmap sprites, and with a frame count of 0 it holds the real 0, not
    // an empty array.
    if (sprite->m_kind == SPRITE_KIND_BITMAP) SetMember(info, "frames", [&](RValue* out) { MakeFrames(out, *sprite, frameCount); });
    if (sprite->m_kind == SPRITE_KIND_SKELETON && sprite->m_skeletonSprite != nullptr) SetSkeletonKeys(info, *sprite->m_skeletonSprite);
    // Unlike the keys that depend on the kind, this one and the two below are set for any sprite,
    // and are undefined when the sprite lacks that part.
    SetMember(info, "nineslice", [sprite](RValue* out) {
        if (sprite->m_nineSlice != nullptr) SetObject(*out, sprite->m_nineSlice);
    });
    SetMember(info, "messages", [sprite](RValue* out) { MakeMessages(out, sprite->m_sequence); });
    SetMember(info, "frame_info", [sprite](RValue* out) { MakeFrameInfo(out, sprite->m_sequence); });
}
