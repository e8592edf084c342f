// texturegroup_add and texturegroup_delete.
//
// A group's textures start as placeholder pages (no texture, 1 x 1) of the
// group; the page loader reads each from its file or buffer the first time
// it is drawn. Problems inside a definition below its top level are console
// lines only: the group and every sprite made so far stay, and only an
// unknown top-level key fails the call (after all sprites were built).
#include "function/Function_Graphics_TextureGroup.h"

#include <json-c/json.h>

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Variable.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "function/Function_File_Json.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sequence/Sequence_Base.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

// The group's page state: a run-time group's page, loaded from its source.
constexpr int32_t kRuntimePage = -2;
// Marks a bounding box side that the definition did not name. Zero and -1 are usable coordinates,
// so neither can serve as the marker; Given() swaps this value for the default side in
// BuildSprite.
constexpr float kNotGiven = FLT_MAX;

// Holds only the latest reported line. F_TextureGroupAdd raises it as the script error when
// ReadDefinition answers false, and a false answer comes with at least one report.
std::string s_lastError;

// A console line of the definition reader, kept as the last error text.
void ReportDefinition(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportDefinition(const char* format, ...)
{
    // Longer lines are cut to 1023 characters plus the terminator.
    char text[1024];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    s_lastError = text;
    // The finished text goes through "%s" because it can contain keys and sprite names from the
    // definition, and a percent sign in those must not be read as a format again.
    g_DebugConsole.Output("%s\n", text);
}

// Calls visit(name, value) for each used slot of a struct. Members arrive in slot order, so a
// visitor must not count on the order in which the definition lists them; BuildSprite puts off
// reading frames for this reason.
template <typename Visit> void ForEachMember(const RValue* value, Visit visit)
{
    // Any other kind of value, or a struct without a member map, gives no visits, so callers may
    // pass a value before checking its kind.
    if (!Value_IsStruct(value) || value->obj->m_members == nullptr) return;
    ZBObjectBase* object = value->obj;
    for (int32_t i = 0; i < object->m_members->Capacity(); ++i) {
        const SlotMap::Element& entry = object->m_members->Entries()[i];
        if (entry.IsUsed()) visit(Variable_GetName(entry.key), entry.value);
    }
}

// False for an empty struct and equally for a value that is no struct. BuildSprite and
// ReadNineSlice use it to make nothing out of an empty definition.
bool HasMembers(const RValue* value)
{
    bool any = false;
    ForEachMember(value, [&](const char*, RValue*) { any = true; });
    return any;
}

// Relies on a negative length for a value that is no array. An empty array has length 0 and still
// counts as one.
bool IsArrayValue(const RValue* v) { return Array_GetLength(v) >= 0; }
// The Arg_ readers take an argument list and a position, so a lone value is passed as a list of
// one at position 0.
int32_t DefinitionInt(const RValue* v) { return Arg_GetInt32(v, 0); }
double DefinitionReal(const RValue* v) { return Arg_GetReal(v, 0); }

// A negative length runs no iterations, and null elements are skipped. The index handed to visit
// is the position in the array, not a count of the visits.
template <typename Visit> void ForEachElement(RValue* array, Visit visit)
{
    const int32_t n = Array_GetLength(array);
    for (int32_t i = 0; i < n; ++i) {
        if (RValue* element = Array_ElementForRead(array, i)) visit(i, element);
    }
}

// ---- sources ---------------------------------------------------------------

// The save-area path of a file there, else the bundle path; raises when
// neither holds it or the path does not fit.
char* TexturePath(const char* name)
{
    // The empty string doubles as the "not found" mark. A name too long for the buffer skips both
    // lookups and ends in the same error as a missing file.
    char path[kPathSize] = "";
    if (std::strlen(name) < sizeof path) {
        if (LoadSave_SaveFileExists(name)) LoadSave_SavePath(path, sizeof path, name);
        else if (LoadSave_BundleFileExists(name)) LoadSave_BundlePath(path, sizeof path, name);
    }
    if (path[0] == '\0') {
        RaiseScriptError("unable to find texture %s\n", name);
        return nullptr;
    }
    // The path is built on the stack, so the group needs a heap copy that it can keep until the
    // page is loaded.
    return MemoryManager_StrDup(path);
}

// Gives the group one placeholder page and notes where its pixels will come from: a buffer
// reference fills buffers[slot], anything else is taken as a file name and fills paths[slot]. Both
// arrays share the slot number with pages, so the three must stay in step.
void AddSource(TextureGroup* group, int32_t id, RValue* source)
{
    // The slot is claimed only by the last statement, which raises pageCount. Array elements that
    // are null never get here and take no slot: with sources {a, null, b}, b lands in slot 1, and
    // "tp": 1 in a frame means b.
    const int32_t slot = group->pageCount;
    if (Value_Kind(source) == VALUE_REF) {
        IBuffer* buffer = Buffer_Get(Arg_GetRefChecked(source, 0, REFTYPE_BUFFER, nullptr, true, false));
        if (buffer == nullptr) {
            RaiseScriptError("invalid buffer reference");
            return;
        }
        // The buffer is read when the page is first drawn, long after this call, so the group
        // counts itself as a user of it now.
        ++buffer->m_InUse;
        group->buffers[slot] = buffer;
    } else {
        group->paths[slot] = TexturePath(Arg_GetString(source, 0));
    }
    const int32_t page = TexturePage_CreateFromImage(nullptr, 0, false);
    TexturePage* record = TexturePage_GetRecord(page);
    // Group id and slot lead from the page back to its entry in paths or buffers, and dataIndex
    // tells it apart as a run-time page.
    record->group = id;
    record->groupSlot = slot;
    record->dataIndex = kRuntimePage;
    group->pages[slot] = page;
    group->pageCount = slot + 1;
}

// Makes an empty group with room for count sources. The arrays never grow afterwards, so AddSource
// may be called at most count times.
TextureGroup* NewGroup(const char* name, int32_t count, int32_t* id)
{
    TextureGroup* group = TextureGroup_Add(id);
    group->name = MemoryManager_StrDup(name);
    group->loadType = TEXTURE_GROUP_RUNTIME;
    // An empty source array still gets one slot, so no allocation has size zero.
    const size_t slots = size_t(count > 0 ? count : 1);
    group->pages = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * slots));
    group->paths = static_cast<char**>(MEM_ALLOC(sizeof(char*) * slots));
    group->buffers = static_cast<IBuffer**>(MEM_ALLOC(sizeof(IBuffer*) * slots));
    // Cleared so that a slot's unused kind of source reads as null. The pages array needs no
    // clearing, since AddSource writes each element before pageCount covers it.
    std::memset(group->paths, 0, sizeof(char*) * slots);
    std::memset(group->buffers, 0, sizeof(IBuffer*) * slots);
    return group;
}

// Grows the list by one sprite per call. The block can move, so the pointer is stored back each
// time; the cast only lifts the const of the field's type.
void AddSprite(TextureGroup* group, int32_t sprite)
{
    auto* list = static_cast<int32_t*>(MemoryManager_Realloc(const_cast<int32_t*>(group->sprites), sizeof(int32_t) * size_t(group->spriteCount + 1),
                                                             __FILE__, __LINE__, false));
    list[group->spriteCount++] = sprite;
    group->sprites = list;
}

// ---- sprite definitions -------------------------------------------------------

struct SpriteDefinition {
    // Borrowed from the caller and used in the report lines, so it must live as long as the
    // definition is being read.
    const char* name;
    int32_t width = -1, height = -1, xoffset = 0, yoffset = 0;
    float bbox[4] = {kNotGiven, kNotGiven, kNotGiven, kNotGiven}; // left, top, right, bottom
    double frameSpeed = 30;
    int32_t frameType = 0;
    bool rotatedBounds = false;
    // Stays -1 when the definition has no "bbox_kind". BuildMasks then uses the masks of the
    // definition, or builds none if there are none.
    int32_t bboxKind = -1;
    std::vector<TexturePageEntry> frames;
    // One byte list per mask, eight pixels to a byte. Both "collision_mask" and "collision_masks"
    // append here.
    std::vector<std::vector<uint8_t>> masks;
    // Created by ReadNineSlice and handed to the sprite at the end of BuildSprite; null when the
    // definition has none.
    CNineSliceData* nineSlice = nullptr;
    // Points into the definition, as frameInfo does, and is no copy. The definition must stay
    // alive until AttachSequence has run.
    RValue* messages = nullptr;  // arrays of structs, or null
    RValue* frameInfo = nullptr;
};

// Turns one frame struct into a page entry. Keys that are absent keep defaults that show the whole
// sprite from the top left of the group's first page: with a 32 x 48 sprite, a frame that only
// says "x": 64 takes the 32 x 48 area at (64, 0). The sprite's width and height must therefore be
// known before the call.
TexturePageEntry ReadFrame(const TextureGroup& group, const SpriteDefinition& d, RValue* frame, bool* skip)
{
    const int16_t w = int16_t(d.width), h = int16_t(d.height);
    TexturePageEntry e{0, 0, w, h, 0, 0, w, h, w, h, int16_t(group.pageCount > 0 ? group.pages[0] : -1)};
    ForEachMember(frame, [&](const char* key, RValue* value) {
        // Entries store 16-bit numbers, so coordinates and sizes have to lie between -32768 and
        // 32767.
        const int16_t word = int16_t(DefinitionInt(value));
        if (std::strcmp(key, "tp") == 0) {
            // "tp" counts within the group and is translated to the real page index, while
            // "texture" is stored as the page index itself. A "tp" out of range sets skip, and
            // BuildSprite then leaves the whole frame out.
            const int32_t tp = DefinitionInt(value);
            if (tp < 0 || tp >= group.pageCount) {
                ReportDefinition("error texture index %d for sprite \"%s\" expected 0 to %d", tp, d.name, group.pageCount - 1);
                *skip = true;
            } else {
                e.page = int16_t(group.pages[tp]);
            }
        } else if (std::strcmp(key, "texture") == 0) e.page = word;
        else if (std::strcmp(key, "x") == 0) e.sourceX = word;
        else if (std::strcmp(key, "y") == 0) e.sourceY = word;
        else if (std::strcmp(key, "w") == 0) e.sourceWidth = word;
        else if (std::strcmp(key, "h") == 0) e.sourceHeight = word;
        else if (std::strcmp(key, "x_offset") == 0) e.targetX = word;
        else if (std::strcmp(key, "y_offset") == 0) e.targetY = word;
        else if (std::strcmp(key, "crop_width") == 0) e.targetWidth = word;
        else if (std::strcmp(key, "crop_height") == 0) e.targetHeight = word;
        else if (std::strcmp(key, "original_width") == 0) e.boundingWidth = word;
        else if (std::strcmp(key, "original_height") == 0) e.boundingHeight = word;
        else ReportDefinition("unknown frame definition key \"%s\" for sprite \"%s\"", key, d.name);
    });
    return e;
}

CNineSliceData* ReadNineSlice(const SpriteDefinition& d, RValue* value)
{
    if (!HasMembers(value)) return nullptr;
    auto* slice = new CNineSliceData();
    // A side that the definition does not name keeps -1.
    slice->m_left = slice->m_top = slice->m_right = slice->m_bottom = -1;
    static const char* const kModes[] = {"tilemode_left", "tilemode_top", "tilemode_right", "tilemode_bottom", "tilemode_centre"};
    ForEachMember(value, [&](const char* key, RValue* member) {
        int32_t* widths[] = {&slice->m_left, &slice->m_top, &slice->m_right, &slice->m_bottom};
        static const char* const kWidths[] = {"left", "top", "right", "bottom"};
        for (int32_t i = 0; i < 4; ++i) {
            // The return leaves the visitor for this one member only, with the next member still
            // to come. Only a key that matches neither table reaches the report below.
            if (std::strcmp(key, kWidths[i]) == 0) return void(*widths[i] = DefinitionInt(member));
        }
        for (int32_t i = 0; i < 5; ++i) {
            if (std::strcmp(key, kModes[i]) == 0) return void(slice->m_tileModes[i] = DefinitionInt(member));
        }
        ReportDefinition("unknown nineslice definition key \"%s\" for sprite \"%s\"", key, d.name);
    });
    slice->m_enabled = true;
    return slice;
}

std::vector<uint8_t> ReadMask(RValue* array)
{
    std::vector<uint8_t> bytes;
    // Each element is cut to its low eight bits; 255 sets eight neighbouring pixels, 128 only the
    // leftmost of them.
    ForEachElement(array, [&](int32_t, RValue* v) { bytes.push_back(uint8_t(DefinitionInt(v))); });
    return bytes;
}

// Reports the keys of a message or frame-info entry that it does not know.
void CheckEntries(const SpriteDefinition& d, RValue* array, const char* const* keys, int32_t keyCount, const char* kind)
{
    ForEachElement(array, [&](int32_t, RValue* entry) {
        ForEachMember(entry, [&](const char* key, RValue*) {
            for (int32_t i = 0; i < keyCount; ++i) {
                if (std::strcmp(key, keys[i]) == 0) return;
            }
            ReportDefinition("unknown %s definition key \"%s\" for sprite \"%s\"", kind, key, d.name);
        });
    });
}

// Stores one member of a sprite definition in d. Frame structs are only collected in frames,
// because their defaults depend on width and height, which may be visited later. A member of the
// wrong kind is passed over and the rest of the sprite is still read.
void ReadMember(SpriteDefinition& d, const char* key, RValue* value, std::vector<RValue*>* frames)
{
    static const char* const kMessageKeys[] = {"frame", "message"};
    static const char* const kFrameInfoKeys[] = {"frame", "duration", "image_index"};
    const struct {
        const char* key;
        float* target;
    } boxes[] = {{"bbox_left", &d.bbox[0]}, {"bbox_top", &d.bbox[1]}, {"bbox_right", &d.bbox[2]}, {"bbox_bottom", &d.bbox[3]}};
    for (const auto& box : boxes) {
        if (std::strcmp(key, box.key) == 0) return void(*box.target = float(DefinitionReal(value)));
    }
    if (std::strcmp(key, "width") == 0) d.width = DefinitionInt(value);
    else if (std::strcmp(key, "height") == 0) d.height = DefinitionInt(value);
    else if (std::strcmp(key, "xoffset") == 0) d.xoffset = DefinitionInt(value);
    else if (std::strcmp(key, "yoffset") == 0) d.yoffset = DefinitionInt(value);
    else if (std::strcmp(key, "frame_speed") == 0) d.frameSpeed = DefinitionReal(value);
    else if (std::strcmp(key, "frame_type") == 0) d.frameType = DefinitionInt(value);
    else if (std::strcmp(key, "rotated_bounds") == 0) d.rotatedBounds = Arg_GetBool(value, 0);
    else if (std::strcmp(key, "bbox_kind") == 0) d.bboxKind = DefinitionInt(value);
    else if (std::strcmp(key, "frames") == 0) {
        if (!IsArrayValue(value)) return ReportDefinition("sprite \"%s\" frames entry should be an array", d.name);
        ForEachElement(value, [&](int32_t, RValue* frame) {
            // Elements that are no structs are dropped, so the frames behind them move up by one.
            if (Value_IsStruct(frame)) frames->push_back(frame);
        });
    } else if (std::strcmp(key, "nineslice") == 0) {
        if (!Value_IsStruct(value)) return ReportDefinition("sprite \"%s\" nineslice entry should be a struct", d.name);
        delete d.nineSlice;
        d.nineSlice = ReadNineSlice(d, value);
    } else if (std::strcmp(key, "messages") == 0) {
        if (!IsArrayValue(value)) return ReportDefinition("sprite \"%s\" messages entry should be an array", d.name);
        // This only reports unknown keys; the array is kept whatever it finds, and AddMessageKeys
        // reads the keys it knows.
        CheckEntries(d, value, kMessageKeys, 2, "broadcast message");
        d.messages = value;
    } else if (std::strcmp(key, "frame_info") == 0) {
        if (!IsArrayValue(value)) return;
        CheckEntries(d, value, kFrameInfoKeys, 3, "frame info");
        d.frameInfo = value;
    } else if (std::strcmp(key, "collision_mask") == 0) {
        if (!IsArrayValue(value)) return ReportDefinition("sprite \"%s\" collision_mask entry should be an array", d.name);
        d.masks.push_back(ReadMask(value));
    } else if (std::strcmp(key, "collision_masks") == 0) {
        if (!IsArrayValue(value)) return ReportDefinition("sprite \"%s\" collision_masks entry should be an array", d.name);
        ForEachElement(value, [&](int32_t i, RValue* mask) {
            if (IsArrayValue(mask)) d.masks.push_back(ReadMask(mask));
            else ReportDefinition("sprite \"%s\" collision_masks element %d should be an array", d.name, i);
        });
    } else {
        ReportDefinition("unknown sprite definition key \"%s\" for sprite \"%s\"", key, d.name);
    }
}

// Ellipse (kind 2) and diamond (kind 3) masks from the box, one mask.
void ShapeMask(const SpriteRect& box, int32_t kind, int32_t rowBytes, std::vector<uint8_t>& mask)
{
    // The box sides are inclusive pixel positions, so half a pixel is added to each radius to
    // reach the outer edge. For a box from 0 to 7 both ways the centre is 3.5 and the radius 4.
    // Pixel (0, 3) has dx -0.875 and dy -0.125: inside the ellipse at about 0.78, outside the
    // diamond, where the sum is exactly 1.
    const float cx = (box.left + box.right) * 0.5f, rx = cx - box.left + 0.5f;
    const float cy = (box.top + box.bottom) * 0.5f, ry = cy - box.top + 0.5f;
    if (!(rx > 0 && ry > 0)) return;
    const int32_t left = int32_t(box.left), top = int32_t(box.top);
    for (int32_t y = top; y <= int32_t(box.bottom); ++y) {
        for (int32_t x = left; x <= int32_t(box.right); ++x) {
            const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
            const bool inside = kind == 2 ? dx * dx + dy * dy < 1 : (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) < 1;
            // Masks start at the corner of the box, not of the sprite, with the leftmost pixel in
            // the top bit. A pixel 10 to the right of the box's left side is in byte 1 of its row,
            // bit 0x20.
            const size_t at = size_t(rowBytes) * size_t(y - top) + size_t((x - left) / 8);
            if (inside && at < mask.size()) mask[at] |= uint8_t(0x80 >> ((x - left) % 8));
        }
    }
}

// Gives the sprite its collision masks, each covering just the bounding box. It reads the sprite's
// box and frame count, so BuildSprite has to set both first.
void BuildMasks(CSprite* sprite, const SpriteDefinition& d)
{
    // Rows are rounded up to whole bytes: a box from 0 to 9 is 10 pixels wide and takes (10 + 7) /
    // 8 = 2 bytes a row.
    const int32_t rowBytes = (int32_t(sprite->m_bbox.right - sprite->m_bbox.left + 1) + 7) / 8;
    const int64_t size = int64_t(rowBytes) * int64_t(sprite->m_bbox.bottom - sprite->m_bbox.top + 1);
    if ((d.bboxKind < 0 && d.masks.empty()) || size <= 0) return;
    const bool fromDefinition = d.bboxKind == -1 || d.bboxKind == 0;
    // Two or more masks in the definition mean one per frame; otherwise a single mask serves all
    // frames. With 3 frames and 2 masks given, three are made, the mismatch is reported and the
    // third stays blank.
    const int32_t count = fromDefinition && d.masks.size() >= 2 ? sprite->m_numb : 1;
    std::vector<std::vector<uint8_t>> masks(size_t(count > 0 ? count : 1), std::vector<uint8_t>(size_t(size), 0));
    if (fromDefinition) {
        if (size_t(count) != d.masks.size())
            ReportDefinition("error unexpected number of masks for sprite \"%s\" expected %d got %d", d.name, count, int32_t(d.masks.size()));
        for (size_t i = 0; i < masks.size() && i < d.masks.size(); ++i) {
            if (d.masks[i].size() > size_t(size))
                ReportDefinition("error unexpected size of mask %d for sprite \"%s\" expected %d got %d", int32_t(i), d.name, int32_t(size), int32_t(d.masks[i].size()));
            // A mask that is too long is cut and one that is too short leaves its remaining pixels
            // clear, so the copy stays within both buffers.
            std::memcpy(masks[i].data(), d.masks[i].data(), std::min(size_t(size), d.masks[i].size()));
        }
    } else if (d.bboxKind == 2 || d.bboxKind == 3) {
        ShapeMask(sprite->m_bbox, d.bboxKind, rowBytes, masks[0]);
    } else if (d.bboxKind == 4) {
        ReportDefinition("error unable to set a spine collision for sprite \"%s\"", d.name);
    }
    sprite->m_masks = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*) * masks.size()));
    for (size_t i = 0; i < masks.size(); ++i) {
        sprite->m_masks[i] = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
        std::memcpy(sprite->m_masks[i], masks[i].data(), size_t(size));
    }
    sprite->m_maskCount = int32_t(masks.size());
    sprite->m_separateMasks = masks.size() > 1;
    sprite->m_masksBuilt = true;
}

// Gives each frame its own allocation, because the registered pointer has to stay valid and a
// pointer into the vector would die with it.
void PlaceFrames(CSprite* sprite, const std::vector<TexturePageEntry>& frames)
{
    auto** entries = static_cast<TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * (frames.empty() ? 1 : frames.size())));
    for (size_t i = 0; i < frames.size(); ++i) {
        entries[i] = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry)));
        *entries[i] = frames[i];
        TexturePage_RegisterEntry(entries[i]);
    }
    sprite->m_frameEntries = entries;
    sprite->m_frameEntryCount = int32_t(frames.size());
    // Marks the entries as belonging to this sprite, since they were allocated for it alone.
    sprite->m_ownsEntries = true;
}

// ---- the embedded sequence ------------------------------------------------------

double MemberReal(RValue* entry, const char* key, double absent)
{
    // The caller has to make sure that entry is a struct; its object is used without a check.
    const RValue* v = entry->obj->FindMember(key);
    return v != nullptr ? DefinitionReal(v) : absent;
}

// Adds the key at the frame on channel 0; a frame that already has a
// keyframe keeps it and the key goes.
void AddKey(IKeyframeStore* store, float frame, float length, CTrackKeyBase* key)
{
    KeyframeChannelMap* channels = KeyframeChannelMap_Create();
    channels->Insert(0, key);
    if (store->AddKeyframe(frame, length, false, false, channels)) return;
    delete key;
    delete channels;
}

// Runs of consecutive messages at exactly the same frame make one key.
void AddMessageKeys(CSequence* sequence, RValue* messages)
{
    // Elements that are no structs are taken out first, so they do not break a run of messages at
    // the same frame.
    std::vector<RValue*> entries;
    ForEachElement(messages, [&](int32_t, RValue* entry) {
        if (Value_IsStruct(entry)) entries.push_back(entry);
    });
    for (size_t i = 0; i < entries.size();) {
        const double frame = MemberReal(entries[i], "frame", 0);
        std::vector<const char*> texts;
        // Only neighbours are joined. Frames 0, 0, 5, 0 give three runs, and the last one is
        // dropped by AddKey because frame 0 already has its keyframe.
        for (; i < entries.size() && MemberReal(entries[i], "frame", 0) == frame; ++i) {
            if (const RValue* text = entries[i]->obj->FindMember("message")) texts.push_back(Arg_GetString(text, 0));
        }
        auto* key = new CMessageEventKey;
        key->m_eventCount = int32_t(texts.size());
        key->m_events = static_cast<char**>(MEM_ALLOC(sizeof(char*) * (texts.empty() ? 1 : texts.size())));
        // The key gets its own copies of the texts, because the strings belong to the definition,
        // which can be gone when the sequence plays.
        for (size_t t = 0; t < texts.size(); ++t) key->m_events[t] = Sequence_CopyText(texts[t]);
        AddKey(sequence->m_messageEventKeyframes, float(frame), 1, key);
    }
}

void AddFrameKey(IKeyframeStore* store, float frame, float length, int32_t image)
{
    auto* key = new CSpriteFramesTrackKey;
    key->m_imageIndex = image;
    AddKey(store, frame, length, key);
}

// One key per frame-info entry, else one per frame of length 1.
void AddFramesTrack(CSequence* sequence, const CSprite& sprite, RValue* frameInfo)
{
    CSequenceBaseTrack* track = SequenceTrack_Create(TRACK_SPRITE_FRAMES);
    Sequence_AttachTrack(sequence, track, true);
    IKeyframeStore* store = track->GetKeyframeStore();
    if (frameInfo == nullptr) {
        // A sprite with 3 frames gets keys at 0, 1 and 2, each showing the image of the same
        // number.
        for (int32_t k = 0; k < sprite.m_numb; ++k) AddFrameKey(store, float(k), 1, k);
        return;
    }
    ForEachElement(frameInfo, [&](int32_t, RValue* entry) {
        if (!Value_IsStruct(entry)) return;
        const RValue* image = entry->obj->FindMember("image_index");
        // Left-out members default to frame 0, a duration of 1 and image 0.
        AddFrameKey(store, float(MemberReal(entry, "frame", 0)), float(MemberReal(entry, "duration", 1)), image != nullptr ? DefinitionInt(image) : 0);
    });
}

// Most sprites need no sequence: one is made only when there is at least one message or frame-info
// entry. Speed, origin and length are copied from the sprite, so its fields must be final by now.
void AttachSequence(CSprite* sprite, const SpriteDefinition& d)
{
    if (Array_GetLength(d.messages) <= 0 && Array_GetLength(d.frameInfo) <= 0) return;
    auto* sequence = new CSequence;
    // In no table: the root container holds it for the sprite.
    if (g_GCEnabled) GC_AddToRootContainer(sequence);
    sequence->m_playbackSpeed = sprite->m_playbackSpeed;
    sequence->m_playbackSpeedType = sprite->m_playbackSpeedType;
    sequence->m_length = float(sprite->m_numb);
    sequence->m_xorigin = float(sprite->m_xorigin);
    sequence->m_yorigin = float(sprite->m_yorigin);
    if (d.messages != nullptr) AddMessageKeys(sequence, d.messages);
    AddFramesTrack(sequence, *sprite, d.frameInfo);
    sprite->m_sequence = sequence;
}

float Given(float value, float fallback) { return value == kNotGiven ? fallback : value; }

// The new sprite's index; -1 for a definition without members.
int32_t BuildSprite(const TextureGroup& group, const char* name, RValue* definition)
{
    if (!HasMembers(definition)) return -1;
    SpriteDefinition d;
    d.name = name;
    std::vector<RValue*> frames;
    // All members are read before any frame, so that ReadFrame finds the sprite's real size
    // whatever the slot order was.
    ForEachMember(definition, [&](const char* key, RValue* value) { ReadMember(d, key, value, &frames); });
    for (RValue* frame : frames) {
        bool skip = false;
        const TexturePageEntry entry = ReadFrame(group, d, frame, &skip);
        if (!skip) d.frames.push_back(entry);
    }
    // Right and bottom are inclusive, so a 32 pixel wide sprite without "bbox_right" ends at 31.
    SpriteRect box = {Given(d.bbox[0], 0), Given(d.bbox[1], 0), Given(d.bbox[2], float(d.width - 1)), Given(d.bbox[3], float(d.height - 1))};
    // Sides given the wrong way round are exchanged, since BuildMasks computes the mask size as
    // far side minus near side plus one.
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    if (box.left > box.right) std::swap(box.left, box.right);
    const int32_t index = Sprite_CreateNew(name);
    CSprite* sprite = Sprite_Get(index);
    sprite->m_width = d.width;
    sprite->m_height = d.height;
    sprite->m_xorigin = d.xoffset;
    sprite->m_yorigin = d.yoffset;
    // Counts the frames that were kept: of four frames, one with a bad "tp" leaves 3. BuildMasks
    // and AttachSequence work from this number.
    sprite->m_numb = int32_t(d.frames.size());
    sprite->m_bbox = box;
    sprite->m_playbackSpeed = float(d.frameSpeed);
    sprite->m_playbackSpeedType = d.frameType;
    sprite->m_collisionKind = d.rotatedBounds ? SPRITE_COLLISION_ROTATED : 0;
    PlaceFrames(sprite, d.frames);
    BuildMasks(sprite, d);
    sprite->SetNineSlice(d.nineSlice);
    AttachSequence(sprite, d);
    return index;
}

// False when a top-level key other than "sprites" was met.
bool ReadDefinition(TextureGroup* group, RValue* definition)
{
    bool ok = true;
    ForEachMember(definition, [&](const char* key, RValue* value) {
        if (std::strcmp(key, "sprites") != 0) {
            ReportDefinition("unknown texture group style key %s", key);
            ok = false;
            return;
        }
        // A "sprites" value that is no struct gives no visits and no report.
        ForEachMember(value, [&](const char* name, RValue* sprite) {
            if (!Value_IsStruct(sprite)) return ReportDefinition("sprite definition for \"%s\" must be a struct", name);
            const int32_t index = BuildSprite(*group, name, sprite);
            if (index >= 0) AddSprite(group, index);
        });
    });
    return ok;
}

// The definition as a struct: the argument itself, or its text parsed as
// JSON into `parsed`.
RValue* DefinitionOf(RValue* argument, RValue* parsed)
{
    // A struct is used in place, and parsed stays untouched.
    if (Value_IsStruct(argument)) return argument;
    json_tokener_error error = json_tokener_success;
    json_object* json = json_tokener_parse_verbose(Arg_GetString(argument, 0), &error);
    if (error != json_tokener_success) {
        RaiseScriptError("json parsing error - %s", json_tokener_error_desc(error));
        return nullptr;
    }
    Json_DecodeObject(parsed, "", json);
    // Releases the JSON tree, which is no longer needed once its content has been decoded into
    // parsed.
    json_object_put(json);
    return parsed;
}

} // namespace

void F_TextureGroupAdd(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    // Checked before anything is created, so a name already taken leaves the existing group as it
    // was.
    if (TextureGroup_FindByName(name, nullptr) != nullptr) {
        RaiseScriptError("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name);
        return;
    }
    // A source that is no array is treated as a list of one.
    const bool many = IsArrayValue(&args[1]);
    const int32_t count = many ? Array_GetLength(&args[1]) : 1;
    int32_t id = -1;
    TextureGroup* group = NewGroup(name, count, &id);
    // Sources go first, because the frames in the definition name their pages by position in the
    // group.
    for (int32_t i = 0; i < count; ++i) {
        RValue* source = many ? Array_ElementForRead(&args[1], i) : &args[1];
        if (source != nullptr) AddSource(group, id, source);
    }
    // Declared out here so that parsed JSON outlives ReadDefinition, which keeps pointers into it
    // while building sprites.
    ScopedValue parsed;
    RValue* definition = DefinitionOf(&args[2], &parsed.value);
    if (definition != nullptr && !ReadDefinition(group, definition)) RaiseScriptErrorText(s_lastError.c_str());
}

void F_TextureGroupDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t id = -1;
    const TextureGroup* group = TextureGroup_FindByName(Arg_GetString(args, 0), &id);
    // The id is used only when the name was found; an unknown name answers false and raises no
    // error.
    Result_SetBool(result, group != nullptr && TextureGroup_Delete(id));
}
