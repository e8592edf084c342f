// The panels scripts build in the overlay: debug references (dbgrefs) that
// name where a value lives, and views holding sections holding controls
// bound to them.
//
// Invariants: a control holds no value, only a dbgref, read and written
// again every frame, so it always shows the game's current value; an
// unreadable dbgref draws its control disabled and writes nothing. The
// dbgref table only grows (entries are never released). Every control,
// section and view sits in exactly one list, which owns it; scripts hold
// plain pointers that the delete and exists routines look up in the live
// lists, so a stale pointer is answered "does not exist" and never followed.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CWeakRef;
class ZBObjectBase;
struct json_object;

inline constexpr int32_t REFTYPE_DBGREF = 0x4000002;

struct DebugRef {
    DebugRef* parent;
    DebugRef* indexRef;
    CWeakRef* owner;
    int32_t slot;
    int32_t index; // ARRAY_INDEX_NONE: the whole variable
    char* name;
};

// Each answers the new entry's table index.
int32_t DebugRef_Create(const char* name, ZBObjectBase* owner, int32_t slot, int32_t index);
int32_t DebugRef_CreateWithIndexRef(const char* name, ZBObjectBase* owner, int32_t slot, DebugRef* indexRef);
int32_t DebugRef_CreateElement(DebugRef* parent, int32_t index);
int32_t DebugRef_CreateMember(DebugRef* parent, int32_t slot, int32_t index);
int32_t DebugRef_CreateIndexed(DebugRef* array, DebugRef* index);
// Null outside 0..count-1.
DebugRef* DebugRef_Get(int32_t index);
int32_t DebugRef_Capacity();
bool DebugRef_Read(const DebugRef* ref, RValue* out);
bool DebugRef_Write(const DebugRef* ref, const RValue* value);

class DBGView;
class DBGSection;

class DBGControl {
public:
    explicit DBGControl(int32_t isWide);
    virtual ~DBGControl() = default;
    virtual void Draw() {}
    virtual void SaveToJson(json_object*) {}
    virtual void LoadFromJson(const char*, json_object*) {}

    DBGControl* next = nullptr;
    DBGControl* prev = nullptr;
    int32_t wide;
    int32_t id;
};

// Script-side kinds of a drop-down's value form.
struct DebugDropDownItems {
    int32_t count;
    const char* const* labels; // count texts (null entries show empty)
    const RValue* values;
};

DBGView* DebugView_Create(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);
DBGSection* DebugSection_Create(const char* name, bool open);
// Creators answer null (and create nothing) for a ref index naming no entry;
// a null label shows the main dbgref's name.
DBGControl* DebugControl_CreateButton(const char* label, int32_t ref, int32_t width, int32_t height);
DBGControl* DebugControl_CreateCheckBox(const char* label, int32_t ref);
DBGControl* DebugControl_CreateColour(const char* label, int32_t ref);
DBGControl* DebugControl_CreateDropDownText(const char* label, int32_t ref, const char* items);
DBGControl* DebugControl_CreateDropDownValues(const char* label, int32_t ref, const DebugDropDownItems& items);
DBGControl* DebugControl_CreateSameLine();
DBGControl* DebugControl_CreateSlider(const char* label, int32_t ref, double min, double max, double step);
DBGControl* DebugControl_CreateSliderInt(const char* label, int32_t ref, int32_t min, int32_t max, int32_t step);
DBGControl* DebugControl_CreateSprite(const char* label, int32_t spriteRef, int32_t frameRef, int32_t width, int32_t height);
struct DebugSpriteButtonLayout {
    int32_t method, sprite, frame;
    int32_t width, height, xOffset, yOffset, cropWidth, cropHeight;
    uint32_t background, tint;
};
DBGControl* DebugControl_CreateSpriteButton(const DebugSpriteButtonLayout& layout);
DBGControl* DebugControl_CreateText(const char* label, int32_t ref);
DBGControl* DebugControl_CreateTextInput(const char* label, int32_t ref, const char* type);
DBGControl* DebugControl_CreateTextSeparator(const char* label, int32_t ref, int32_t alignmentKind);
DBGControl* DebugControl_CreateWatch(const char* label, int32_t ref);

bool DebugViews_DeleteView(const void* view);
bool DebugViews_DeleteSection(const void* section);
bool DebugViews_DeleteControl(const void* control);
bool DebugViews_ViewExists(const void* view);
bool DebugViews_SectionExists(const void* section);
bool DebugViews_ControlExists(const void* control);
bool DebugViews_SetView(const void* view);
bool DebugViews_SetSection(const void* section);

// The "Views" menu's items and the DebugView window's drawing.
void DebugViews_MenuItems();
void DebugViews_Draw();

// Paste turns JSON into values with the JSON built-ins' decoder, which the
// built-in family installs (the overlay sits below the built-ins).
using DebugJsonDecoder = void (*)(RValue* out, json_object* json);
void DebugViews_SetJsonDecoder(DebugJsonDecoder decoder);
// out (raw storage) = the JSON's value; undefined before a decoder is set.
void DebugViews_DecodeJson(RValue* out, json_object* json);

// The text form of a value (the console and the controls show it).
void DebugViews_ValueText(const RValue* value, char* out, int32_t size);
