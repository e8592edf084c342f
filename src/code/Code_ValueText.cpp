/*
 * Writes a script value as text at a caller's cursor, choosing the form by kind. Arrays come back
 * into Value_ToText for each element and structs run their script toString method, so printing can
 * nest and can re-enter this code from script. Two pieces of shared state follow the open
 * containers: the sorted visited set stops cycles, and the nesting count decides whether strings
 * are quoted. Values go out through TextCursor, which may move the buffer, so callers must use the
 * updated pointers afterwards. The text builder is a separate growing block that takes a value by
 * way of a temporary buffer.
 */
#include "code/Code_ValueText.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstring>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_NumberText.h"
#include "code/Code_AssetNames.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

int32_t g_TextNesting = 0;

namespace {

const char kEmptyText[] = "";

struct VisitedSet {
    const void** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
VisitedSet g_Visited;

// Position of the first entry not below address.
int32_t VisitedSet_LowerBound(const void* address)
{
    // std::less orders pointers into unrelated blocks, which the built-in < does not promise. With
    // no entries the result is 0.
    const void** end = g_Visited.items + g_Visited.count;
    return int32_t(std::lower_bound(g_Visited.items, end, address, std::less<const void*>()) - g_Visited.items);
}

// Raises the nesting for the life of a container's printing.
struct NestingScope {
    NestingScope() { ++g_TextNesting; }
    ~NestingScope() { --g_TextNesting; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
};

// Marks a container as being printed for the life of the scope.
class VisitScope {
public:
    // The position is kept so that removal normally needs no search. The set itself accepts
    // duplicates, so callers test VisitedSet_Contains before opening a scope.
    explicit VisitScope(const void* address) : m_address(address), m_position(VisitedSet_Add(address)) {}
    ~VisitScope() { VisitedSet_Remove(m_position, m_address); }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;

private:
    const void* m_address;
    int32_t m_position;
};

// The text written so far, kept terminated at the cursor.
struct TextCursor {
    char** cursor;
    char** buffer;
    int32_t* capacity;

    // The text must not point into the buffer being written, since growing may move it.
    void Append(const char* text, int32_t length)
    {
        // Taken as an offset before growing, because a moved block leaves the old cursor dangling.
        // With capacity 256, 250 bytes used and 10 to add, needed is 260; 261 exceeds 256, so the
        // block grows to max(512, 261) = 512.
        const int32_t used = int32_t(*cursor - *buffer);
        const int32_t needed = used + length;
        if (needed + 1 > *capacity) {
            const int32_t grown = std::max(2 * *capacity, needed + 1);
            *buffer = String_ReallocBuffer(*buffer, grown);
            *capacity = grown;
            *cursor = *buffer + used;
        }
        std::memcpy(*cursor, text, size_t(length));
        *cursor += length;
        **cursor = '\0';
    }
    void Append(const char* text) { Append(text, int32_t(std::strlen(text))); }
};

// A null record prints the same warning as a recursive one. The int32 elements 1 and 2 give "[ 1,2
// ]"; an empty array gives the two brackets with two spaces between them.
void AppendArrayText(TextCursor& out, const RValue* v)
{
    NestingScope nesting;
    RefArray* record = v->arr;
    if (record == nullptr || VisitedSet_Contains(record)) {
        out.Append("\"Warning: recursive array found\"");
        return;
    }
    VisitScope visit(record);
    out.Append("[ ");
    // The length is read afresh on each pass, because printing an element can run a script
    // toString that changes the array.
    for (int32_t i = 0; i < record->length; ++i) {
        if (i > 0) out.Append(",");
        RValue element;
        Value_InitUnset(&element);
        Array_GetElement(&element, const_cast<RValue*>(v), nullptr, i, false, false);
        Value_ToText(out.cursor, out.buffer, out.capacity, &element);
        Value_Free(&element);
    }
    out.Append(" ]");
}

// The struct's "toString" member, through its prototype chain, when it is
// callable (a method value).
const RValue* FindToString(ZBObjectBase* object)
{
    // The nearest member of that name decides: one that is not callable ends the search and hides
    // a callable one further up the chain.
    for (ZBObjectBase* o = object; o != nullptr; o = o->m_prototype) {
        const RValue* member = o->FindMember("toString");
        if (member == nullptr) continue;
        const bool callable = Value_Kind(member) == VALUE_OBJECT && member->obj != nullptr && member->obj->m_kind == OBJECT_KIND_SCRIPTREF;
        return callable ? member : nullptr;
    }
    return nullptr;
}

// Calls the struct's "toString" as a method of the struct, with no
// arguments; false when it has none to call.
bool Struct_CallToString(ZBObjectBase* object, RValue* result)
{
    const RValue* method = FindToString(object);
    if (method == nullptr) return false;
    CInstance* self = reinterpret_cast<CInstance*>(object);
    // The struct is passed as both self and other.
    Method_CallValue(self, self, *result, 0, *method, nullptr);
    return true;
}

// Appends nothing when the struct has no callable toString or the call gives something other than
// a string. The result goes out without quotes, even inside an array.
void AppendObjectText(TextCursor& out, ZBObjectBase* object)
{
    if (object == nullptr) {
        out.Append("null");
        return;
    }
    NestingScope nesting;
    if (VisitedSet_Contains(object)) {
        out.Append("\"Warning: recursive struct found\"");
        return;
    }
    // The mark stays during the call, so a toString that converts its own struct to text gets the
    // recursion warning instead of calling itself without end.
    VisitScope visit(object);
    RValue text;
    Value_InitUnset(&text);
    const int32_t savedNesting = g_TextNesting;
    // The method starts at depth 0, so a string it converts while building its result is not
    // quoted on account of the container outside. The saved depth comes back for that container's
    // remaining elements.
    g_TextNesting = 0;
    const bool called = Struct_CallToString(object, &text);
    g_TextNesting = savedNesting;
    if (called && Value_Kind(&text) == VALUE_STRING && text.str != nullptr && text.str->text != nullptr) out.Append(text.str->text);
    Value_Free(&text);
}

void AppendRefText(TextCursor& out, const RValue* v)
{
    const int32_t type = Value_RefType(v);
    const int32_t index = Value_RefIndex(v);
    out.Append("ref ");
    out.Append(RefType_GetName(type));
    out.Append(" ");
    // The top byte gives the family and the rest the asset type: type 0x1000004 with index 3 asks
    // for the name of asset 3 of type 4. Other families and negative indices print the number.
    if ((type & 0xFF000000) == REFTYPE_ASSET && index >= 0) {
        // An asset without a name (particle_add's, a buffer sound) prints
        // its index like one the table does not hold.
        const char* name = Asset_GetName(index, type & 0xFFFFFF);
        if (name != nullptr && std::strcmp(name, "<undefined>") != 0) {
            out.Append(name);
            return;
        }
    }
    char digits[24];
    out.Append(digits, Int64_ToText(index, digits));
}

void AppendPointerText(TextCursor& out, const void* p)
{
    if (p == nullptr) {
        out.Append("null");
        return;
    }
    // The prefix and at most 16 hex digits of a 64-bit address fit in 24 bytes. std::to_chars
    // writes no terminator, so the length is passed on.
    char text[24] = "0x";
    char* end = std::to_chars(text + 2, text + sizeof text - 1, uintptr_t(p), 16).ptr;
    out.Append(text, int32_t(end - text));
}

} // namespace

// Some kinds append nothing and leave the buffer as it came, so it must already be terminated at
// the cursor.
void Value_ToText(char** cursor, char** buffer, int32_t* capacity, const RValue* v)
{
    TextCursor out{cursor, buffer, capacity};
    char scratch[kRealTextSize];
    switch (Value_Kind(v)) {
    case VALUE_REAL: out.Append(scratch, Real_ToText(v->real, scratch)); break;
    case VALUE_STRING:
        // A null text adds no quotes either, so as an array element it leaves nothing between its
        // commas.
        if (v->str == nullptr || v->str->text == nullptr) break;
        if (g_TextNesting > 0) out.Append("\"");
        out.Append(v->str->text);
        if (g_TextNesting > 0) out.Append("\"");
        break;
    case VALUE_ARRAY: AppendArrayText(out, v); break;
    case VALUE_PTR: AppendPointerText(out, v->ptr); break;
    case VALUE_UNDEFINED: out.Append("undefined"); break;
    case VALUE_OBJECT: AppendObjectText(out, v->obj); break;
    case VALUE_INT32: out.Append(scratch, Int64_ToText(v->i32, scratch)); break;
    case VALUE_INT64: out.Append(scratch, Int64_ToText(v->i64, scratch)); break;
    // A bool keeps its value in the double member of the payload.
    case VALUE_BOOL: out.Append(v->real == 0 ? "0" : "1"); break;
    case VALUE_REF: AppendRefText(out, v); break;
    case VALUE_UNSET: RaiseScriptError("STRING argument is unset"); break;
    default: break; // vec3, vec4, matrix, accessor, null, iterator: nothing
    }
}

void String_AppendText(char** cursor, char** buffer, int32_t* capacity, const char* text)
{
    TextCursor out{cursor, buffer, capacity};
    out.Append(text);
}

char* String_AllocBuffer(int32_t size) { return static_cast<char*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false)); }

char* String_ReallocBuffer(char* block, int32_t size)
{
    return static_cast<char*>(MemoryManager_Realloc(block, uint64_t(size), __FILE__, __LINE__, false));
}

int32_t String_BoundedLength(const char* text, int32_t max)
{
    // Reads at most max bytes, so the text needs no terminator within them.
    const void* end = std::memchr(text, '\0', size_t(max));
    return end != nullptr ? int32_t(static_cast<const char*>(end) - text) : max;
}

const char* String_GetEmpty() { return kEmptyText; }

// The length is left alone; the caller advances it after writing. The returned pointer holds until
// the builder next grows.
char* TextBuilder_Reserve(TextBuilder* builder, int32_t n)
{
    // One byte is held back for the terminator. With capacity 15 and length 10 there are 4 bytes
    // free, so n = 5 grows the block to 15 * 3 / 2 = 22.
    if (n > builder->capacity - builder->length - 1) {
        int32_t capacity = int32_t(int64_t(builder->capacity != 0 ? builder->capacity : n) * 3 / 2);
        const int32_t wanted = int32_t(int64_t(builder->length + n) * 3 / 2);
        if (capacity < wanted) capacity = wanted;
        // n of 0 or 1 on an empty builder still needs room for the terminator.
        if (capacity < builder->length + n + 1) capacity = builder->length + n + 1;
        char* data = String_AllocBuffer(capacity);
        if (builder->data != nullptr) {
            std::memcpy(data, builder->data, size_t(builder->capacity));
            MemoryManager_FreePtr(builder->data);
        }
        builder->data = data;
        builder->capacity = capacity;
    }
    return builder->data + builder->length;
}

// The text must not lie in the builder's own block, which growing frees. The terminator is not
// counted in the length, so the next append overwrites it.
void TextBuilder_AppendText(TextBuilder* builder, const char* text, int32_t length)
{
    char* at = TextBuilder_Reserve(builder, length + 1);
    std::memcpy(at, text, size_t(length));
    at[length] = '\0';
    builder->length += length;
}

void TextBuilder_AppendValue(TextBuilder* builder, const RValue* v)
{
    int32_t capacity = 256;
    char* buffer = String_AllocBuffer(capacity);
    char* cursor = buffer;
    *cursor = '\0';
    // Printing may move the buffer and then updates both pointers, so the length and the free
    // below rely on these variables and not on the first block.
    Value_ToText(&cursor, &buffer, &capacity, v);
    TextBuilder_AppendText(builder, buffer, int32_t(cursor - buffer));
    MemoryManager_FreePtr(buffer);
}

void TextBuilder_Free(TextBuilder* builder)
{
    if (builder->data != nullptr) MemoryManager_FreePtr(builder->data);
    builder->data = nullptr;
    builder->capacity = 0;
    builder->length = 0;
}

// The length is tested because a builder can have reserved a block without anything written to it.
const char* TextBuilder_Text(const TextBuilder* builder) { return builder->length > 0 ? builder->data : kEmptyText; }

int32_t VisitedSet_Add(const void* address)
{
    if (g_Visited.count == g_Visited.capacity) {
        // Capacities run 10, 15, 22, 33.
        const int32_t capacity = g_Visited.capacity == 0 ? 10 : g_Visited.capacity * 3 / 2;
        g_Visited.items = static_cast<const void**>(MEM_REALLOC(g_Visited.items, sizeof(void*) * size_t(capacity)));
        g_Visited.capacity = capacity;
    }
    const int32_t position = VisitedSet_LowerBound(address);
    // Shifts the higher entries up by one, keeping the order the binary search depends on. The
    // ranges overlap, hence memmove.
    std::memmove(g_Visited.items + position + 1, g_Visited.items + position, sizeof(void*) * size_t(g_Visited.count - position));
    g_Visited.items[position] = address;
    ++g_Visited.count;
    return position;
}

bool VisitedSet_Contains(const void* address)
{
    const int32_t position = VisitedSet_LowerBound(address);
    return position < g_Visited.count && g_Visited.items[position] == address;
}

void VisitedSet_Remove(int32_t position, const void* address)
{
    // Entries added while the container was printed have been removed again,
    // so the position it was added at is normally still right.
    if (position < 0 || position >= g_Visited.count || g_Visited.items[position] != address) position = VisitedSet_LowerBound(address);
    // An address that is absent even after the search leaves the set unchanged.
    if (position >= g_Visited.count || g_Visited.items[position] != address) {
        g_DebugConsole.Output("This should not happen\n");
        return;
    }
    --g_Visited.count;
    std::memmove(g_Visited.items + position, g_Visited.items + position + 1, sizeof(void*) * size_t(g_Visited.count - position));
}
