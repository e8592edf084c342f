/*
 * Builds debug windows whose controls show and edit script variables through refs, which are small
 * records of how to reach a value from a weakly held object or from another ref. Views, sections
 * and controls form nested linked lists; a new item goes into the current view and its current
 * section, and both are made on demand. While a view is drawn, its controls read their refs again
 * every frame and write back only after a user edit or a JSON paste. Pointers passed in as handles
 * are looked up in the lists before use. Refs live in their own table and outlast the controls
 * that use them.
 */
#include "debug/DebugViews.h"

#include <imgui.h>
#include <json-c/json.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "code/Code_Array.h"
#include "code/Code_Operators.h"
#include "code/Code_ValueText.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "debug/DebugOverlay.h"
#include "graphics/Graphics_Texture.h"
#include "linux/window/PlatformInteraction.h"
#include "object/Object_Hooks.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Json.h"

namespace {

// Ref table, indexed by the numbers handed to script. Entries are allocated one by one and never
// removed, so a DebugRef pointer kept by a control stays valid when this array is reallocated.
DebugRef** s_refs = nullptr;
int32_t s_refCount = 0;
int32_t s_refCapacity = 0;
// Counts up for every control, section and view alike and is never reused. Sections and views push
// these numbers as ImGui ids, so widgets with equal labels do not clash.
int32_t s_nextControlId = 0;
DebugJsonDecoder s_jsonDecoder = nullptr;

char* DupText(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }

// Makes the name that also serves as the JSON key: "hp" with index 3 becomes "hp@3", and a
// negative index leaves the name bare. The caller owns the copy.
char* IndexedName(const char* name, int32_t index)
{
    char buffer[64];
    if (index < 0) return DupText(name);
    std::snprintf(buffer, sizeof buffer, "@%d", index);
    const size_t length = std::strlen(name);
    char* out = static_cast<char*>(MEM_ALLOC(length + std::strlen(buffer) + 1));
    std::memcpy(out, name, length);
    std::strcpy(out + length, buffer);
    return out;
}

// Joins with '@', so "items" and "i" give "items@i". The two extra bytes are for the '@' and the
// terminator, which the second memcpy brings along.
char* JoinedName(const char* first, const char* second)
{
    if (second == nullptr) return DupText(first);
    const size_t a = std::strlen(first), b = std::strlen(second);
    char* out = static_cast<char*>(MEM_ALLOC(a + b + 2));
    std::memcpy(out, first, a);
    out[a] = '@';
    std::memcpy(out + a + 1, second, b + 1);
    return out;
}

int32_t Register(DebugRef* ref)
{
    if (s_refCount == s_refCapacity) {
        // Grows by half, starting from a floor of ten: the capacity goes 0, 15, 22, 33. The floor
        // is needed because half of nothing would never grow.
        s_refCapacity = (s_refCount > 10 ? s_refCount : 10) * 3 / 2;
        s_refs = static_cast<DebugRef**>(MEM_REALLOC(s_refs, size_t(s_refCapacity) * sizeof(DebugRef*)));
    }
    s_refs[s_refCount] = ref;
    return s_refCount++;
}

// Takes ownership of name. A root ref passes an owner; a child ref passes a parent and no owner,
// so it holds no weak reference and is resolved through its parent on every access.
DebugRef* NewRef(DebugRef* parent, DebugRef* indexRef, ZBObjectBase* owner, int32_t slot, int32_t index, char* name)
{
    CWeakRef* weak = nullptr;
    if (owner != nullptr) {
        // The entry outlives any script value, so the collector's root
        // container keeps its weak reference.
        weak = new CWeakRef;
        weak->SetTarget(owner);
        owner->AddWeakRef(weak);
        GC_AddToRootContainer(weak);
    }
    auto* ref = static_cast<DebugRef*>(MEM_ALLOC(sizeof(DebugRef)));
    *ref = DebugRef{parent, indexRef, weak, slot, index, name};
    return ref;
}

// Evaluates the index variable at the moment of use, so a ref such as items[i] follows i as it
// changes. On failure *index is left untouched, which lets callers keep a fallback in it.
bool ReadIndex(const DebugRef* indexRef, int32_t* index)
{
    RValue value;
    Value_InitUndefined(&value);
    if (!DebugRef_Read(indexRef, &value)) return false;
    *index = Value_ToInt32(&value);
    Value_Free(&value);
    return true;
}

// Null both for child refs, which have no weak reference, and for a root ref whose weak reference
// has no target. Callers treat either case as unreadable.
ZBObjectBase* OwnerObject(const DebugRef* ref) { return ref->owner != nullptr ? ref->owner->m_target : nullptr; }

bool IsArray(const RValue* v) { return Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr; }

// Objects arrive either as direct object values or as instance references, and both are turned
// into the object that holds the variables. Anything else gives null, which ends the read or
// write.
ZBObjectBase* ObjectOf(const RValue* v)
{
    if (Value_Kind(v) == VALUE_OBJECT) return v->obj;
    if (Value_Kind(v) == VALUE_REF && Value_RefType(v) == REFTYPE_INSTANCE) return Value_GetInstance(v);
    return nullptr;
}

// ARRAY_INDEX_NONE selects the whole array instead of an element. The old content of out is freed
// before the copy, so out must be an initialised value, and it is left alone when the element does
// not exist.
bool ReadElement(RValue* array, int32_t index, RValue* out)
{
    const RValue* element = index == ARRAY_INDEX_NONE ? array : Array_ElementForRead(array, index);
    if (element == nullptr) return false;
    Value_Free(out);
    Value_CopyConstruct(out, element);
    return true;
}

// A parent's value with its owner's storage written back afterwards: the
// element store may copy an array shared with another holder.
bool WriteElement(const DebugRef* parent, int32_t index, const RValue* value)
{
    RValue array;
    Value_InitUndefined(&array);
    // Covers the early returns below as well as the normal end, so the fetched array is released
    // on each path.
    CValueRelease release(&array, 1);
    if (!DebugRef_Read(parent, &array) || !IsArray(&array) || index < 0) return false;
    Array_SetElement(&array, value, nullptr, index);
    // For nested arrays this recurses outwards: storing into grid[1][2] changes the copy of
    // grid[1], then writes that row back through the ref for grid[1], and so on up to the root
    // variable.
    DebugRef_Write(parent, &array);
    return true;
}

void ValueAsText(const RValue* value, char* out, int32_t size) { DebugViews_ValueText(value, out, size); }

} // namespace

// Root ref to a variable of an object, or to one element of it when index is not negative. The
// result is the table index, not a pointer.
int32_t DebugRef_Create(const char* name, ZBObjectBase* owner, int32_t slot, int32_t index)
{
    return Register(NewRef(nullptr, nullptr, owner, slot, index, IndexedName(name, index)));
}

// Root ref whose element is picked by another variable. The fixed index stays ARRAY_INDEX_NONE, so
// if the index variable cannot be read, access falls back to the variable as a whole.
int32_t DebugRef_CreateWithIndexRef(const char* name, ZBObjectBase* owner, int32_t slot, DebugRef* indexRef)
{
    return Register(NewRef(nullptr, indexRef, owner, slot, ARRAY_INDEX_NONE, JoinedName(name, indexRef->name)));
}

// The slot is -1 because an element is reached by index alone; the parent is expected to read as
// an array.
int32_t DebugRef_CreateElement(DebugRef* parent, int32_t index)
{
    return Register(NewRef(parent, nullptr, nullptr, -1, index, IndexedName(parent->name, index)));
}

// Child ref for a variable inside the object the parent holds. The name is built from the parent's
// name and the index alone; the slot does not appear in it.
int32_t DebugRef_CreateMember(DebugRef* parent, int32_t slot, int32_t index)
{
    return Register(NewRef(parent, nullptr, nullptr, slot, index, IndexedName(parent->name, index)));
}

// Element of a parent array with a variable index. Unlike the root form, there is no fallback: if
// the index cannot be read, the read or write fails.
int32_t DebugRef_CreateIndexed(DebugRef* array, DebugRef* index)
{
    return Register(NewRef(array, index, nullptr, -1, ARRAY_INDEX_NONE, JoinedName(array->name, index->name)));
}

// The range check gives null for unknown numbers, and the control creators depend on that to
// reject a bad ref or, for text, to show the label alone.
DebugRef* DebugRef_Get(int32_t index) { return index >= 0 && index < s_refCount ? s_refs[index] : nullptr; }
// Slots allocated, not refs in use: after the first ref this is already 15. DebugRef_Get returns
// null for the numbers past the last ref, so a loop up to here must test each result.
int32_t DebugRef_Capacity() { return s_refCapacity; }

// Resolves the path from the root on every call, recursing through the parents, so nothing is
// cached between frames. out must be initialised beforehand, because the element path frees it
// first; on false its content should not be used.
bool DebugRef_Read(const DebugRef* ref, RValue* out)
{
    if (ref->parent == nullptr) {
        int32_t index = ref->index;
        if (ref->indexRef != nullptr && !ReadIndex(ref->indexRef, &index)) index = ref->index;
        ZBObjectBase* owner = OwnerObject(ref);
        return owner != nullptr && Variable_GetOnObject(owner, ref->slot, index, out, false, false);
    }
    RValue parent;
    Value_InitUndefined(&parent);
    CValueRelease release(&parent, 1);
    if (!DebugRef_Read(ref->parent, &parent)) return false;
    if (ref->indexRef != nullptr) {
        int32_t index = 0;
        return IsArray(&parent) && ReadIndex(ref->indexRef, &index) && ReadElement(&parent, index, out);
    }
    // The parent's current value decides the meaning of a child ref: an array uses the index, an
    // object uses slot and index. A variable that changes type between frames therefore changes
    // the path taken here.
    if (IsArray(&parent)) return ReadElement(&parent, ref->index, out);
    ZBObjectBase* object = ObjectOf(&parent);
    return object != nullptr && Variable_GetOnObject(object, ref->slot, ref->index, out, false, false);
}

// Follows the same paths as DebugRef_Read. Only an object's variable is set directly; an array
// element goes through WriteElement, which stores the changed array back through the parent.
bool DebugRef_Write(const DebugRef* ref, const RValue* value)
{
    if (ref->parent == nullptr) {
        int32_t index = ref->index;
        if (ref->indexRef != nullptr && !ReadIndex(ref->indexRef, &index)) index = ref->index;
        ZBObjectBase* owner = OwnerObject(ref);
        return owner != nullptr && Variable_SetOnObject(owner, ref->slot, index, value);
    }
    if (ref->indexRef != nullptr) {
        int32_t index = 0;
        // No array test is needed here because WriteElement reads the parent itself and refuses
        // anything that is not an array, as well as a negative index.
        return ReadIndex(ref->indexRef, &index) && WriteElement(ref->parent, index, value);
    }
    RValue parent;
    Value_InitUndefined(&parent);
    CValueRelease release(&parent, 1);
    if (!DebugRef_Read(ref->parent, &parent)) return false;
    // The parent was read only to learn its kind. WriteElement fetches it again, since it needs
    // its own value to modify and write back.
    if (IsArray(&parent)) return WriteElement(ref->parent, ref->index, value);
    ZBObjectBase* object = ObjectOf(&parent);
    return object != nullptr && Variable_SetOnObject(object, ref->slot, ref->index, value);
}

// Text longer than size - 1 characters is cut and still terminated, so fixed buffers in the
// controls can be passed directly.
void DebugViews_ValueText(const RValue* value, char* out, int32_t size)
{
    TextBuilder builder{};
    TextBuilder_AppendValue(&builder, value);
    std::snprintf(out, size_t(size), "%s", TextBuilder_Text(&builder));
    TextBuilder_Free(&builder);
}

void DebugViews_SetJsonDecoder(DebugJsonDecoder decoder) { s_jsonDecoder = decoder; }

// Always leaves an initialised value in out, undefined when no decoder is set, so the caller can
// release it in either case. json stays owned by the caller.
void DebugViews_DecodeJson(RValue* out, json_object* json)
{
    if (s_jsonDecoder != nullptr) s_jsonDecoder(out, json);
    else Value_InitUndefined(out);
}

// ---- controls --------------------------------------------------------------------------------

DBGControl::DBGControl(int32_t isWide) : wide(isWide), id(s_nextControlId++) {}

// A list of controls of one kind (the kinds' links are the base's).
template <class T> struct ControlList {
    T* first = nullptr;
    T* last = nullptr;

    // The item must not be in another list, since its links are overwritten. Adding at the tail
    // keeps creation order, which is also drawing order.
    void Append(T* item)
    {
        item->prev = last;
        item->next = nullptr;
        if (last != nullptr) last->next = item;
        else first = item;
        last = item;
    }
    // Repairs the neighbours or the list ends but leaves the item's own links as they were. It
    // does not free the item.
    void Unlink(T* item)
    {
        // The links are typed as the base class, so moving one into first or last needs a cast.
        // The cast holds because Append only accepts items of type T.
        if (item->prev != nullptr) item->prev->next = item->next;
        else first = static_cast<T*>(item->next);
        if (item->next != nullptr) item->next->prev = item->prev;
        else last = static_cast<T*>(item->prev);
    }
    // Compares addresses and never dereferences pointer, so a handle that is stale, null or of
    // another kind is simply not found. The cost is linear in the length of the list.
    T* Find(const void* pointer) const
    {
        for (DBGControl* c = first; c != nullptr; c = c->next) {
            if (c == pointer) return static_cast<T*>(c);
        }
        return nullptr;
    }
    void DeleteAll()
    {
        // Takes the head off before deleting it, so the list is consistent at each step and ends
        // with both ends null.
        while (first != nullptr) {
            T* item = first;
            Unlink(item);
            delete item;
        }
    }
};

namespace {

// Whether the ref reads, and its value in `value` (released by the holder).
class RefValue {
public:
    // The release guard is declared after the value it points to, so it is destroyed first, while
    // the value still exists. A null ref counts as unreadable.
    explicit RefValue(const DebugRef* ref) : m_release(&m_value, 1)
    {
        Value_InitUndefined(&m_value);
        m_ok = ref != nullptr && DebugRef_Read(ref, &m_value);
    }
    bool ok() const { return m_ok; }
    const RValue* get() const { return &m_value; }

private:
    RValue m_value;
    CValueRelease m_release;
    bool m_ok;
};

// A real value owns no storage, so v needs no release guard, unlike the string case in the text
// input.
void WriteReal(const DebugRef* ref, double d)
{
    RValue v;
    Value_InitReal(&v, d);
    DebugRef_Write(ref, &v);
}

// Two-column controls: their label as text, then the widget.
class LabelledControl : public DBGControl {
public:
    // With no text the ref's name becomes the label, so bound must not be null; the creators check
    // that first. The label is a private copy, while the ref belongs to the table and is not freed
    // here.
    LabelledControl(const char* text, DebugRef* bound) : DBGControl(0), label(DupText(text != nullptr ? text : bound->name)), ref(bound) {}
    ~LabelledControl() override { MEM_FREE(label); }
    // Each of the two NextColumn calls matters: the first moves from the label to the widget, the
    // second to the next row. Leaving one out would shift every following control of the run by a
    // column.
    void Draw() override
    {
        ImGui::TextUnformatted(label);
        ImGui::NextColumn();
        RefValue value(ref);
        char id[32];
        // The "##" prefix hides the id from the display, and the object's address keeps it unique
        // and constant while the control exists.
        std::snprintf(id, sizeof id, "##%p", static_cast<void*>(this));
        // An unreadable ref still draws its widget, greyed out, so the layout does not jump when
        // the owner goes away. The closing test uses the same stored result, which keeps Begin and
        // End paired.
        if (!value.ok()) ImGui::BeginDisabled();
        DrawWidget(id, value);
        if (!value.ok()) ImGui::EndDisabled();
        ImGui::NextColumn();
    }
    void SaveToJson(json_object* object) override
    {
        RefValue value(ref);
        // The ref's name is the key. json-c replaces an existing key, so when two controls in a
        // section have refs with the same name, the later one decides the saved value.
        if (value.ok()) json_object_object_add(object, ref->name, Json_EncodeValue(ref->name, value.get()));
    }
    void LoadFromJson(const char* key, json_object* json) override
    {
        // Called for each key of the pasted object; only an exact match with the ref's name
        // writes. Controls that share a name all take the value.
        if (std::strcmp(key, ref->name) != 0) return;
        RValue value;
        Value_InitUndefined(&value);
        CValueRelease release(&value, 1);
        DebugViews_DecodeJson(&value, json);
        DebugRef_Write(ref, &value);
    }
    // Draws the widget; writes only when the value read.
    virtual void DrawWidget(const char* id, const RefValue& value) = 0;

    char* label;
    DebugRef* ref;
};

class DBGCheckBox : public LabelledControl {
public:
    using LabelledControl::LabelledControl;
    void DrawWidget(const char* id, const RefValue& value) override
    {
        // Anything above 0.5 shows as ticked, so a real such as 0.7 counts as true. After a click
        // the variable becomes a bool, whatever kind it was before.
        current = value.ok() && Value_ToReal(value.get()) > 0.5;
        // The widget is called first in the test so that it is drawn even when the value is
        // unreadable; swapping the operands would make it vanish instead of greying out.
        if (!ImGui::Checkbox(id, &current) || !value.ok()) return;
        RValue v;
        Value_InitBool(&v, current);
        DebugRef_Write(ref, &v);
    }
    bool current = false;
};

class DBGColour : public LabelledControl {
public:
    using LabelledControl::LabelledControl;
    void DrawWidget(const char* id, const RefValue& value) override
    {
        // The lowest byte is red, then green, then blue, with the top byte outside the editor. For
        // 0x80FF4000 the editor gets red 0, green 64/255 and blue 1. An unreadable value shows as
        // white.
        const uint32_t colour = value.ok() ? uint32_t(Value_ToInt32(value.get())) : 0xFFFFFFFFu;
        float rgb[3] = {float(colour & 0xFF) / 255, float((colour >> 8) & 0xFF) / 255, float((colour >> 16) & 0xFF) / 255};
        if (!ImGui::ColorEdit3(id, rgb) || !value.ok()) return;
        // Adding 0.5 before truncation rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. It
        // also means that an unedited channel comes back as the byte it started from.
        auto byte = [](float f) { return int64_t(f * 255.0f + 0.5f) & 0xFF; };
        RValue v;
        // The top byte is taken from the value just read, so editing a colour does not change it.
        // The arithmetic is 64-bit, so a top byte of 128 or more does not make the result
        // negative.
        v.i64 = byte(rgb[0]) + byte(rgb[1]) * 256 + byte(rgb[2]) * 65536 + int64_t(colour >> 24) * 16777216;
        v.flags = 0;
        v.kind = VALUE_INT64;
        DebugRef_Write(ref, &v);
    }
};

class DBGSlider : public LabelledControl {
public:
    DBGSlider(const char* text, DebugRef* bound, double low, double high, double by, bool integer)
        : LabelledControl(text, bound), min(low), max(high), step(by), isInteger(integer)
    {
    }
    void DrawWidget(const char* id, const RefValue& value) override
    {
        // A negative step means a continuous slider; zero or more selects discrete positions.
        if (step >= 0) return DrawStepped(id, value);
        if (isInteger) {
            int32_t v = value.ok() ? Value_ToInt32(value.get()) : 0;
            // The drag result is stored as a real even for an integer slider, where it always has
            // a whole value.
            if (ImGui::SliderInt(id, &v, int32_t(min), int32_t(max), "%d") && value.ok()) WriteReal(ref, v);
            return;
        }
        float v = value.ok() ? float(Value_ToReal(value.get())) : 0.0f;
        if (ImGui::SliderFloat(id, &v, float(min), float(max), "%.3f") && value.ok()) WriteReal(ref, v);
    }
    // Step 0 or more: an integer slider over the positions, showing the value.
    void DrawStepped(const char* id, const RefValue& value)
    {
        const float v = value.ok() ? float(isInteger ? Value_ToInt32(value.get()) : Value_ToReal(value.get())) : 0.0f;
        char shown[64];
        if (isInteger) std::snprintf(shown, sizeof shown, "%d", int32_t(v));
        else std::snprintf(shown, sizeof shown, "%.3f", double(v));
        // Positions are counted from min. With min 0, max 10 and step 2.5 there are 4 steps; a
        // value of 6 sits at position 2, because 2.4 is truncated. A zero step avoids the division
        // and leaves the single position 0.
        const int32_t positions = step > 0 ? int32_t((max - min) / step) : 0;
        int32_t k = step > 0 ? int32_t((v - min) / step) : 0;
        // The shown text stands in for the number format, so the slider displays the variable's
        // value instead of the position k. A value between two positions is shown exactly and is
        // only snapped once the user moves the slider.
        if (!ImGui::SliderInt(id, &k, 0, positions, shown) || !value.ok()) return;
        // Moving the example slider to position 3 writes 7.5, or 7 for an integer slider, since
        // the cast drops the fraction.
        const float written = float(min + k * step);
        WriteReal(ref, isInteger ? double(int32_t(written)) : double(written));
    }
    double min, max, step;
    bool isInteger;
};

// Works in two forms that share labels and count: textValues holds integers parsed from a string,
// values holds copies of script values. Only one of the two is set, and a non-null textValues
// selects the first form throughout.
class DBGDropDown : public LabelledControl {
public:
    DBGDropDown(const char* text, DebugRef* bound) : LabelledControl(text, bound) {}
    ~DBGDropDown() override
    {
        for (int32_t i = 0; i < count; ++i) MEM_FREE(labels[i]);
        MEM_FREE(labels);
        MEM_FREE(itemText);
        MEM_FREE(textValues);
        // Frees what each copied value holds before the array itself goes. The text form has no
        // values array, hence the null test.
        for (int32_t i = 0; values != nullptr && i < count; ++i) Value_Free(&values[i]);
        MEM_FREE(values);
    }
    // The first equal entry wins, with a tolerance of 1e-5 for script values. If nothing matches,
    // entry 0 is shown although the variable holds something else; the variable is not changed
    // until the user picks an entry.
    int32_t CurrentItem(const RefValue& value) const
    {
        if (!value.ok()) return 0;
        for (int32_t i = 0; i < count; ++i) {
            if (textValues != nullptr ? double(textValues[i]) == Value_ToReal(value.get()) : Value_Compare(&values[i], value.get(), 1e-5, false) == 0) return i;
        }
        return 0;
    }
    void DrawWidget(const char* id, const RefValue& value) override
    {
        int32_t item = CurrentItem(value);
        // The list opens at most four rows high and scrolls beyond that.
        if (!ImGui::Combo(id, &item, labels, count, 4) || !value.ok()) return;
        if (textValues != nullptr) WriteReal(ref, double(textValues[item]));
        else DebugRef_Write(ref, &values[item]);
    }
    int32_t count = 0;
    char* itemText = nullptr;
    char** labels = nullptr;
    int64_t* textValues = nullptr;
    RValue* values = nullptr;
};

// Entries "name" or "name:value" separated by ","; values count up from 0,
// an explicit value restarting the count from itself.
void ParseDropDownText(DBGDropDown* d, const char* text)
{
    d->itemText = DupText(text);
    // One entry more than there are commas, so empty text still gives one entry with an empty
    // label and the value 0. This count sizes both arrays and bounds the loop below.
    int32_t entries = 1;
    for (const char* p = text; *p != 0; ++p) entries += *p == ',';
    d->labels = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(entries)));
    d->textValues = static_cast<int64_t*>(MEM_ALLOC(sizeof(int64_t) * size_t(entries)));
    int64_t next = 0;
    const char* start = text;
    for (int32_t i = 0; i < entries; ++i) {
        const char* end = std::strchr(start, ',');
        const size_t length = end != nullptr ? size_t(end - start) : std::strlen(start);
        char* entry = static_cast<char*>(MEM_ALLOC(length + 1));
        std::memcpy(entry, start, length);
        entry[length] = 0;
        // Cutting at the first colon leaves only the name in entry, which then serves as the
        // label. For "A,B:5,C" the values are 0, 5 and 6.
        if (char* colon = std::strchr(entry, ':')) {
            *colon = 0;
            next = std::strtoll(colon + 1, nullptr, 10);
        }
        d->labels[i] = entry;
        d->textValues[i] = next++;
        // Steps over the comma, or stops on the terminator after the last entry, so start never
        // runs past the text.
        start = end != nullptr ? end + 1 : start + length;
    }
    d->count = entries;
}

// Shows the value as text and converts the edited text back by kind: 2 gives a 64-bit integer, 3 a
// real, anything else a string.
class DBGTextInput : public LabelledControl {
public:
    DBGTextInput(const char* text, DebugRef* bound, int32_t valueKind) : LabelledControl(text, bound), kind(valueKind) {}
    void DrawWidget(const char* id, const RefValue& value) override
    {
        // The buffer is refilled from the variable every frame, so changes made by the program
        // appear. ImGui keeps its own copy of the text while the field is being edited, so the
        // refill does not disturb typing.
        if (!value.ok() || Value_Kind(value.get()) == VALUE_UNSET) std::strcpy(buffer, "unset");
        else ValueAsText(value.get(), buffer, capacity);
        if (!ImGui::InputText(id, buffer, size_t(capacity - 1)) || !value.ok()) return;
        RValue v;
        if (kind == 2) {
            // The conversion stops at the first character that does not fit, so "12abc" writes 12
            // and text with no leading number writes 0.
            v.i64 = std::strtoll(buffer, nullptr, 10);
            v.flags = 0;
            v.kind = VALUE_INT64;
        } else if (kind == 3) {
            Value_InitReal(&v, std::strtod(buffer, nullptr));
        } else {
            Value_InitStringCopy(&v, buffer);
        }
        // Needed for the string kind, where v holds its own copy of the buffer.
        CValueRelease release(&v, 1);
        DebugRef_Write(ref, &v);
    }
    char buffer[1024] = {};
    int32_t capacity = 1024;
    int32_t kind;
};

// Display only: it never writes its ref, and the empty JSON overrides keep it out of both copy and
// paste.
class DBGWatch : public LabelledControl {
public:
    using LabelledControl::LabelledControl;
    void DrawWidget(const char*, const RefValue& value) override
    {
        char text[1024];
        if (value.ok()) ValueAsText(value.get(), text, sizeof text);
        ImGui::TextUnformatted(value.ok() ? text : "Unable to evaluate");
    }
    void SaveToJson(json_object*) override {}
    void LoadFromJson(const char*, json_object*) override {}
};

// Queues a call of the method in the next step's asynchronous pass, with
// the argument real 0.
void QueueMethod(const RValue* method) { Object_GetRunHooks().queueScriptCall(*method, nullptr); }

class DBGButton : public DBGControl {
public:
    DBGButton(const char* text, DebugRef* method, int32_t w, int32_t h) : DBGControl(1), label(DupText(text != nullptr ? text : method->name)), ref(method), width(w), height(h) {}
    ~DBGButton() override { MEM_FREE(label); }
    void Draw() override
    {
        RefValue value(ref);
        // Tested on every draw, so the button greys out while the variable holds something other
        // than a function and comes back once it holds one again.
        const bool callable = value.ok() && Value_IsFunction(value.get());
        if (!callable) ImGui::BeginDisabled();
        if (ImGui::Button(label, ImVec2(float(width), float(height))) && callable) QueueMethod(value.get());
        if (!callable) ImGui::EndDisabled();
    }
    char* label;
    DebugRef* ref;
    int32_t width, height;
};

class DBGSameLine : public DBGControl {
public:
    DBGSameLine() : DBGControl(1) {}
    void Draw() override { ImGui::SameLine(); }
};

class DBGText : public DBGControl {
public:
    DBGText(const char* text, DebugRef* bound) : DBGControl(1), label(DupText(text)), ref(bound) {}
    ~DBGText() override { MEM_FREE(label); }
    // The label alone without a ref; else the value's text.
    const char* Shown(char* text, int32_t size) const
    {
        // With a ref the label is not shown at all, only the value. The result may point into
        // text, into label or to a constant, so it must be used before text goes out of scope.
        if (ref == nullptr) return label != nullptr ? label : "";
        RefValue value(ref);
        if (!value.ok()) return "Unable to evaluate";
        ValueAsText(value.get(), text, size);
        return text;
    }
    void Draw() override
    {
        char text[1024];
        ImGui::TextUnformatted(Shown(text, sizeof text));
    }
    char* label;
    DebugRef* ref;
};

// ImGui 1.86 has no SeparatorText: a caption at the alignment with a line
// on either side.
void SeparatorText(const char* text, float alignment)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 size = ImGui::CalcTextSize(text);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Alignment 0 puts the caption at the left, 0.5 in the middle and 1 at the right. With 200
    // available, a 60 wide caption and alignment 0.5, the text starts at 70.
    const float textX = pos.x + (width - size.x) * alignment;
    const float y = pos.y + size.y / 2;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    // A line is drawn only where it has room after the gap, so alignment 0 has no left line and
    // alignment 1 no right one. In the example with a gap of 8, the lines run from 0 to 62 and
    // from 138 to 200.
    if (textX - gap > pos.x) list->AddLine(ImVec2(pos.x, y), ImVec2(textX - gap, y), colour);
    if (textX + size.x + gap < pos.x + width) list->AddLine(ImVec2(textX + size.x + gap, y), ImVec2(pos.x + width, y), colour);
    ImGui::SetCursorScreenPos(ImVec2(textX, pos.y));
    ImGui::TextUnformatted(text);
}

class DBGTextSeparator : public DBGText {
public:
    DBGTextSeparator(const char* text, DebugRef* bound, float align) : DBGText(text, bound), alignment(align) {}
    void Draw() override
    {
        char text[1024];
        SeparatorText(Shown(text, sizeof text), alignment);
    }
    float alignment;
};

// A frame ready to draw: where it lies on its page in texture coordinates from 0 to 1, plus the
// entry with its pixel sizes. It borrows both pointers and is rebuilt on each draw.
struct FrameImage {
    const TexturePageEntry* entry;
    GRTexture* texture;
    ImVec2 uv0, uv1;
};

// The sprite's frame (modulo its count) on its texture page; false when
// there is none.
bool SpriteFrame(const RefValue& sprite, const RefValue& frame, const CSprite** out, int32_t* frameIndex, FrameImage* image)
{
    const CSprite* s = Sprite_Get(Value_ToInt32(sprite.get()));
    if (s == nullptr || s->m_numb <= 0 || s->m_frameEntries == nullptr) return false;
    // The second addition and modulo bring negative frames into range, since % keeps the sign in
    // C++: with 4 frames, -1 becomes 3 and 5 becomes 1. The frame count was checked above, so the
    // division is never by zero.
    const int32_t f = ((Value_ToInt32(frame.get()) % s->m_numb) + s->m_numb) % s->m_numb;
    const TexturePageEntry* entry = s->m_frameEntries[f];
    const TexturePage* page = entry != nullptr ? TexturePage_Get(entry->page, false, false, true, false) : nullptr;
    // The page size is a divisor below, so it must be positive. The outputs are written only after
    // this last check and stay as the caller set them on false.
    if (page == nullptr || page->texture == nullptr || page->width <= 0 || page->height <= 0) return false;
    const float pw = float(page->width), ph = float(page->height);
    *out = s;
    *frameIndex = f;
    *image = FrameImage{entry, page->texture, ImVec2(entry->sourceX / pw, entry->sourceY / ph),
                        ImVec2((entry->sourceX + entry->sourceWidth) / pw, (entry->sourceY + entry->sourceHeight) / ph)};
    return true;
}

// A missing width falls back to the source width, and a missing height follows the chosen width in
// proportion: a 64x32 source at width 128 becomes 128x64. A height given alone does not scale the
// width.
ImVec2 ImageSize(const TexturePageEntry* entry, int32_t width, int32_t height)
{
    const int32_t w = width > 0 ? width : entry->sourceWidth;
    const int32_t h = height > 0 ? height : (entry->sourceWidth > 0 ? entry->sourceHeight * w / entry->sourceWidth : 0);
    return ImVec2(float(w), float(h));
}

// Uses two refs, sprite and frame, and both must read before anything is drawn. JSON copy and
// paste treat them as two separate entries under their own names.
class DBGSprite : public DBGControl {
public:
    DBGSprite(int32_t isWide, const char* text, DebugRef* sprite, DebugRef* frame, int32_t w, int32_t h)
        : DBGControl(isWide), label(DupText(text != nullptr ? text : sprite->name)), spriteRef(sprite), frameRef(frame), width(w), height(h)
    {
    }
    ~DBGSprite() override { MEM_FREE(label); }
    void Draw() override
    {
        ImGui::TextUnformatted(label);
        ImGui::NextColumn();
        RefValue sprite(spriteRef), frame(frameRef);
        const CSprite* s = nullptr;
        int32_t f = 0;
        FrameImage image{};
        if (sprite.ok() && frame.ok() && SpriteFrame(sprite, frame, &s, &f, &image)) {
            ImGui::Text("%s - frame %d/%d", s->m_name != nullptr ? s->m_name : "", f, s->m_numb);
            const ImVec2 start = ImGui::GetCursorPos();
            const ImVec2 size = ImageSize(image.entry, width, height);
            // The target offset places the cropped source where it sits within the full frame, so
            // animation frames do not jitter as their crops change.
            ImGui::SetCursorPos(ImVec2(start.x + image.entry->targetX, start.y + image.entry->targetY));
            ImGui::Image(image.texture, size, image.uv0, image.uv1);
            ImGui::SetCursorPos(ImVec2(start.x + size.x, start.y + size.y));
        } else {
            ImGui::BeginDisabled();
            ImGui::Dummy(ImVec2(0, 0));
            ImGui::EndDisabled();
        }
        ImGui::NextColumn();
    }
    void SaveToJson(json_object* object) override
    {
        for (DebugRef* ref : {spriteRef, frameRef}) {
            RefValue value(ref);
            if (value.ok()) json_object_object_add(object, ref->name, Json_EncodeValue(ref->name, value.get()));
        }
    }
    void LoadFromJson(const char* key, json_object* json) override
    {
        for (DebugRef* ref : {spriteRef, frameRef}) {
            if (std::strcmp(key, ref->name) != 0) continue;
            RValue value;
            Value_InitUndefined(&value);
            CValueRelease release(&value, 1);
            DebugViews_DecodeJson(&value, json);
            DebugRef_Write(ref, &value);
        }
    }
    char* label;
    DebugRef* spriteRef;
    DebugRef* frameRef;
    int32_t width, height;
};

class DBGSpriteButton : public DBGSprite {
public:
    DBGSpriteButton(const DebugSpriteButtonLayout& s, DebugRef* method, DebugRef* sprite, DebugRef* frame)
        : DBGSprite(1, "", sprite, frame, s.width, s.height), methodRef(method), layout(s)
    {
        // The empty text passed to the base is replaced by an id made from the address. For this
        // class the label is never drawn; it only separates the ids of buttons.
        char id[32];
        std::snprintf(id, sizeof id, "#%p", static_cast<void*>(this));
        MEM_FREE(label);
        label = DupText(id);
    }
    void Draw() override
    {
        RefValue method(methodRef), sprite(spriteRef), frame(frameRef);
        const CSprite* s = nullptr;
        int32_t f = 0;
        FrameImage image{};
        // Both the method and the picture must be usable; otherwise an empty item takes the
        // button's place. Returning here also means that a click can only queue a real function.
        if (!method.ok() || !Value_IsFunction(method.get()) || !sprite.ok() || !frame.ok() || !SpriteFrame(sprite, frame, &s, &f, &image)) {
            ImGui::BeginDisabled();
            ImGui::Dummy(ImVec2(0, 0));
            ImGui::EndDisabled();
            return;
        }
        const TexturePageEntry* e = image.entry;
        const int32_t cx = layout.xOffset, cy = layout.yOffset;
        // A crop size of 0 or less means the whole source, which is then trimmed to what remains
        // after the offset: source width 32 with xOffset 8 first gives 32, then 24.
        int32_t cw = layout.cropWidth > 0 ? layout.cropWidth : e->sourceWidth;
        int32_t ch = layout.cropHeight > 0 ? layout.cropHeight : e->sourceHeight;
        if (cx + cw > e->sourceWidth) cw = e->sourceWidth - cx;
        if (cy + ch > e->sourceHeight) ch = e->sourceHeight - cy;
        const ImVec2 full = ImVec2(image.uv1.x - image.uv0.x, image.uv1.y - image.uv0.y);
        // Texture coordinates per source pixel, used to turn the crop rectangle into coordinates
        // on the page.
        const float sw = e->sourceWidth > 0 ? full.x / e->sourceWidth : 0, sh = e->sourceHeight > 0 ? full.y / e->sourceHeight : 0;
        const ImVec2 uv0(image.uv0.x + cx * sw, image.uv0.y + cy * sh), uv1(uv0.x + cw * sw, uv0.y + ch * sh);
        const ImVec2 size(float(layout.width > 0 ? layout.width : cw), float(layout.height > 0 ? layout.height : ch));
        const ImVec2 start = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(start.x + e->targetX + (cx > e->sourceWidth ? 0 : cx), start.y + e->targetY + (cy > e->sourceHeight ? 0 : cy)));
        // ImGui 1.86 derives an image button's id from its texture, which frames on the same page
        // share, so the label is pushed to keep them apart.
        ImGui::PushID(label);
        const bool pressed = ImGui::ImageButton(image.texture, size, uv0, uv1, -1, ImGui::ColorConvertU32ToFloat4(layout.background),
                                                ImGui::ColorConvertU32ToFloat4(layout.tint));
        ImGui::PopID();
        if (pressed) QueueMethod(method.get());
    }
    DebugRef* methodRef;
    DebugSpriteButtonLayout layout;
};

} // namespace

// Owns its controls and deletes them with itself. It is also the unit of copy and paste: one JSON
// object with one key per saved ref.
class DBGSection : public DBGControl {
public:
    DBGSection(const char* text, bool open) : DBGControl(1), name(DupText(text)), openByDefault(open) {}
    ~DBGSection() override
    {
        controls.DeleteAll();
        MEM_FREE(name);
    }
    void Copy()
    {
        json_object* object = json_object_new_object();
        for (DBGControl* c = controls.first; c != nullptr; c = c->next) c->SaveToJson(object);
        // The string belongs to the JSON object, so it must reach the clipboard before the put
        // below releases it.
        PlatformClipboard_SetText(json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY));
        json_object_put(object);
    }
    void Paste()
    {
        if (!PlatformClipboard_HasText()) return;
        char* text = PlatformClipboard_GetText();
        // Text that is not JSON gives null and is ignored, as is JSON whose top level is not an
        // object.
        json_object* json = text != nullptr ? json_tokener_parse(text) : nullptr;
        MEM_FREE(text);
        if (json == nullptr) return;
        if (json_object_is_type(json, json_type_object)) {
            json_object_object_foreach(json, key, value)
            {
                // Every control is offered every key and picks out its own by name, so the order
                // of keys does not matter and unknown keys have no effect. The values are borrowed
                // from json, which is why it is released only afterwards.
                for (DBGControl* c = controls.first; c != nullptr; c = c->next) c->LoadFromJson(key, value);
            }
        }
        json_object_put(json);
    }
    void Draw() override
    {
        // The header spans the full width, so it has to allow overlap for the two buttons placed
        // on top of it to receive clicks.
        const bool open = ImGui::CollapsingHeader(name, ImGuiTreeNodeFlags_AllowItemOverlap | (openByDefault ? ImGuiTreeNodeFlags_DefaultOpen : 0));
        const float right = ImGui::GetWindowContentRegionMax().x;
        // Two buttons of 60 with a gap of 2 make 122, which aligns Paste with the right edge. Both
        // are drawn before the test of open, so they also work on a collapsed section.
        ImGui::SameLine(right - 122);
        if (ImGui::Button("Copy##foo", ImVec2(60, 20))) Copy();
        ImGui::SameLine(right - 60);
        if (ImGui::Button("Paste##foo", ImVec2(60, 20))) Paste();
        if (!open) return;
        // Starts as wide because the window begins with one column. Columns are switched only when
        // the kind changes, so a run of two-column controls shares one set and the following wide
        // control ends it.
        int32_t previousWide = 1;
        for (DBGControl* c = controls.first; c != nullptr; c = c->next) {
            ImGui::PushID(c->id);
            if (c->wide != previousWide) ImGui::Columns(c->wide != 0 ? 1 : 2, nullptr, true);
            previousWide = c->wide;
            c->Draw();
            ImGui::PopID();
        }
        // Goes back to one column, as a section may end on a two-column control and the next
        // header would otherwise land inside its columns.
        ImGui::Columns(1);
    }

    char* name;
    ControlList<DBGControl> controls;
    DBGView* view = nullptr;
    bool openByDefault;
};

// One ImGui window, owning its sections. current is the section that receives new controls; it is
// null for a view that has none yet and after its last section is deleted.
class DBGView : public DBGControl {
public:
    DBGView(const char* text, bool show, int32_t px, int32_t py, int32_t w, int32_t h)
        : DBGControl(1), name(DupText(text)), visible(show), x(px), y(py), width(w), height(h)
    {
    }
    ~DBGView() override
    {
        sections.DeleteAll();
        MEM_FREE(name);
    }
    void Draw() override
    {
        // The pair -1, -1 leaves the placement to ImGui. Position and size are applied once, so
        // the user can move and resize the window afterwards.
        if (x != -1 || y != -1) ImGui::SetNextWindowPos(ImVec2(float(x), float(y)), ImGuiCond_Once, ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(float(width), float(height)), ImGuiCond_Once);
        ImGui::SetNextWindowCollapsed(collapsed, ImGuiCond_Always);
        if (!visible) return;
        char title[256];
        // The name is cut to 200 characters so that the address behind "##" always fits in the
        // buffer. Without that address, two views with the same name would merge into one window.
        std::snprintf(title, sizeof title, "%.200s##%p", name, static_cast<void*>(this));
        // Passing visible adds a close button that clears the flag, which is the same flag the
        // menu toggles. A closed view is kept with all its controls.
        if (ImGui::Begin(title, &visible)) {
            ImGui::BeginChild("##Sections", ImVec2(0, 0));
            for (DBGControl* s = sections.first; s != nullptr; s = s->next) {
                ImGui::PushID(s->id);
                s->Draw();
                ImGui::PopID();
            }
            ImGui::EndChild();
        }
        // Must be read between Begin and End. The stored state is forced on the window every
        // frame, so without this line the user's click on the collapse arrow would be undone in
        // the next frame.
        collapsed = ImGui::IsWindowCollapsed();
        ImGui::End();
    }

    char* name;
    bool visible;
    bool collapsed = false;
    int32_t x, y, width, height;
    ControlList<DBGSection> sections;
    DBGSection* current = nullptr;
};

namespace {

ControlList<DBGView> s_views;
DBGView* s_currentView = nullptr;

// Sets both bits, so creating a view, section or control brings up the overlay with the debug
// views even if it had been closed. Other open windows keep their bits.
void ShowViews() { g_DebugOverlay.openMask |= kOverlayShown | kOverlayDebugView; }

// Creates a "Default" view when there is none, through DebugView_Create, which sets s_currentView.
// It therefore never returns null, also after the last view was deleted.
DBGView* CurrentView()
{
    if (s_currentView == nullptr) DebugView_Create("Default", true, -1, -1, 500, 400);
    return s_currentView;
}

// Takes ownership of the control by linking it into a section. DebugSection_Create works on the
// same current view, so view->current is set once it returns.
DBGControl* Add(DBGControl* control)
{
    DBGView* view = CurrentView();
    if (view->current == nullptr) DebugSection_Create("Default", true);
    view->current->controls.Append(control);
    ShowViews();
    return control;
}

DebugRef* Ref(int32_t index) { return DebugRef_Get(index); }

// Searches all sections of all views, since a bare pointer does not tell where it belongs. owner
// is optional and is written only when the control is found.
DBGSection* OwningSection(const void* control, DBGView** owner)
{
    for (DBGView* v = s_views.first; v != nullptr; v = static_cast<DBGView*>(v->next)) {
        for (DBGSection* s = v->sections.first; s != nullptr; s = static_cast<DBGSection*>(s->next)) {
            if (s->controls.Find(control) != nullptr) {
                if (owner != nullptr) *owner = v;
                return s;
            }
        }
    }
    return nullptr;
}

DBGView* ViewOfSection(const void* section)
{
    for (DBGView* v = s_views.first; v != nullptr; v = static_cast<DBGView*>(v->next)) {
        if (v->sections.Find(section) != nullptr) return v;
    }
    return nullptr;
}

} // namespace

DBGView* DebugView_Create(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto* view = new DBGView(name, visible, x, y, width, height);
    s_views.Append(view);
    s_currentView = view;
    ShowViews();
    return view;
}

DBGSection* DebugSection_Create(const char* name, bool open)
{
    DBGView* view = CurrentView();
    auto* section = new DBGSection(name, open);
    section->view = view;
    // The new section becomes current at once, so controls created after it land in it until
    // another section is created or selected.
    view->sections.Append(section);
    view->current = section;
    ShowViews();
    return section;
}

DBGControl* DebugControl_CreateButton(const char* label, int32_t ref, int32_t width, int32_t height)
{
    return Ref(ref) != nullptr ? Add(new DBGButton(label, Ref(ref), width, height)) : nullptr;
}

DBGControl* DebugControl_CreateCheckBox(const char* label, int32_t ref) { return Ref(ref) != nullptr ? Add(new DBGCheckBox(label, Ref(ref))) : nullptr; }

DBGControl* DebugControl_CreateColour(const char* label, int32_t ref) { return Ref(ref) != nullptr ? Add(new DBGColour(label, Ref(ref))) : nullptr; }

DBGControl* DebugControl_CreateDropDownText(const char* label, int32_t ref, const char* items)
{
    // Checked before anything is allocated: the constructor reads the ref's name when label is
    // null, and a refusal here leaves nothing to free.
    if (Ref(ref) == nullptr) return nullptr;
    auto* d = new DBGDropDown(label, Ref(ref));
    ParseDropDownText(d, items != nullptr ? items : "");
    return Add(d);
}

DBGControl* DebugControl_CreateDropDownValues(const char* label, int32_t ref, const DebugDropDownItems& items)
{
    if (Ref(ref) == nullptr) return nullptr;
    auto* d = new DBGDropDown(label, Ref(ref));
    d->count = items.count;
    // Room for at least one entry, so a count of 0 does not ask for an empty allocation.
    d->labels = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(items.count > 0 ? items.count : 1)));
    d->values = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(items.count > 0 ? items.count : 1)));
    for (int32_t i = 0; i < items.count; ++i) {
        d->labels[i] = DupText(items.labels[i] != nullptr ? items.labels[i] : "");
        // The array is raw memory, so each value is constructed in place, not assigned. The
        // control holds copies of its own and frees them in its destructor.
        Value_CopyConstruct(&d->values[i], &items.values[i]);
    }
    return Add(d);
}

DBGControl* DebugControl_CreateSameLine() { return Add(new DBGSameLine()); }

DBGControl* DebugControl_CreateSlider(const char* label, int32_t ref, double min, double max, double step)
{
    return Ref(ref) != nullptr ? Add(new DBGSlider(label, Ref(ref), min, max, step, false)) : nullptr;
}

DBGControl* DebugControl_CreateSliderInt(const char* label, int32_t ref, int32_t min, int32_t max, int32_t step)
{
    return Ref(ref) != nullptr ? Add(new DBGSlider(label, Ref(ref), min, max, step, true)) : nullptr;
}

DBGControl* DebugControl_CreateSprite(const char* label, int32_t spriteRef, int32_t frameRef, int32_t width, int32_t height)
{
    if (Ref(spriteRef) == nullptr || Ref(frameRef) == nullptr) return nullptr;
    return Add(new DBGSprite(0, label, Ref(spriteRef), Ref(frameRef), width, height));
}

DBGControl* DebugControl_CreateSpriteButton(const DebugSpriteButtonLayout& layout)
{
    if (Ref(layout.method) == nullptr || Ref(layout.sprite) == nullptr || Ref(layout.frame) == nullptr) return nullptr;
    return Add(new DBGSpriteButton(layout, Ref(layout.method), Ref(layout.sprite), Ref(layout.frame)));
}

// The ref is optional here: an unknown number gives a null ref, and the control then shows its
// label as fixed text.
DBGControl* DebugControl_CreateText(const char* label, int32_t ref) { return Add(new DBGText(label, Ref(ref))); }

DBGControl* DebugControl_CreateTextInput(const char* label, int32_t ref, const char* type)
{
    if (Ref(ref) == nullptr) return nullptr;
    const char c = type != nullptr ? type[0] : 0;
    // Only the first letter of type counts: d or i for integer, f, g or r for real. Any other
    // letter, an empty type or null means string.
    const int32_t kind = (c == 'd' || c == 'i') ? 2 : (c == 'f' || c == 'g' || c == 'r') ? 3 : 1;
    return Add(new DBGTextInput(label, Ref(ref), kind));
}

DBGControl* DebugControl_CreateTextSeparator(const char* label, int32_t ref, int32_t alignmentKind)
{
    // Kind 1 centres the caption and 2 puts it at the right; any other number means left.
    const float alignment = alignmentKind == 1 ? 0.5f : alignmentKind == 2 ? 1.0f : 0.0f;
    return Add(new DBGTextSeparator(label, Ref(ref), alignment));
}

DBGControl* DebugControl_CreateWatch(const char* label, int32_t ref) { return Ref(ref) != nullptr ? Add(new DBGWatch(label, Ref(ref))) : nullptr; }

bool DebugViews_DeleteView(const void* pointer)
{
    DBGView* view = s_views.Find(pointer);
    if (view == nullptr) return false;
    // The neighbour has to be chosen while the view still exists. The next view is preferred, then
    // the previous one; with neither, the pointer becomes null and CurrentView makes a new default
    // when needed.
    if (view == s_currentView) s_currentView = static_cast<DBGView*>(view->next != nullptr ? view->next : view->prev);
    s_views.Unlink(view);
    delete view;
    return true;
}

bool DebugViews_DeleteSection(const void* pointer)
{
    DBGView* view = ViewOfSection(pointer);
    if (view == nullptr) return false;
    DBGSection* section = view->sections.Find(pointer);
    // Handled as for views, but only within this view: if no section remains, current is null and
    // the next control added creates a default one.
    if (section == view->current) view->current = static_cast<DBGSection*>(section->next != nullptr ? section->next : section->prev);
    view->sections.Unlink(section);
    delete section;
    return true;
}

bool DebugViews_DeleteControl(const void* pointer)
{
    // The owning section is needed because unlinking may have to change that list's first and last
    // pointers.
    DBGSection* section = OwningSection(pointer, nullptr);
    if (section == nullptr) return false;
    DBGControl* control = section->controls.Find(pointer);
    section->controls.Unlink(control);
    delete control;
    return true;
}

bool DebugViews_ViewExists(const void* view) { return s_views.Find(view) != nullptr; }
bool DebugViews_SectionExists(const void* section) { return ViewOfSection(section) != nullptr; }
bool DebugViews_ControlExists(const void* control) { return OwningSection(control, nullptr) != nullptr; }

bool DebugViews_SetView(const void* pointer)
{
    DBGView* view = s_views.Find(pointer);
    if (view == nullptr) return false;
    s_currentView = view;
    return true;
}

// Selecting a section also selects the view that owns it, so later controls go to the right
// window. For an unknown section the current view stays, its own section is kept and the result is
// false.
bool DebugViews_SetSection(const void* pointer)
{
    DBGView* view = ViewOfSection(pointer);
    if (view == nullptr) view = s_currentView;
    if (view == nullptr) return false;
    s_currentView = view;
    DBGSection* section = view->sections.Find(pointer);
    if (section == nullptr) return false;
    view->current = section;
    return true;
}

void DebugViews_MenuItems()
{
    // ImGui flips the flag itself when the entry is clicked, so a closed view can be reopened
    // here.
    for (DBGView* v = s_views.first; v != nullptr; v = static_cast<DBGView*>(v->next)) ImGui::MenuItem(v->name, nullptr, &v->visible);
}

void DebugViews_Draw()
{
    for (DBGView* v = s_views.first; v != nullptr; v = static_cast<DBGView*>(v->next)) v->Draw();
}
