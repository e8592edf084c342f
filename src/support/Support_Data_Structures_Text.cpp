// The text forms of the containers: the hex form of a little-endian byte
// record (a version header, the shape, then each value as a kind and a
// payload), and the oldest map form of colon-separated fields.
//
// Texts come back from files, INI entries and saved games, so a reader
// trusts nothing. A record that stops early reads its missing fields as
// zeros (a text cut short still gives what it holds); but a count no text
// of that length could hold is refused, so a damaged text never makes a
// reader allocate without bound. A reader builds into a fresh container that the
// target adopts only once the whole text has been read, so a refused text
// leaves the target as it was.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "code/ObjectKinds.h"
#include "code/Code_Array.h"
#include "code/GC.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_Stream.h"

namespace {

constexpr int32_t kStackVersion = 103;
constexpr int32_t kQueueVersion = 203;
constexpr int32_t kListVersion = 303;
constexpr int32_t kMapVersion = 403;
constexpr int32_t kPriorityVersion = 503;
constexpr int32_t kGridVersion = 603;
// Arrays nest no deeper than this in a text, so neither writing a
// self-holding array nor reading a hostile text can exhaust the stack.
constexpr int32_t kMaxArrayDepth = 128;
// The fewest bytes a value takes in each layout (its kind word; the
// legacy layout always has kind, double and string count).
constexpr int64_t kMinValueBytes = 4;
constexpr int64_t kMinLegacyValueBytes = 16;

char* StreamText(const CStream& stream)
{
    char* text = nullptr;
    stream.ToHex(&text);
    return text;
}

void WriteValueAt(CStream* stream, const RValue* value, int32_t depth)
{
    const uint32_t kind = Value_Kind(value);
    if (kind == VALUE_ARRAY && depth >= kMaxArrayDepth) {
        g_DebugConsole.Output("Attempting to WriteValue for an array nested deeper than %d\n", kMaxArrayDepth);
        stream->WriteInt32(VALUE_UNDEFINED);
        return;
    }
    stream->WriteInt32(int32_t(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: stream->WriteDouble(value->real); break;
    case VALUE_STRING: stream->WriteString(value->str != nullptr ? value->str->text : nullptr); break;
    case VALUE_ARRAY: {
        const RefArray* array = value->arr;
        const int32_t length = array != nullptr ? array->length : 0;
        stream->WriteInt32(length);
        for (int32_t i = 0; i < length; ++i) WriteValueAt(stream, &array->items[i], depth + 1);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: stream->WriteInt64(value->i64); break;
    case VALUE_UNDEFINED: break;
    case VALUE_INT32: stream->WriteInt32(value->i32); break;
    default: g_DebugConsole.Output("Attempting to WriteValue for unsupported type %d\n", int32_t(value->kind)); break;
    }
}

// The layout of the values of a text of this version.
int32_t LayoutOf(int32_t version, bool legacy)
{
    if (legacy) return DS_LAYOUT_LEGACY;
    switch (version % 10) {
    case 3: return DS_LAYOUT_CURRENT;
    case 2: return DS_LAYOUT_V2;
    default: return DS_LAYOUT_V1;
    }
}

// A bounded reader over the bytes of a hex text. The first fault stops
// every later read.
class DsTextReader {
public:
    explicit DsTextReader(const char* text) : m_stream(0)
    {
        m_stream.FromHex(text);
        m_size = m_stream.GetSize();
    }

    const char* Fault() const { return m_fault[0] != '\0' ? m_fault : nullptr; }

    bool Header(const int32_t (&versions)[3], const char* kindName, int32_t* version)
    {
        if (!Int32(version)) return false;
        for (int32_t accepted : versions)
            if (*version == accepted) return true;
        return Refuse("header %d is not a %s text", *version, kindName);
    }

    bool Int32(int32_t* out) { return Take(out, 4); }
    bool Int64(int64_t* out) { return Take(out, 8); }
    bool Double(double* out) { return Take(out, 8); }

    // A count of items of at least minBytes each: a count the bytes left
    // cannot hold is refused, not read as that many zeros.
    bool Count(int32_t* out, int64_t minBytes)
    {
        if (!Int32(out)) return false;
        if (*out < 0) return Refuse("count %d is negative", *out);
        if (int64_t(*out) * minBytes > Left()) return Refuse("count %d exceeds the data", *out);
        return true;
    }

    // Reads one value in the layout into out (released first).
    bool Value(RValue* out, int32_t layout) { return ValueAt(out, layout, 0); }

    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_fault[0] != '\0') return false;
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_fault, sizeof m_fault, format, args);
        va_end(args);
        return false;
    }

    int64_t MinValueBytes(int32_t layout) const { return layout == DS_LAYOUT_LEGACY ? kMinLegacyValueBytes : kMinValueBytes; }

    // The bytes not read yet.
    int64_t Left() { return m_size - m_stream.Seek(0, 1); }

private:
    // The bytes past the end of the text read as zeros.
    bool Take(void* out, int n)
    {
        if (m_fault[0] != '\0') return false;
        const int present = int(std::clamp<int64_t>(Left(), 0, n));
        std::memset(out, 0, size_t(n));
        m_stream.ReadBytes(out, present);
        return true;
    }

    // The count's bytes, or as many as the text still holds.
    bool String(RValue* out)
    {
        int32_t length;
        if (!Int32(&length)) return false;
        length = int32_t(std::clamp<int64_t>(length, 0, Left()));
        char* text = static_cast<char*>(MEM_ALLOC(size_t(length) + 1));
        m_stream.ReadBytes(text, length);
        Value_InitStringCopy(out, text); // up to its first zero byte
        MEM_FREE(text);
        return true;
    }

    // A new array of n values read in the layout.
    bool ArrayOf(RValue* out, int32_t n, int32_t layout, int32_t depth)
    {
        RefArray* array = Array_CreateEmpty();
        out->arr = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        if (n > 0) array->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(n)));
        array->length = n;
        array->capacity = n;
        GC_PushRoot(array->holder);
        bool ok = true;
        for (int32_t i = 0; i < n && ok; ++i) ok = ValueAt(&array->items[i], layout, depth + 1);
        GC_PopRoots(1);
        return ok;
    }

    // The older array form: rows, or one row behind a count of 1 (layout 3),
    // or always rows (layout 2).
    bool RowsArray(RValue* out, int32_t layout, int32_t depth, bool alwaysRows)
    {
        int32_t rows;
        if (!Count(&rows, 4)) return false;
        if (rows == 1 && !alwaysRows) {
            int32_t m;
            return Count(&m, MinValueBytes(layout)) && ArrayOf(out, m, layout, depth);
        }
        RefArray* array = Array_CreateEmpty();
        out->arr = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        if (rows > 0) array->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(rows)));
        array->length = rows;
        array->capacity = rows;
        GC_PushRoot(array->holder);
        bool ok = true;
        for (int32_t i = 0; i < rows && ok; ++i) {
            int32_t m;
            ok = Count(&m, MinValueBytes(layout)) && ArrayOf(&array->items[i], m, layout, depth + 1);
        }
        GC_PopRoots(1);
        return ok;
    }

    bool ValueAt(RValue* out, int32_t layout, int32_t depth)
    {
        Ds_ReleaseSlot(out);
        if (depth > kMaxArrayDepth) return Refuse("arrays nested deeper than %d", kMaxArrayDepth);
        int32_t kind;
        if (!Int32(&kind)) return false;
        if (layout == DS_LAYOUT_LEGACY) {
            // Kind and real are read but the value is the string.
            double real;
            return Double(&real) && String(out);
        }
        if (layout == DS_LAYOUT_V1) return OldestValue(out, kind, depth);
        switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
            out->kind = uint32_t(kind);
            return Double(&out->real);
        case VALUE_STRING: return String(out);
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            out->kind = uint32_t(kind);
            return Int64(&out->i64);
        case VALUE_UNDEFINED: return true;
        case VALUE_INT32:
            out->kind = VALUE_INT32;
            return Int32(&out->i32);
        case VALUE_ARRAY: {
            if (layout == DS_LAYOUT_V2) return RowsArray(out, layout, depth, false);
            int32_t n;
            return Count(&n, kMinValueBytes) && ArrayOf(out, n, layout, depth);
        }
        default:
            g_DebugConsole.Output("Attempting to ReadValue for unsupported type %d\n", kind);
            return true;
        }
    }

    // The first layout: reals, strings and row arrays; other kinds keep
    // their kind with a zero payload where that is a plain value, and
    // become undefined where a zero payload would be a null object.
    bool OldestValue(RValue* out, int32_t kind, int32_t depth)
    {
        switch (kind) {
        case VALUE_REAL: out->kind = VALUE_REAL; return Double(&out->real);
        case VALUE_STRING: return String(out);
        case VALUE_ARRAY: return RowsArray(out, DS_LAYOUT_V1, depth, true);
        case VALUE_PTR:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF: out->kind = uint32_t(kind); return true;
        default: return true;
        }
    }

    CStream m_stream;
    int64_t m_size = 0;
    char m_fault[96] = {};
};

// Reads n values in the layout and hands each to store.
template <typename StoreFn> bool ReadValues(DsTextReader& reader, int32_t n, int32_t layout, StoreFn store)
{
    RValue value;
    Value_InitUnset(&value);
    value.kind = VALUE_UNDEFINED;
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) {
        ok = reader.Value(&value, layout);
        if (ok) store(i, &value);
    }
    Value_Free(&value);
    return ok;
}

// The end of a read: the fault for the caller, or none.
// The fault outlives the reader: it is kept until the next refused text.
bool Finish(DsTextReader& reader, bool ok, const char** fault)
{
    static thread_local char s_fault[96];
    *fault = nullptr;
    if (!ok) {
        std::snprintf(s_fault, sizeof s_fault, "%s", reader.Fault() != nullptr ? reader.Fault() : "the record is incomplete");
        *fault = s_fault;
    }
    return ok;
}

} // namespace

void Value_WriteToStream(CStream* stream, const RValue* value) { WriteValueAt(stream, value, 0); }

// ---- list -------------------------------------------------------------------------------

char* CDS_List::WriteText() const
{
    CStream stream(0);
    stream.WriteInt32(kListVersion);
    stream.WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_items[i]);
    return StreamText(stream);
}

bool CDS_List::ReadText(const char* text, bool legacy, const char** fault)
{
    DsTextReader reader(text);
    int32_t version, n;
    if (!reader.Header({301, 302, 303}, "ds_list", &version)) return Finish(reader, false, fault);
    const int32_t layout = LayoutOf(version, legacy);
    if (!reader.Count(&n, reader.MinValueBytes(layout))) return Finish(reader, false, fault);
    CDS_List fresh;
    fresh.Grow(n);
    // Counted as it is stored, so a text refused part way releases what it
    // had read with the fresh list.
    const bool ok = ReadValues(reader, n, layout, [&fresh](int32_t i, const RValue* v) {
        fresh.Store(&fresh.m_items[i], v);
        fresh.m_count = i + 1;
    });
    if (ok) AdoptStorage(fresh);
    return Finish(reader, ok, fault);
}

// ---- map --------------------------------------------------------------------------------

char* CDS_Map::WriteText() const
{
    CStream stream(0);
    stream.WriteInt32(kMapVersion);
    stream.WriteInt32(Size());
    ForEach([&stream](CDS_MapEntry* entry) {
        Value_WriteToStream(&stream, &entry->key);
        Value_WriteToStream(&stream, &entry->value);
    });
    return StreamText(stream);
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsFieldEnd(char c) { return c == ':' || c == ',' || c == '\0'; }

// One field of the colon form; the cursor moves past its digits.
struct ColonField {
    const char* begin;
    size_t length;
};

ColonField TakeField(const char** cursor)
{
    const char* begin = *cursor;
    while (!IsFieldEnd(**cursor)) ++*cursor;
    return {begin, size_t(*cursor - begin)};
}

bool FieldIsHex(const ColonField& field)
{
    for (size_t i = 0; i < field.length; ++i)
        if (HexDigit(field.begin[i]) < 0) return false;
    return true;
}

// A real: the double's bytes from the most significant down, missing low
// digits 0.
RValue RealField(const ColonField& field)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < 16; ++i) bits = bits << 4 | uint64_t(i < field.length ? HexDigit(field.begin[i]) : 0);
    RValue value;
    std::memcpy(&value.real, &bits, sizeof bits);
    value.flags = 0;
    value.kind = VALUE_REAL;
    return value;
}

} // namespace

char* Ds_HexStringField(const char** cursor)
{
    const ColonField field = TakeField(cursor);
    char* text = static_cast<char*>(MEM_ALLOC(field.length / 2 + 1));
    for (size_t i = 0; i + 1 < field.length; i += 2) text[i / 2] = char(HexDigit(field.begin[i]) << 4 | HexDigit(field.begin[i + 1]));
    return text;
}

bool CDS_Map::ReadColonForm(const char* text, const char** fault)
{
    CDS_Map fresh;
    RValue parts[2];
    for (RValue& part : parts) {
        Value_InitUnset(&part);
        part.kind = VALUE_UNDEFINED;
    }
    auto refuse = [&](const char* why) {
        for (RValue& part : parts) Ds_ReleaseSlot(&part);
        *fault = why;
        return false;
    };
    const char* cursor = text;
    while (*cursor != '\0') {
        if (*cursor < '0' || *cursor > '9') return refuse("an entry flag is not a digit");
        const int32_t flag = *cursor++ - '0';
        for (int32_t part = 0; part < 2; ++part) {
            // A field missing at the end of its entry reads as empty.
            if (*cursor != ':' && !IsFieldEnd(*cursor)) return refuse("an entry flag is not one digit");
            if (*cursor == ':') ++cursor;
            const char* start = cursor;
            const ColonField field = TakeField(&cursor);
            if (!FieldIsHex(field)) return refuse("a field is not hexadecimal");
            if ((flag >> part & 1) != 0) {
                if (field.length % 2 != 0) return refuse("a string field has an odd digit");
                char* bytes = Ds_HexStringField(&start);
                Value_InitStringCopy(&parts[part], bytes);
                MEM_FREE(bytes);
            } else {
                if (field.length > 16) return refuse("a real field has more than 16 digits");
                parts[part] = RealField(field);
            }
        }
        // Every entry is appended, a repeated key included.
        fresh.AppendEntry(&parts[0], &parts[1]);
        for (RValue& part : parts) Ds_ReleaseSlot(&part);
        if (*cursor == ',') ++cursor;
        else if (*cursor != '\0') return refuse("an entry has an extra field");
    }
    AdoptStorage(fresh);
    *fault = nullptr;
    return true;
}

bool CDS_Map::ReadText(const char* text, const char** fault)
{
    // Unlike the other readers, a refused text leaves the map empty.
    Clear();
    if (text != nullptr && text[0] != '\0' && text[1] == ':') return ReadColonForm(text, fault);
    DsTextReader reader(text);
    int32_t version, n;
    if (!reader.Header({401, 402, 403}, "ds_map", &version)) return Finish(reader, false, fault);
    const int32_t layout = LayoutOf(version, false);
    if (!reader.Count(&n, 2 * reader.MinValueBytes(layout))) return Finish(reader, false, fault);
    CDS_Map fresh;
    bool whole = true;
    RValue k, v;
    Value_InitUnset(&k);
    Value_InitUnset(&v);
    k.kind = v.kind = VALUE_UNDEFINED;
    for (int32_t i = 0; i < n && whole; ++i) {
        whole = reader.Value(&k, layout) && reader.Value(&v, layout);
        if (whole) fresh.Add(&k, &v); // a repeated key keeps its first value
    }
    Value_Free(&k);
    Value_Free(&v);
    if (whole) AdoptStorage(fresh);
    return Finish(reader, whole, fault);
}

// ---- grid -------------------------------------------------------------------------------

char* CDS_Grid::WriteText() const
{
    CStream stream(0);
    stream.WriteInt32(kGridVersion);
    stream.WriteInt32(m_width);
    stream.WriteInt32(m_height);
    if (m_cells != nullptr)
        for (int32_t x = 0; x < m_width; ++x)
            for (int32_t y = 0; y < m_height; ++y) Value_WriteToStream(&stream, &m_cells[x + y * m_width]);
    return StreamText(stream);
}

bool CDS_Grid::ReadText(const char* text, bool legacy, const char** fault)
{
    DsTextReader reader(text);
    int32_t version, w, h;
    if (!reader.Header({601, 602, 603}, "ds_grid", &version) || !reader.Int32(&w) || !reader.Int32(&h)) return Finish(reader, false, fault);
    const int32_t layout = LayoutOf(version, legacy);
    // A negative size is a grid without cells; the size kept is never
    // negative, as no other grid's is.
    w = std::max(w, 0);
    h = std::max(h, 0);
    const int64_t cells = int64_t(w) * h;
    // The cap first: past it the byte count would overflow.
    if (cells > DS_GRID_MAX_CELLS || cells * reader.MinValueBytes(layout) > reader.Left())
        return Finish(reader, reader.Refuse("size (%d, %d) exceeds the data", w, h), fault);
    CDS_Grid fresh(w, h);
    const bool ok = ReadValues(reader, int32_t(cells), layout, [&fresh, h](int32_t i, const RValue* v) { fresh.StoreCell(i / h, i % h, v); });
    if (ok) AdoptStorage(fresh);
    return Finish(reader, ok, fault);
}

// ---- stack, queue, priority ---------------------------------------------------------------

char* CDS_Stack::WriteText() const
{
    CStream stream(0);
    stream.WriteInt32(kStackVersion);
    stream.WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_items[i]);
    return StreamText(stream);
}

bool CDS_Stack::ReadText(const char* text, bool legacy, const char** fault)
{
    DsTextReader reader(text);
    int32_t version, n;
    if (!reader.Header({101, 102, 103}, "ds_stack", &version)) return Finish(reader, false, fault);
    const int32_t layout = LayoutOf(version, legacy);
    if (!reader.Count(&n, reader.MinValueBytes(layout))) return Finish(reader, false, fault);
    CDS_Stack fresh;
    const bool ok = ReadValues(reader, n, layout, [&fresh](int32_t, const RValue* v) { fresh.Push(v); });
    if (ok) {
        Clear();
        std::swap(m_items, fresh.m_items);
        std::swap(m_count, fresh.m_count);
        std::swap(m_capacity, fresh.m_capacity);
        AdoptProxy(fresh);
    }
    return Finish(reader, ok, fault);
}

char* CDS_Queue::WriteText() const
{
    CStream stream(0);
    stream.WriteInt32(kQueueVersion);
    stream.WriteInt32(m_end);
    stream.WriteInt32(m_head);
    stream.WriteInt32(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) Value_WriteToStream(&stream, &m_items[i]);
    return StreamText(stream);
}

bool CDS_Queue::ReadText(const char* text, bool legacy, const char** fault)
{
    DsTextReader reader(text);
    int32_t version, end, head, slots;
    if (!reader.Header({201, 202, 203}, "ds_queue", &version) || !reader.Int32(&end) || !reader.Int32(&head)) return Finish(reader, false, fault);
    const int32_t layout = LayoutOf(version, legacy);
    if (!reader.Count(&slots, reader.MinValueBytes(layout))) return Finish(reader, false, fault);
    if (head < 0 || head > end || end > slots) return Finish(reader, reader.Refuse("head %d and end %d do not fit %d slots", head, end, slots), fault);
    CDS_Queue fresh;
    fresh.m_items = Ds_ResizeSlots(nullptr, slots);
    Ds_ZeroSlots(fresh.m_items, 0, slots);
    fresh.m_capacity = slots;
    const bool ok = ReadValues(reader, slots, layout, [&fresh](int32_t i, const RValue* v) { fresh.Store(&fresh.m_items[i], v); });
    if (ok) {
        Clear();
        std::swap(m_items, fresh.m_items);
        m_capacity = fresh.m_capacity;
        fresh.m_capacity = 0;
        m_end = end;
        m_head = head;
        AdoptProxy(fresh);
    }
    return Finish(reader, ok, fault);
}

char* CDS_Priority::WriteText() const
{
    CStream stream(0);
    stream.WriteInt32(kPriorityVersion);
    stream.WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_values[i]);
    return StreamText(stream);
}

bool CDS_Priority::ReadText(const char* text, bool legacy, const char** fault)
{
    DsTextReader reader(text);
    int32_t version, n;
    if (!reader.Header({501, 502, 503}, "ds_priority", &version)) return Finish(reader, false, fault);
    const int32_t layout = LayoutOf(version, legacy);
    if (!reader.Count(&n, 2 * reader.MinValueBytes(layout))) return Finish(reader, false, fault);
    CDS_Priority fresh;
    fresh.Reserve(n);
    bool ok = ReadValues(reader, n, layout, [&fresh](int32_t i, const RValue* v) { fresh.Store(&fresh.m_priorities[i], v); });
    ok = ok && ReadValues(reader, n, layout, [&fresh](int32_t i, const RValue* v) { fresh.Store(&fresh.m_values[i], v); });
    if (ok) {
        Clear();
        std::swap(m_values, fresh.m_values);
        std::swap(m_priorities, fresh.m_priorities);
        std::swap(m_capacity, fresh.m_capacity);
        m_count = n;
        AdoptProxy(fresh);
    }
    return Finish(reader, ok, fault);
}
