/*
 * Lets scripts describe vertex layouts and keeps the finished ones in a hash table by id. One
 * format at a time is built: begin allocates it, each add appends an element through
 * AddElementChecked, and end gives it an id, stores it and derives its input elements. Drawing
 * code can then look a format up by id and query its inputs by usage and semantic index. Formats
 * are owned by this code, and pending vertices are flushed before a finished one is freed.
 */
#include "graphics/Graphics_VertexFormat.h"

#include <new>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Array.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"

// Holds the result of the latest VertexFormat_Find, null after a miss. It does not own the format,
// so whatever frees formats has to clear it.
VertexFormat* g_VertexFormatLastFound = nullptr;

namespace {

constexpr int32_t kMaxElements = 32;

CHash<VertexFormat>* s_formatTable = nullptr;
// Goes up with each finished format and is not reset by VertexFormat_FreeAll, so ids from before
// that call are not handed out again straight after it.
int32_t s_serial = 0;

VertexFormat* s_building = nullptr;
// The mask bit for the next element: 1, 2, 4 and so on. It is 0 when no format is being built, and
// also after 32 adds, when the shift pushes the bit out of the 32-bit value.
uint32_t s_nextBit = 0;

// Created on first use, and again after VertexFormat_FreeAll. It is constructed inside MEM_ALLOC
// memory, so it must be destroyed by an explicit destructor call followed by MEM_FREE, not by
// delete.
CHash<VertexFormat>& FormatTable()
{
    if (s_formatTable == nullptr) s_formatTable = new (MEM_ALLOC(sizeof(CHash<VertexFormat>))) CHash<VertexFormat>(128);
    return *s_formatTable;
}

// Releases both element arrays before the format that points to them. It does not touch the table
// or g_VertexFormatLastFound; callers deal with those.
void FreeFormat(VertexFormat* format)
{
    format->FreeInputElements();
    MEM_FREE(format->elements);
    MEM_FREE(format);
}

void ResultReal(RValue& result, double value)
{
    Value_Free(&result);
    result.flags = 0;
    Value_InitReal(&result, value);
}

// The checks every add shares: a format being built with room for one more.
bool AddElementChecked(const char* name, int32_t type, int32_t usage)
{
    if (s_building == nullptr) {
        RaiseScriptError("%s(): haven't started a new format.", name);
        return false;
    }
    if (s_nextBit == 0 || s_building->count >= kMaxElements) {
        RaiseScriptError("%s(): Too many elements", name);
        return false;
    }
    s_building->AddElement(type, usage, s_nextBit);
    s_nextBit <<= 1;
    return true;
}

// The result is -1 even on success, since the id exists only once vertex_format_end has run. A
// second begin raises an error and leaves the format under construction as it was.
void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    ResultReal(result, -1);
    if (argc != 0) return RaiseScriptError("vertex_format_begin(): Illegal argument count");
    if (s_building != nullptr) return RaiseScriptError("vertex_format_begin(): Can't start a new format, still creating another one.");
    s_building = static_cast<VertexFormat*>(MEM_ALLOC(sizeof(VertexFormat)));
    s_nextBit = 1;
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Vertices still waiting in the builder may use this format, so they are flushed while it
    // exists.
    VertexBuilder_Flush();
    const int32_t id = int32_t(Arg_GetUInt32(args, 0));
    VertexFormat* format = FormatTable().Find(id);
    if (format == nullptr) return;
    if (g_VertexFormatLastFound == format) g_VertexFormatLastFound = nullptr;
    // The table drops its entry without freeing the value, which leaves FreeFormat as the one
    // place that does.
    FormatTable().Delete(id, HASH_OWNERSHIP_NONE);
    FreeFormat(format);
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (s_building == nullptr) return RaiseScriptError("vertex_format_end(): Can't end format, you haven't started one yet.");
    VertexFormat* format = s_building;
    // Building ends here, so later adds raise an error until the next begin, and the format now
    // belongs to the table.
    s_building = nullptr;
    s_nextBit = 0;
    format->id = int32_t(VERTEX_FORMAT_ID_BIT | uint32_t(s_serial++));
    FormatTable().Insert(format->id, format);
    // Has to wait until the last element is in, because the semantic indices are worked out over
    // the whole list. A format with no elements still gets an id, but no input array.
    format->BuildInputElements();
    Value_AssignRef(&result, REFTYPE_VERTEX_FORMAT, format->id);
}

// The fixed adds share their message names in pairs (colour and color,
// textcoord and texcoord).
#define FIXED_ADD(handler, name, type, usage) \
    void handler(RValue&, CInstance*, CInstance*, int32_t, RValue*) { AddElementChecked(name, type, usage); }
// These handlers ignore the answer of AddElementChecked, which has already raised the script error
// when an add is refused.
FIXED_ADD(F_VertexFormatAddPosition, "vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION)
FIXED_ADD(F_VertexFormatAddPosition3D, "vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION)
FIXED_ADD(F_VertexFormatAddColour, "vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR)
FIXED_ADD(F_VertexFormatAddNormal, "vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL)
FIXED_ADD(F_VertexFormatAddTexcoord, "vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD)
#undef FIXED_ADD

void F_VertexFormatAddCustom(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = Arg_GetInt32(args, 0);
    int32_t usage = Arg_GetInt32(args, 1);
    if (type < 1 || type > 6) return RaiseScriptError("vertex_format_add_custom(): illegal types");
    if (usage < 1 || usage > 14) return RaiseScriptError("vertex_format_add_custom(): illegal usage");
    // Blend weights and indices travel as texture coordinates.
    if (usage == 5 || usage == 6) usage = VERTEX_USAGE_TEXCOORD;
    AddElementChecked("vertex_format_add_custom", type, usage);
}

// Builds a struct with the stride, the element count and an array holding one struct per element.
// For an id that is not found, the result is left as it came in.
void F_VertexFormatGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const VertexFormat* format = VertexFormat_Get(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_VERTEX_FORMAT, true)));
    if (format == nullptr) return;
    Value_Free(&result);
    Value_NewStruct(&result);
    Struct_MakePlain(&result);
    ZBObjectBase* info = result.obj;
    info->SetMemberReal("stride", format->stride, VALUE_FLAGS_ALL);
    info->SetMemberReal("num_elements", format->count, VALUE_FLAGS_ALL);
    RefArray* array = Array_CreateEmpty();
    // At least one item is allocated, so an empty format still gets a real block while its length
    // stays 0.
    array->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(format->count > 0 ? format->count : 1)));
    array->length = array->capacity = format->count;
    for (int32_t i = 0; i < format->count; ++i) {
        const VertexFormatElement& e = format->elements[i];
        RValue& item = array->items[i];
        // The items are fresh memory, so each is given a defined empty value before a struct is
        // put into it.
        item.flags = 0;
        Value_InitUnset(&item);
        Value_NewStruct(&item);
        Struct_MakePlain(&item);
        item.obj->SetMemberReal("usage", e.usage, VALUE_FLAGS_ALL);
        item.obj->SetMemberReal("type", e.type, VALUE_FLAGS_ALL);
        item.obj->SetMemberReal("size", VertexFormat_TypeSize(e.type), VALUE_FLAGS_ALL);
        item.obj->SetMemberReal("offset", e.offset, VALUE_FLAGS_ALL);
    }
    RValue elements;
    elements.arr = array;
    elements.flags = 0;
    elements.kind = VALUE_ARRAY;
    info->SetMemberValue("elements", &elements, VALUE_FLAGS_ALL);
    // Gives up the local value's hold on the array once the member has been set.
    Value_Free(&elements);
}

void F_VertexFormatExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool exists = VertexFormat_Get(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_VERTEX_FORMAT, true))) != nullptr;
    Value_Free(&result);
    result.flags = 0;
    Value_InitBool(&result, exists);
}

} // namespace

// Elements are packed without padding, each starting where the previous one ends. Position 3D,
// colour and texture coordinate take 12, 4 and 8 bytes, giving offsets 0, 12 and 16, a stride of
// 24 and an allMask of 7. The array may move, so element pointers do not survive an add.
void VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit)
{
    const int32_t offset = count > 0 ? elements[count - 1].offset + VertexFormat_TypeSize(elements[count - 1].type) : 0;
    elements = static_cast<VertexFormatElement*>(MEM_REALLOC(elements, sizeof(VertexFormatElement) * size_t(count + 1)));
    elements[count++] = VertexFormatElement{offset, type, usage, bit};
    stride = offset + VertexFormat_TypeSize(type);
    allMask |= bit;
    // One bit per usage, so repeated usages share a bit here although each element has its own in
    // allMask.
    usageMask |= 1u << usage;
}

// The semantic index is the number of earlier elements with the same usage: of two texture
// coordinates the first gets 0 and the second 1, whatever lies between them. Any older array is
// freed first, so it can be called again.
void VertexFormat::BuildInputElements()
{
    FreeInputElements();
    if (count == 0) return;
    inputElements = static_cast<VertexInputElement*>(MEM_ALLOC(sizeof(VertexInputElement) * size_t(count)));
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        for (int32_t j = 0; j < i; ++j) index += elements[j].usage == elements[i].usage ? 1 : 0;
        inputElements[i] = VertexInputElement{elements[i].usage, index, elements[i].type, elements[i].offset};
    }
}

void VertexFormat::FreeInputElements()
{
    MEM_FREE(inputElements);
    inputElements = nullptr;
}

// Compares layouts only, element by element and in order; ids play no part, so two separately
// built formats can be equal.
bool VertexFormat::Equals(const VertexFormat& other) const
{
    if (count != other.count) return false;
    for (int32_t i = 0; i < count; ++i) {
        const VertexFormatElement& a = elements[i];
        const VertexFormatElement& b = other.elements[i];
        if (a.offset != b.offset || a.type != b.type || a.usage != b.usage || a.bit != b.bit) return false;
    }
    return true;
}

// Finds nothing until BuildInputElements has run.
const VertexInputElement* VertexFormat::FindInput(int32_t usage, int32_t semanticIndex) const
{
    for (int32_t i = 0; inputElements != nullptr && i < count; ++i) {
        if (inputElements[i].usage == usage && inputElements[i].semanticIndex == semanticIndex) return &inputElements[i];
    }
    return nullptr;
}

VertexFormat* VertexFormat_Find(int32_t id)
{
    g_VertexFormatLastFound = s_formatTable != nullptr ? s_formatTable->Find(id) : nullptr;
    return g_VertexFormatLastFound;
}

// Size in bytes. An unknown type gives 0, which would make the next element start at the same
// offset, so vertex_format_add_custom checks the type first.
int32_t VertexFormat_TypeSize(int32_t type)
{
    switch (type) {
    case VERTEX_TYPE_FLOAT1: return 4;
    case VERTEX_TYPE_FLOAT2: return 8;
    case VERTEX_TYPE_FLOAT3: return 12;
    case VERTEX_TYPE_FLOAT4: return 16;
    case VERTEX_TYPE_COLOUR:
    case VERTEX_TYPE_UBYTE4: return 4;
    default: return 0;
    }
}

// Returns the type value itself for the float types, so VERTEX_TYPE_FLOAT1 to VERTEX_TYPE_FLOAT4
// must keep the values 1 to 4. A FLOAT3 has 3 words of 4 bytes, matching its size of 12; colours
// and byte quads count as one word.
int32_t VertexFormat_TypeWords(int32_t type)
{
    if (type >= VERTEX_TYPE_FLOAT1 && type <= VERTEX_TYPE_FLOAT4) return type;
    return type == VERTEX_TYPE_COLOUR || type == VERTEX_TYPE_UBYTE4 ? 1 : 0;
}

int32_t VertexFormat_TypeWordSize(int32_t type) { return type >= 1 && type <= 6 ? 4 : 0; }

void VertexFormat_FreeAll()
{
    VertexBuilder_Flush();
    if (s_formatTable != nullptr) {
        for (int32_t b = 0; b < s_formatTable->BucketCount(); ++b) {
            // Only the format is freed, not the node, so reading node->next afterwards is still
            // valid.
            for (auto* node = s_formatTable->FirstNode(b); node != nullptr; node = node->next) FreeFormat(node->value);
        }
        s_formatTable->~CHash<VertexFormat>();
        MEM_FREE(s_formatTable);
        s_formatTable = nullptr;
    }
    g_VertexFormatLastFound = nullptr;
    // A format begun but never ended is not in the table and has to be freed separately.
    if (s_building != nullptr) FreeFormat(s_building);
    s_building = nullptr;
    s_nextBit = 0;
}

void VertexFormat_InitFunctions()
{
    static const struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kBuiltins[] = {
        {"vertex_format_begin", F_VertexFormatBegin, 0},
        {"vertex_format_delete", F_VertexFormatDelete, 1},
        {"vertex_format_end", F_VertexFormatEnd, 0},
        {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
        {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0},
        {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
        {"vertex_format_add_color", F_VertexFormatAddColour, 0},
        {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
        {"vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0},
        {"vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0},
        {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
        {"vertex_format_get_info", F_VertexFormatGetInfo, 1},
        {"vertex_format_exists", F_VertexFormatExists, 1},
    };
    // Both spellings of the colour and texture coordinate adds are registered with the same
    // handler, so they behave alike.
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
