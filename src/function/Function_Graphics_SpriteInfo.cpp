// sprite_get_info: a struct of what the runtime knows about a sprite. The
// skeleton keys need the skeleton kit and are not set yet.
#include <functional>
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
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

// The list into out; one that ends up without elements is the real 0.
void MakeList(RValue* out, int32_t count, const std::function<void(RValue* element, int32_t i)>& make)
{
    if (count == 0) {
        Value_AssignReal(out, 0);
        return;
    }
    Array_NewResult(*out);
    // From the last element down, so the array is sized once.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue element;
        Value_InitUnset(&element);
        make(&element, i);
        Array_StoreElement(out, &element, nullptr, i);
        Value_Free(&element);
    }
}

// The member from what make leaves in a value that starts undefined.
void SetMember(ZBObjectBase* info, const char* key, const std::function<void(RValue* out)>& make)
{
    RValue value;
    Value_InitUndefined(&value);
    make(&value);
    info->SetMemberValue(key, &value, VALUE_FLAGS_ALL);
    Value_Free(&value);
}

int32_t FrameCount(const CSprite& sprite)
{
    const bool bitmap = sprite.m_kind == SPRITE_KIND_BITMAP;
    if (bitmap && (sprite.m_frameEntries == nullptr || sprite.m_frameEntryCount == 0 || sprite.m_frameEntries[0] == nullptr)) return 0;
    return sprite.m_numb;
}

// A frame without a page entry reads as zeros.
void SetFrame(RValue* element, const TexturePageEntry* entry)
{
    const TexturePageEntry none{};
    const TexturePageEntry& e = entry != nullptr ? *entry : none;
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
    for (const auto& f : fields) frame->SetMemberReal(f.key, f.value, VALUE_FLAGS_ALL);
}

void MakeFrames(RValue* out, const CSprite& sprite, int32_t count)
{
    MakeList(out, count, [&sprite](RValue* element, int32_t i) { SetFrame(element, i < sprite.m_frameEntryCount ? sprite.m_frameEntries[i] : nullptr); });
}

struct SequenceMessage {
    float frame;
    const char* text;
};

// One element per message text of each key's first live entry, keys in order.
void MakeMessages(RValue* out, const CSequence* sequence)
{
    const CKeyFrameStore<CMessageEventKey>* store = sequence != nullptr ? sequence->m_messageEventKeyframes : nullptr;
    if (store == nullptr) return;
    std::vector<SequenceMessage> messages;
    for (int32_t k = 0; k < store->m_keyframeCount; ++k) {
        const Keyframe<CMessageEventKey>* keyframe = store->KeyframeAt(k);
        const CMessageEventKey* key = keyframe->First();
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
    if (store == nullptr) return;
    std::vector<SequenceFrame> frames;
    for (int32_t k = 0; k < store->m_keyframeCount; ++k) {
        const Keyframe<CSpriteFramesTrackKey>* keyframe = store->KeyframeAt(k);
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
    info->SetMemberReal("num_subimages", frameCount, VALUE_FLAGS_ALL);
    info->SetMemberReal("frame_speed", double(sequence != nullptr ? sequence->m_playbackSpeed : sprite.m_playbackSpeed), VALUE_FLAGS_ALL);
    info->SetMemberReal("frame_type", sequence != nullptr ? sequence->m_playbackSpeedType : sprite.m_playbackSpeedType, VALUE_FLAGS_ALL);
    info->SetMemberBool("use_mask", sprite.m_collisionKind == SPRITE_COLLISION_PRECISE, VALUE_FLAGS_ALL);
    info->SetMemberBool("rotated_bounds", sprite.m_collisionKind == SPRITE_COLLISION_ROTATED, VALUE_FLAGS_ALL);
    info->SetMemberReal("num_masks", sprite.m_masks != nullptr ? sprite.m_maskCount : sprite.m_storedMaskCount, VALUE_FLAGS_ALL);
}

} // namespace

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false, false);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    const int32_t frameCount = FrameCount(*sprite);
    Value_Free(&result);
    ZBObjectBase* info = NewStruct(&result);
    SetScalars(info, *sprite, frameCount);
    if (sprite->m_kind == SPRITE_KIND_BITMAP) SetMember(info, "frames", [&](RValue* out) { MakeFrames(out, *sprite, frameCount); });
    SetMember(info, "nineslice", [sprite](RValue* out) {
        if (sprite->m_nineSlice != nullptr) SetObject(*out, sprite->m_nineSlice);
    });
    SetMember(info, "messages", [sprite](RValue* out) { MakeMessages(out, sprite->m_sequence); });
    SetMember(info, "frame_info", [sprite](RValue* out) { MakeFrameInfo(out, sprite->m_sequence); });
}
