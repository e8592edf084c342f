/*
 * Keeps the vertex buffers that scripts build, a byte array per buffer, and draws them. A begin
 * call opens a buffer for a format, element writes append to it, and the end call records that
 * format as the content's, which submitting needs. Validating writers follow a vertex by a bit
 * mask and place elements by offset; fast writers count elements and append bytes as they come. A
 * submit copies vertices into room from the vertex builder, or draws from a device buffer once
 * freezing has moved the bytes there. Copies from binary or other vertex buffers set the content
 * directly, without begin and end.
 */
#include "buffer/Buffer_Vertex.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Shader_Main.h"

// A script's reference is an index into this table. A null slot is free and is taken again by the
// next create that reaches it, so an index kept after a delete may later name a different buffer.
VertexBuffer** g_VertexBuffers = nullptr;
int32_t g_VertexBufferCount = 0;

namespace {

// The limits of one request to the vertex builder in VertexBuffer_Submit. Whichever is reached
// first counts: at a stride of 36 both allow 16384 vertices, and above that the byte limit is the
// tighter one.
constexpr int32_t kMaxBatchVertices = 0x4000;
constexpr int32_t kMaxBatchBytes = 0x90000;

// Frees what the result held before overwriting it, so a handler may set a default first and call
// this again with the real value, as the freeze and count handlers do.
void ResultReal(RValue& result, double value)
{
    Value_Free(&result);
    result.flags = 0;
    Value_InitReal(&result, value);
}

// The kind is set last because the initialiser before it leaves the value unset rather than
// undefined.
void ResultUndefined(RValue& result)
{
    Value_Free(&result);
    Value_InitUnset(&result);
    result.kind = VALUE_UNDEFINED;
}

int32_t BufferIndex(const RValue* args, int32_t n) { return int32_t(Arg_GetRefIndex(args, n, REFTYPE_VERTEX_BUFFER, true)); }

// Null for a missing buffer and for a frozen one alike, so callers report both with one error.
// Freezing gives up the data pointer, which is why whatever writes elements must come through
// here.
VertexBuffer* LiveUnfrozen(int32_t index)
{
    VertexBuffer* vb = VertexBuffer_Get(index);
    return vb != nullptr && !vb->frozen ? vb : nullptr;
}

// Leaves the table slot alone: the caller must clear it or drop the whole table, or look-ups would
// return freed memory.
void FreeRecord(VertexBuffer* vb)
{
    MEM_FREE(vb->data);
    // Null for a buffer that was never frozen, and also after VertexBuffer_ReleaseDeviceBuffers,
    // which clears the pointer so that nothing is released twice. Release comes before the free
    // because it works on the object.
    if (vb->deviceBuffer != nullptr) {
        vb->deviceBuffer->Release();
        MEM_FREE(vb->deviceBuffer);
    }
    MEM_FREE(vb);
}

// Room for one more vertex at the start of a vertex: half again plus a stride.
// Inline, as every vertex asks and few grow.
inline __attribute__((always_inline)) void GrowForVertex(VertexBuffer* vb, uint32_t stride)
{
    // With capacity 100, length 96 and stride 12, 108 bytes are needed and the capacity becomes
    // 100 + 50 + 12 = 162. Because length stays within capacity, the added stride makes one growth
    // enough even for a tiny buffer.
    if (vb->capacity < vb->length + stride) vb->Reserve(vb->capacity + vb->capacity / 2 + stride);
}

// Moving length on is what commits the vertex: until then its bytes lie beyond the end of the
// content. The cleared mask makes the next write ask for room again.
void EndVertex(VertexBuffer* vb, uint32_t stride)
{
    vb->writtenMask = 0;
    ++vb->vertexCount;
    vb->length += stride;
}

// An element's bytes, a whole number of 4-byte words: copied word by word
// in place, where a copy of any length would be a library call per element.
void CopyWords(uint8_t* to, const void* from, int32_t size)
{
    // Copies through memcpy because neither side is known to be aligned for a word. A size that is
    // not a multiple of 4 would be rounded up and read past the value.
    const auto* bytes = static_cast<const uint8_t*>(from);
    for (int32_t i = 0; i < size; i += 4) std::memcpy(to + i, bytes + i, 4);
}

bool Matches(const VertexFormatElement& e, int32_t usage, int32_t type, bool byType)
{
    // By type, usage plays no part, so vertex_float2 can fill a position or a texture coordinate,
    // whichever unwritten float2 comes first.
    return e.type == type && (byType || e.usage == usage);
}

// The element a validating write fills when the vertex has been written in
// the format's order so far and the element after them is the one asked
// for; -1 otherwise. Element i's bit is 1 << i, so such a vertex has its low
// bits set, and that element is then the first unwritten match with none
// before it missing: the full search and its order warning would find the
// same with nothing to say.
int32_t NextInOrder(const VertexFormat* format, uint32_t mask, int32_t usage, int32_t type, bool byType)
{
    // Mask 0011 gives next = 2, and 0011 & 0100 is 0, so element 2 is tried. Mask 0101 has a gap:
    // 0101 & 0110 is not 0, and the full search decides. The count test comes before the element
    // is read.
    const int32_t next = std::countr_one(mask);
    if ((mask & (mask + 1)) == 0 && next < format->count && Matches(format->elements[next], usage, type, byType)) return next;
    return -1;
}

// The element a validating write fills, or -1 with the error raised.
int32_t FindElement(const char* name, const VertexFormat* format, uint32_t mask, int32_t usage, int32_t type, bool byType)
{
    // Takes the first match that is not yet written, so with two texture coordinates in a format
    // the second vertex_texcoord of a vertex fills the second one. A match passed over because it
    // was written is remembered, to tell "already written" from "not in the format".
    int32_t found = -1;
    bool skipped = false;
    for (int32_t i = 0; i < format->count && found < 0; ++i) {
        const VertexFormatElement& e = format->elements[i];
        if (!Matches(e, usage, type, byType)) continue;
        if (mask & e.bit)
            skipped = true;
        else
            found = i;
    }
    if (found < 0) {
        RaiseScriptError(skipped ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                                 : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return -1;
    }
    // Writers that name a usage warn once for each earlier element still missing, and the write
    // still goes ahead. With position, colour, texcoord and just the position written,
    // vertex_texcoord finds element 2 and warns once, for the colour. Writers by type stay silent.
    if (!byType) {
        for (int32_t i = 0; i < found; ++i) {
            if (!(mask & format->elements[i].bit))
                g_OutputConsole.Output("warning - %s - vertex buffer is being filled out of order, should be filled in same order as format declaration\n",
                                       name);
        }
    }
    return found;
}

// The validating write of one element; byType looks by type alone. Inlined
// into each writer, where all but the buffer are constants.
inline __attribute__((always_inline)) void WriteChecked(const char* name, const RValue* args, int32_t usage, int32_t type, bool byType,
                                                        const void* value, int32_t size)
{
    // The checks run from buffer to open build to format, as each one needs the result of the one
    // before. A failure leaves mask and content as they were.
    VertexBuffer* vb = LiveUnfrozen(BufferIndex(args, 0));
    if (vb == nullptr) return RaiseScriptError("VERTEX BUILDER: Illegal vertex buffer specified.");
    if (vb->buildingFormatId == -1) return RaiseScriptError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    const VertexFormat* format = VertexFormat_Get(vb->buildingFormatId);
    if (format == nullptr) return RaiseScriptError("VERTEX BUILDER: vertex format invalid\n\n");
    // Asked for at the first element alone: the room covers the full stride, and the vertex's
    // other elements lie inside it.
    if (vb->writtenMask == 0) GrowForVertex(vb, uint32_t(format->stride));
    int32_t found = NextInOrder(format, vb->writtenMask, usage, type, byType);
    if (found < 0) found = FindElement(name, format, vb->writtenMask, usage, type, byType);
    if (found < 0) return;
    const VertexFormatElement& element = format->elements[found];
    vb->writtenMask |= element.bit;
    // length stays at the start of the vertex until the vertex is complete, so adding the
    // element's offset puts the value in its declared place even when elements arrive out of
    // order.
    CopyWords(vb->data + vb->length + uint32_t(element.offset), value, size);
    // The vertex ends by itself when the last missing bit is set; no call from the script marks
    // it. With two elements the mask goes 01, then 11, then back to 0.
    if (vb->writtenMask == format->allMask) EndVertex(vb, uint32_t(format->stride));
}

// The fast write: values land in the order written.
void WriteFast(int32_t index, const void* value, int32_t size)
{
    // A missing, frozen or unopened buffer is passed over without an error.
    VertexBuffer* vb = LiveUnfrozen(index);
    if (vb == nullptr || vb->buildingFormatId == -1) return;
    // A value larger than the format's stride (a float4 into a one-float
    // format) still needs room for all its bytes.
    GrowForVertex(vb, uint32_t(std::max(vb->buildingStride, size)));
    CopyWords(vb->data + vb->length, value, size);
    // Unlike the validating write, length moves with each element. For a 12-byte position and a
    // 4-byte colour it goes up by 12, then by 4, and the second write brings the counter to 2,
    // which counts the vertex and resets it. Neither type nor size is compared with the format, so
    // the caller has to keep to its order.
    vb->length += uint32_t(size);
    if (++vb->elementCounter >= vb->elementsPerVertex) {
        ++vb->vertexCount;
        vb->elementCounter = 0;
    }
}

uint32_t PackColour(int32_t colour, double alpha)
{
    const int32_t a = std::clamp(int32_t(alpha * 255.0), 0, 255);
    return (uint32_t(colour) & 0xFFFFFFu) | (uint32_t(a) << 24);
}

// The value of one element write, read from the arguments after the buffer.
// The readers are inlined into each writer, so that its size is a constant
// there and the copy into the buffer a few moves.
struct ElementValue {
    // Sixteen bytes hold the largest element, four floats. Readers must set size to a multiple of
    // 4 for CopyWords.
    uint8_t bytes[16];
    int32_t size;
};

// Argument 0 is the buffer, hence the i + 1. A count above 4 would overrun the value's bytes.
ElementValue Floats(const RValue* args, int32_t count)
{
    ElementValue v{};
#pragma GCC unroll 4
    for (int32_t i = 0; i < count; ++i) {
        const float f = Arg_GetFloat(args, i + 1);
        std::memcpy(v.bytes + 4 * i, &f, 4);
    }
    v.size = 4 * count;
    return v;
}

// Stores the word as it is. vertex_argb relies on this to keep the alpha in its argument, where
// vertex_colour builds the alpha from a separate one.
inline __attribute__((always_inline)) ElementValue Word(uint32_t word)
{
    ElementValue v{};
    std::memcpy(v.bytes, &word, 4);
    v.size = 4;
    return v;
}

inline __attribute__((always_inline)) ElementValue ColourValue(const RValue* args)
{
    return Word(PackColour(Arg_GetInt32(args, 1), Arg_GetReal(args, 2)));
}

inline __attribute__((always_inline)) ElementValue Ubyte4Value(const RValue* args)
{
    ElementValue v{};
    // Each number keeps its low 8 bits and is not clamped: 256 is stored as 0 and -1 as 255.
    for (int32_t i = 0; i < 4; ++i) v.bytes[i] = uint8_t(Arg_GetInt32(args, i + 1));
    v.size = 4;
    return v;
}

// What both forms of a writer share. The argument count includes the buffer. The fast form uses
// the count and the reader but not usage or type.
struct WriterRow {
    const char* name;
    int32_t argc;
    int32_t usage; // 0: by type
    int32_t type;
    ElementValue (*read)(const RValue* args);
};

// The row's position is its identity: the handler templates and the two registration loops all
// index by it. A new row also needs its number added to the index list of Writers, or the loops
// would run past the handler arrays.
constexpr WriterRow kWriters[] = {
    {"vertex_position", 3, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, [](const RValue* a) { return Floats(a, 2); }},
    {"vertex_position_3d", 4, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3, [](const RValue* a) { return Floats(a, 3); }},
    {"vertex_colour", 3, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, ColourValue},
    {"vertex_color", 3, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, ColourValue},
    {"vertex_argb", 2, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, [](const RValue* a) { return Word(Arg_GetUInt32(a, 1)); }},
    {"vertex_texcoord", 3, VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, [](const RValue* a) { return Floats(a, 2); }},
    {"vertex_normal", 4, VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, [](const RValue* a) { return Floats(a, 3); }},
    {"vertex_float1", 2, 0, VERTEX_TYPE_FLOAT1, [](const RValue* a) { return Floats(a, 1); }},
    {"vertex_float2", 3, 0, VERTEX_TYPE_FLOAT2, [](const RValue* a) { return Floats(a, 2); }},
    {"vertex_float3", 4, 0, VERTEX_TYPE_FLOAT3, [](const RValue* a) { return Floats(a, 3); }},
    {"vertex_float4", 5, 0, VERTEX_TYPE_FLOAT4, [](const RValue* a) { return Floats(a, 4); }},
    {"vertex_ubyte4", 5, 0, VERTEX_TYPE_UBYTE4, Ubyte4Value},
};
constexpr int32_t kWriterCount = int32_t(sizeof(kWriters) / sizeof(kWriters[0]));

// One instantiation per row, since a built-in handler is not told under which name it was called.
// The row number, a template argument, makes name, count and reader constants. Arguments are read
// before the buffer is looked at.
template <int32_t Row>
void F_WriteValidating(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, 0);
    const WriterRow& row = kWriters[Row];
    // A short call must not read arguments that are not there.
    if (argc != row.argc) return RaiseScriptError("VERTEX BUILDER: Illegal argument count");
    const ElementValue v = row.read(args);
    WriteChecked(row.name, args, row.usage, row.type, row.usage == 0, v.bytes, v.size);
}

// The same read without the checks: a wrong argument count or an unusable buffer leaves the result
// 0 and writes nothing.
template <int32_t Row>
void F_WriteFast(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, 0);
    if (argc != kWriters[Row].argc) return;
    const ElementValue v = kWriters[Row].read(args);
    WriteFast(BufferIndex(args, 0), v.bytes, v.size);
}

// Expands the row numbers into two arrays whose entry i serves row i of kWriters. The index list
// must therefore stay in order and without gaps.
template <int32_t... Rows>
struct WriterHandlers {
    static constexpr BuiltinHandler validating[] = {&F_WriteValidating<Rows>...};
    static constexpr BuiltinHandler fast[] = {&F_WriteFast<Rows>...};
};
using Writers = WriterHandlers<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>;

void F_VertexCreateBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (argc != 0) return RaiseScriptError("vertex_create_buffer: Illegal argument count");
    Value_AssignRef(&result, REFTYPE_VERTEX_BUFFER, VertexBuffer_Create(32768));
}

void F_VertexCreateBufferExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Read as 64 bits and raised to at least 256 before it is narrowed, so a negative request
    // becomes 256 bytes and not a huge unsigned size.
    const int64_t size = Arg_GetInt64(args, 0);
    Value_AssignRef(&result, REFTYPE_VERTEX_BUFFER, VertexBuffer_Create(uint32_t(std::max<int64_t>(size, 256))));
}

void F_VertexDeleteBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The result is -1 on success too; it does not tell the script whether anything was deleted.
    ResultReal(result, -1);
    if (argc != 1) return RaiseScriptError("vertex_delete_buffer: Illegal argument count");
    const int32_t index = BufferIndex(args, 0);
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (vb == nullptr) return RaiseScriptError("vertex_delete_buffer: Invalid vertex buffer specified");
    FreeRecord(vb);
    // Clears the slot once the record is gone, so that look-ups find nothing and
    // VertexBuffer_Create can use it again.
    g_VertexBuffers[index] = nullptr;
}

void F_VertexBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    F_VertexBegin_Direct(BufferIndex(args, 0), int32_t(Arg_GetRefIndex(args, 1, REFTYPE_VERTEX_FORMAT, true)));
}

void F_VertexEnd(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { F_VertexEnd_Direct(BufferIndex(args, 0)); }

// The checks vertex_submit and vertex_submit_ext share; false when refused.
bool SubmitChecks(const char* name, int32_t argc, int32_t wantArgc, const RValue* args, int32_t* index, int32_t* kind)
{
    // The comma makes the raise, which returns nothing, and the false result one return statement.
    if (argc != wantArgc) return RaiseScriptError("%s: Illegal argument count", name), false;
    *index = BufferIndex(args, 0);
    const VertexBuffer* vb = VertexBuffer_Get(*index);
    if (vb == nullptr) return RaiseScriptError("%s: Illegal vertex buffer specified.", name), false;
    // The content format is -1 until vertex_end, or a copy from another buffer, sets it.
    if (vb->contentFormatId == -1) return RaiseScriptError("%s: Must finish with vertex_end() before submitting.", name), false;
    *kind = Arg_GetInt32(args, 1);
    // Kind 6 is taken for unfrozen buffers but not for frozen ones, matching VertexBuffer_Submit,
    // which draws nothing for a frozen buffer of kind 6.
    if (*kind < 1 || *kind > (vb->frozen ? 5 : 6)) return RaiseScriptError("%s: Primitive type error.", name), false;
    return true;
}

void F_VertexSubmit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, -1);
    int32_t index, kind;
    if (!SubmitChecks("vertex_submit", argc, 3, args, &index, &kind)) return;
    // First vertex 0 and count -1 ask for all whole vertices.
    VertexBuffer_Submit(index, kind, Arg_GetPointerOrNumber(args, 2), 0, -1);
}

void F_VertexSubmitExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, -1);
    int32_t index, kind;
    if (!SubmitChecks("vertex_submit_ext", argc, 5, args, &index, &kind)) return;
    // The count is passed on as given: VertexBuffer_Submit cuts it to what the buffer holds and
    // takes -1 as "the rest".
    const int32_t offset = Arg_GetInt32(args, 3);
    if (offset < 0) return RaiseScriptError("vertex_submit_ext: offset cannot be a negative number!");
    VertexBuffer_Submit(index, kind, Arg_GetPointerOrNumber(args, 2), offset, Arg_GetInt32(args, 4));
}

void F_VertexSubmitFast(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, -1);
    // The primitive kind goes through unchecked, and the tests inside VertexBuffer_Submit are the
    // ones that remain in this mode.
    if (argc == 3) VertexBuffer_Submit(BufferIndex(args, 0), Arg_GetInt32(args, 1), Arg_GetPointerOrNumber(args, 2), 0, -1);
}

void F_VertexSubmitExtFast(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, -1);
    if (argc == 5)
        VertexBuffer_Submit(BufferIndex(args, 0), Arg_GetInt32(args, 1), Arg_GetPointerOrNumber(args, 2), Arg_GetInt32(args, 3),
                            Arg_GetInt32(args, 4));
}

void F_VertexFreeze(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, -1);
    if (argc != 1) return RaiseScriptError("vertex_freeze: Illegal argument count");
    VertexBuffer* vb = LiveUnfrozen(BufferIndex(args, 0));
    if (vb == nullptr) return RaiseScriptError("vertex_freeze: Illegal vertex buffer specified.");
    // An open build is refused because the upload goes by the content format, which is set when
    // the build ends.
    if (vb->buildingFormatId != -1) return RaiseScriptError("vertex_freeze: must end the vertex builder first");
    ResultReal(result, vb->Freeze());
}

// Makes the same decisions as the validating form, but a refusal shows just as the -1 result.
void F_VertexFreezeFast(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, -1);
    VertexBuffer* vb = argc == 1 ? LiveUnfrozen(BufferIndex(args, 0)) : nullptr;
    if (vb != nullptr && vb->buildingFormatId == -1) ResultReal(result, vb->Freeze());
}

void F_VertexGetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultReal(result, 0);
    if (argc != 1) return RaiseScriptError("vertex_get_number: Illegal argument count");
    const VertexBuffer* vb = VertexBuffer_Get(BufferIndex(args, 0));
    if (vb == nullptr) return RaiseScriptError("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts completed vertices, also while the buffer is still being built; a partly written
    // vertex is not included.
    ResultReal(result, vb->vertexCount);
}

void F_VertexGetBufferSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const VertexBuffer* vb = VertexBuffer_Get(BufferIndex(args, 0));
    if (vb == nullptr) {
        ResultReal(result, -1);
        return RaiseScriptError("Vertex Buffer index is out of range");
    }
    // This is the allocated size in bytes, not the part in use. Freezing leaves it unchanged
    // although the bytes are gone.
    ResultReal(result, vb->capacity);
}

void F_VertexBufferExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool exists = VertexBuffer_Get(BufferIndex(args, 0)) != nullptr;
    Value_Free(&result);
    result.flags = 0;
    Value_InitBool(&result, exists);
}

// A copy whose end lies beyond this would pass the 32-bit lengths and
// vertex counts of a vertex buffer (and wrap the end it grows to).
constexpr int64_t kLargestVertexBytes = INT32_MAX;

// vertex_create_buffer_from_buffer(_ext): the ext form copies count vertices
// from the source offset.
void CreateFromBuffer(RValue& result, const char* name, int32_t argc, int32_t wantArgc, const RValue* args, bool ext)
{
    // Set first, so that every refusal below hands the script a reference to no buffer.
    Value_AssignRef(&result, REFTYPE_VERTEX_BUFFER, -1);
    if (argc != wantArgc) return RaiseScriptError("%s: Illegal argument count", name);
    IBuffer* source = Buffer_Get(Arg_GetInt32(args, 0));
    if (source == nullptr) return RaiseScriptError("%s: specified buffer doesn't exists", name);
    const VertexFormat* format = VertexFormat_Get(int32_t(Arg_GetRefIndex(args, 1, REFTYPE_VERTEX_FORMAT, true)));
    if (format == nullptr) return RaiseScriptError("%s: specified vertex format doesn't exist", name);
    // At least 1, which keeps the division below defined for a format without any size.
    const uint32_t stride = uint32_t(std::max(format->stride, 1));
    const int64_t offset = ext ? Arg_GetInt64(args, 2) : 0;
    // Without a range, the whole used part is copied but just the full vertices are counted: 100
    // bytes at stride 24 give 4 vertices, and the last 4 bytes stay as a tail.
    const int64_t count = ext ? Arg_GetInt64(args, 3) : int64_t(source->m_UsedSize / stride);
    const int64_t bytes = ext ? int64_t(stride) * count : int64_t(source->m_UsedSize);
    // A range past the end of a buffer that does not wrap would read
    // beyond its memory.
    const bool wraps = source->m_Type == 2;
    // The limit here is the source's whole size, not its used size. For the plain form no test is
    // needed, as it starts at 0 and copies the used part.
    if (ext && (offset < 0 || count < 0 || (!wraps && offset + bytes > int64_t(source->m_Size))))
        return RaiseScriptError("%s: specified range is outside the buffer", name);
    // A wrapping buffer can be read round and round, past any length.
    if (bytes > kLargestVertexBytes) return RaiseScriptError("%s: specified range is too large", name);
    const int32_t index = VertexBuffer_Create(uint32_t(ext ? std::max<int64_t>(bytes, 1) : std::max<int64_t>(bytes, 256)));
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (vb == nullptr) return RaiseScriptError("%s: could not create vertex buffer", name);
    // Sets the capacity to the exact byte count, which may be less than the 256 asked for at
    // creation. vertex_get_buffer_size then reports that count.
    vb->Reserve(uint32_t(bytes));
    // Goes byte by byte because a wrapping source can pass its end at any point. With size 100,
    // offset 90 and 20 bytes, it reads 90 to 99 and then 0 to 9.
    for (int64_t i = 0; i < bytes; ++i) {
        int64_t at = offset + i;
        if (wraps && source->m_Size > 0) at %= int64_t(source->m_Size);
        vb->data[i] = source->m_pAlignedData[at];
    }
    // Setting the content format here stands in for vertex_begin and vertex_end, so the buffer can
    // be submitted or frozen at once.
    vb->contentFormatId = format->id;
    vb->length = uint32_t(bytes);
    vb->vertexCount = int32_t(count);
    Value_AssignRef(&result, REFTYPE_VERTEX_BUFFER, index);
}

void F_VertexCreateBufferFromBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CreateFromBuffer(result, "vertex_create_buffer_from_buffer", argc, 2, args, false);
}

void F_VertexCreateBufferFromBufferExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CreateFromBuffer(result, "vertex_create_buffer_from_buffer_ext", argc, 4, args, true);
}

// Subtracts instead of adding, since a script's offset near the 64-bit maximum would overflow in
// at + bytes. bytes must not be negative; both callers return earlier when it is zero or less.
bool EndsBeyondLargest(int64_t at, int64_t bytes) { return at > kLargestVertexBytes - bytes; }

// The content's new end after a copy into a vertex buffer.
void CopyInto(VertexBuffer* vb, uint32_t at, const uint8_t* from, uint32_t bytes, uint32_t stride)
{
    // Cannot wrap, because the callers have already refused an end beyond kLargestVertexBytes.
    const uint32_t end = at + bytes;
    if (vb->capacity < end) vb->Reserve(end);
    std::memcpy(vb->data + at, from, bytes);
    // Overwriting part of the content must not shorten it, hence the maximum here and for the
    // count. With 10 vertices present, a copy that ends at vertex 4 leaves 10.
    vb->length = std::max(vb->length, end);
    vb->vertexCount = std::max(vb->vertexCount, int32_t(end / stride));
    // Drops any build still open, since its position and mask no longer fit the changed content.
    // Writers then need a new vertex_begin.
    vb->buildingFormatId = -1;
    vb->buildingStride = 0;
    vb->elementCounter = 0;
    vb->writtenMask = 0;
}

// Whether a byte position, within its vertex, starts (or ends) an element
// on a 4-byte boundary.
bool OnElementBoundary(const VertexFormat* format, uint32_t position)
{
    // With a float3, a colour and a float2 the stride is 24. Position 40 lies 16 into its vertex,
    // the end of the colour, and passes; position 42 lies 18 in and fails the 4-byte test.
    const uint32_t within = position % uint32_t(format->stride);
    if (within % 4 != 0) return false;
    for (int32_t i = 0; i < format->count; ++i) {
        const uint32_t start = uint32_t(format->elements[i].offset);
        if (within >= start && within <= start + uint32_t(VertexFormat_TypeSize(format->elements[i].type))) return true;
    }
    return within == 0;
}

void F_VertexUpdateBufferFromBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultUndefined(result);
    const char* p = "vertex_update_buffer_from_buffer: ";
    if (argc < 3 || argc > 5) return RaiseScriptError("%sIllegal argument count", p);
    VertexBuffer* vb = VertexBuffer_Get(BufferIndex(args, 0));
    if (vb == nullptr) return RaiseScriptError("%sVertex Buffer index is out of range", p);
    const int64_t destination = Arg_GetInt64(args, 1);
    if (destination < 0) return RaiseScriptError("%sdestination offset must be a positive number", p);
    IBuffer* source = Buffer_Get(Arg_GetInt32(args, 2));
    if (source == nullptr) return RaiseScriptError("%sspecified buffer doesn't exists", p);
    const int64_t sourceOffset = argc > 3 ? Arg_GetInt64(args, 3) : 0;
    if (sourceOffset < 0) return RaiseScriptError("%ssource offset must be a positive number", p);
    if (vb->frozen) return RaiseScriptError("%scannot update a frozen vertex buffer", p);
    // The buffer must already have a content format, as raw bytes bring none along.
    // vertex_update_buffer_from_vertex differs here and can take over its source's format.
    const VertexFormat* format = VertexFormat_Get(vb->contentFormatId);
    if (format == nullptr) return RaiseScriptError("%sunknown vertex buffer format", p);
    const int64_t size = argc > 4 ? Arg_GetInt64(args, 4) : -1;
    const int64_t used = int64_t(source->m_UsedSize);
    // A missing or negative size means all used bytes, cut to what follows the source offset. With
    // 100 used, offset 40 and size 80 this gives min(80, 60) = 60. An offset at or past the used
    // end gives nothing to copy and returns without an error.
    const int64_t bytes = std::min(size >= 0 ? size : used, used - sourceOffset);
    if (bytes <= 0) return;
    // Comes before the alignment tests because those narrow the offsets to 32 bits, which is sound
    // once the range is known to fit.
    if (EndsBeyondLargest(destination, bytes)) return RaiseScriptError("%sdestination range is too large", p);
    if (!OnElementBoundary(format, uint32_t(destination))) return RaiseScriptError("%sdestination offset must be aligned to a vertex element", p);
    if (!OnElementBoundary(format, uint32_t(destination + bytes))) return RaiseScriptError("%sdestination size must be aligned to a vertex element", p);
    CopyInto(vb, uint32_t(destination), source->m_pAlignedData + sourceOffset, uint32_t(bytes), uint32_t(format->stride));
}

void F_VertexUpdateBufferFromVertex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ResultUndefined(result);
    const char* p = "vertex_update_buffer_from_vertex: ";
    if (argc < 3 || argc > 5) return RaiseScriptError("%sIllegal argument count", p);
    VertexBuffer* destination = VertexBuffer_Get(BufferIndex(args, 0));
    if (destination == nullptr) return RaiseScriptError("%sdestination vertex buffer index is out of range", p);
    const int64_t destinationVertex = Arg_GetInt64(args, 1);
    if (destinationVertex < 0) return RaiseScriptError("vertex_update_buffer_from_buffer: destination vertex must be a positive number");
    VertexBuffer* source = VertexBuffer_Get(BufferIndex(args, 2));
    if (source == nullptr) return RaiseScriptError("%ssource vertex buffer index is out of range", p);
    // CopyInto may reallocate the destination, which would leave a source pointer into the same
    // buffer dangling, and its memcpy does not allow overlapping ranges.
    if (source == destination) return RaiseScriptError("%ssource and destination cannot be the same vertex buffer", p);
    if (destination->frozen) return RaiseScriptError("%sdestination vertex buffer cannot be frozen", p);
    if (source->frozen) return RaiseScriptError("%ssource vertex buffer cannot be frozen", p);
    const VertexFormat* format = VertexFormat_Get(source->contentFormatId);
    if (format == nullptr) return RaiseScriptError("%sunknown source vertex buffer format", p);
    // A destination without a format yet takes the source's; otherwise the two are compared by
    // content, so two separately made but equal formats are accepted.
    if (const VertexFormat* own = VertexFormat_Get(destination->contentFormatId)) {
        if (!own->Equals(*format)) return RaiseScriptError("%ssource and destination vertex buffers must use the same vertex format", p);
    } else {
        destination->contentFormatId = format->id;
    }
    const int64_t sourceVertex = argc > 3 ? Arg_GetInt64(args, 3) : 0;
    if (sourceVertex < 0) return RaiseScriptError("vertex_update_buffer_from_buffer: source vertex must be a positive number");
    const int64_t stride = format->stride;
    // Whole vertices and not the plain count, so that the copy stays within the bytes the source
    // really holds.
    const int64_t written = VertexBuffer_WholeVertices(source);
    const int64_t count = argc > 4 ? Arg_GetInt64(args, 4) : written;
    // Counted in vertices before the bytes: a script's huge vertex numbers
    // would overflow as bytes.
    const int64_t vertices = std::min(count, written - sourceVertex);
    if (vertices <= 0) return;
    const int64_t bytes = vertices * stride;
    // Vertices are positive here, so this catches a stride of zero before it is used as a divisor
    // in CopyInto.
    if (bytes <= 0) return;
    // The division bounds the vertex number first; the multiplication after it can then no longer
    // overflow.
    if (destinationVertex > kLargestVertexBytes / std::max<int64_t>(stride, 1) || EndsBeyondLargest(destinationVertex * stride, bytes))
        return RaiseScriptError("%sdestination range is too large", p);
    CopyInto(destination, uint32_t(destinationVertex * stride), source->data + sourceVertex * stride, uint32_t(bytes), uint32_t(stride));
}

// The rows with -1 take 3 to 5 arguments and check that themselves. Several other handlers, such
// as vertex_begin's, do not look at their count and rely on the one registered here.
const struct {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
} kBuiltins[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_submit_ext", F_VertexSubmitExt, 5},
    {"vertex_freeze", F_VertexFreeze, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
    {"vertex_update_buffer_from_buffer", F_VertexUpdateBufferFromBuffer, -1},
    {"vertex_update_buffer_from_vertex", F_VertexUpdateBufferFromVertex, -1},
    {"vertex_buffer_exists", F_VertexBufferExists, 1},
};

} // namespace

// Sets the exact capacity, downward as well as upward. At least one byte is requested, so a
// capacity of 0 still has an allocation behind it. The memory may move: pointers into data must be
// fetched again afterwards.
void VertexBuffer::Reserve(uint32_t newCapacity)
{
    if (newCapacity == capacity) return;
    data = static_cast<uint8_t*>(MEM_REALLOC(data, newCapacity > 0 ? newCapacity : 1));
    capacity = newCapacity;
}

// Moves the content to a device buffer for good: nothing here clears frozen again. The caller must
// have ended the build and checked that the buffer is not frozen yet, or the earlier device buffer
// would be lost.
int32_t VertexBuffer::Freeze()
{
    deviceBuffer = static_cast<DynamicVertexBuffer*>(MEM_ALLOC(sizeof(DynamicVertexBuffer)));
    deviceBuffer->Create(uint32_t(contentFormatId), vertexCount, 0);
    deviceBuffer->Upload(data, int32_t(length));
    frozen = true;
    // Freed after the upload has read it. Length, count and content format stay, as submitting and
    // vertex_get_number still use them.
    MEM_FREE(data);
    data = nullptr;
    return 0;
}

// Takes the lowest free slot, and doubles the table when there is none: 32 slots at first, then
// 64. A size of 0 is accepted and gets one byte of memory behind a capacity of 0.
int32_t VertexBuffer_Create(uint32_t size)
{
    if (g_VertexBuffers == nullptr && g_VertexBufferCount != 0) RaiseScriptError("g_VertexBufferCount set without g_VertexBuffers\n");
    int32_t index = 0;
    while (index < g_VertexBufferCount && g_VertexBuffers[index] != nullptr) ++index;
    if (index == g_VertexBufferCount) {
        const int32_t count = g_VertexBufferCount == 0 ? 32 : g_VertexBufferCount * 2;
        g_VertexBuffers = static_cast<VertexBuffer**>(MEM_REALLOC(g_VertexBuffers, sizeof(VertexBuffer*) * size_t(count)));
        g_VertexBufferCount = count;
    }
    // Just the data, capacity and format fields are assigned here. The others, such as frozen and
    // deviceBuffer, are read before anything else sets them, so the allocation has to start out as
    // zeros.
    auto* vb = static_cast<VertexBuffer*>(MEM_ALLOC(sizeof(VertexBuffer)));
    vb->data = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
    vb->capacity = size;
    vb->buildingFormatId = vb->contentFormatId = -1;
    g_VertexBuffers[index] = vb;
    return index;
}

// With slots 0 and 5 live in a table of 32 it returns 2 and reports 5 and 32. The highest index is
// -1 when none is live.
int32_t VertexBuffer_GetCounts(int32_t* highestLive, int32_t* tableSize)
{
    int32_t live = 0;
    *highestLive = -1;
    for (int32_t i = 0; i < g_VertexBufferCount; ++i) {
        if (g_VertexBuffers[i] == nullptr) continue;
        ++live;
        *highestLive = i;
    }
    *tableSize = g_VertexBufferCount;
    return live;
}

// Gives up the device side and keeps the records. Such a buffer remains frozen with its bytes
// already gone, so it still exists for scripts, but VertexBuffer_Submit finds no device buffer and
// draws nothing.
void VertexBuffer_ReleaseDeviceBuffers()
{
    for (int32_t i = 0; i < g_VertexBufferCount; ++i) {
        VertexBuffer* vb = g_VertexBuffers[i];
        if (vb == nullptr || vb->deviceBuffer == nullptr) continue;
        vb->deviceBuffer->Release();
        MEM_FREE(vb->deviceBuffer);
        vb->deviceBuffer = nullptr;
    }
}

void VertexBuffer_FreeAll()
{
    for (int32_t i = 0; i < g_VertexBufferCount; ++i) {
        if (g_VertexBuffers[i] != nullptr) FreeRecord(g_VertexBuffers[i]);
    }
    MEM_FREE(g_VertexBuffers);
    // Pointer and count are reset together: VertexBuffer_Create raises an error for a count
    // without a table, and starts again at 32 slots when both are clear.
    g_VertexBuffers = nullptr;
    g_VertexBufferCount = 0;
}

int32_t VertexBuffer_WholeVertices(const VertexBuffer* vb)
{
    const VertexFormat* format = VertexFormat_Get(vb->contentFormatId);
    if (format == nullptr || format->stride <= 0) return vb->vertexCount;
    // Count and length can disagree, as the fast writers count elements whatever their size. Two
    // 4-byte writes into a format of two elements with stride 16 count one vertex but hold 8
    // bytes, so this gives 0. Drawing and copying use this number to stay inside the content.
    return std::min(vb->vertexCount, int32_t(vb->length / uint32_t(format->stride)));
}

// Draws count vertices from first on, cut to the whole vertices present. An index outside the
// table raises an error, while an empty slot inside it draws nothing.
void VertexBuffer_Submit(int32_t index, int32_t kind, int64_t texture, int32_t first, int32_t count)
{
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (index < 0 || index >= g_VertexBufferCount) return RaiseScriptError("Vertex Submit being passed an invalid buffer index");
    // The release-mode and compiled callers pass the first vertex unchecked:
    // vertices before the buffer's start are not its own to draw.
    if (vb == nullptr || first < 0) return;
    const int32_t whole = VertexBuffer_WholeVertices(vb);
    int32_t vertices = count == -1 ? whole : count;
    // With 30 whole vertices, first 10 and count -1, vertices starts at 30; 40 is more than 30, so
    // it becomes 20. The sum is taken in 64 bits because a script may pass a count near the 32-bit
    // limit.
    if (int64_t(first) + vertices > whole) vertices = whole - first;
    if (vertices <= 0) return;
    GRTexture* grTexture = nullptr;
    if (!GR_Texture_FromValue(texture, &grTexture)) return RaiseScriptError("vertex_submit: trying to use a texture that does not exist");
    // A page with neither its own texture nor a fallback draws nothing.
    if (grTexture == nullptr && texture != -1) return;
    const VertexFormat* format = VertexFormat_Get(vb->contentFormatId);
    if (vb->frozen) {
        // A frozen buffer has no bytes left to copy, so without its device buffer there is nothing
        // to draw from.
        if (kind == 6 || vb->deviceBuffer == nullptr) return;
        if (format == nullptr) return RaiseScriptError("vertex_submit: vertex format invalid");
        // The device draw takes its start in bytes, hence first times the stride.
        return VertexBuilder_DrawStatic(kind, vertices, first * format->stride, uint32_t(vb->contentFormatId), grTexture, vb->deviceBuffer);
    }
    if (format == nullptr) return RaiseScriptError("vertex_submit: vertex format invalid");
    // The built-in shaders need a colour; a game shader takes the format it declares.
    if (g_pRequestedShader == nullptr && (format->usageMask & 6u) != 6u)
        return RaiseScriptError("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and colour)");
    const int32_t stride = format->stride;
    const uint8_t* from = vb->data + size_t(first) * size_t(stride);
    // Small enough for one request: the copied vertices become part of the builder's own memory,
    // so the script may refill or delete the buffer right after.
    if (int64_t(vertices) * stride < kMaxBatchBytes && vertices < kMaxBatchVertices) {
        void* room = VertexBuilder_AllocVertices(kind, grTexture, uint32_t(format->id), vertices);
        std::memcpy(room, from, size_t(vertices) * size_t(stride));
        return;
    }
    // The number of vertices that make one independent primitive. Kinds 1, 2 and 4 can be cut
    // between primitives; for the others step is 0, and an oversized draw is reported and dropped.
    const int32_t step = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 0;
    if (step == 0) {
        g_OutputConsole.Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    int32_t piece = std::min(kMaxBatchBytes / stride, kMaxBatchVertices);
    // Rounds down so that no primitive is split between two requests. For kind 4 at stride 24 the
    // limit of 16384 becomes 16383, and 39999 vertices go out as 16383, 16383 and 7233.
    piece -= piece % step;
    for (int32_t done = 0; done < vertices;) {
        const int32_t n = std::min(piece, vertices - done);
        void* room = VertexBuilder_AllocVertices(kind, grTexture, uint32_t(format->id), n);
        std::memcpy(room, from + size_t(done) * size_t(stride), size_t(n) * size_t(stride));
        done += n;
    }
}

// Registers the validating writers; VertexBuffer_SetReleaseMode can swap handlers afterwards, by
// the same names.
void VertexBuffer_InitFunctions()
{
    for (const auto& row : kBuiltins) {
        Function_Add(row.name, row.handler, row.argc, false);
        // The element writers follow vertex_end in the table.
        if (std::strcmp(row.name, "vertex_end") == 0) {
            for (int32_t i = 0; i < kWriterCount; ++i) Function_Add(kWriters[i].name, Writers::validating[i], kWriters[i].argc, false);
        }
    }
}

// True installs the validating handlers and false the fast ones. Switch between vertices, not
// inside one: the validating writers follow a vertex by writtenMask and the fast ones by
// elementCounter, and neither reads the other's progress. Built-ins not named here keep one
// handler in both modes.
void VertexBuffer_SetReleaseMode(bool validating)
{
    for (int32_t i = 0; i < kWriterCount; ++i) Function_Replace(kWriters[i].name, validating ? Writers::validating[i] : Writers::fast[i]);
    Function_Replace("vertex_submit", validating ? F_VertexSubmit : F_VertexSubmitFast);
    Function_Replace("vertex_submit_ext", validating ? F_VertexSubmitExt : F_VertexSubmitExtFast);
    Function_Replace("vertex_freeze", validating ? F_VertexFreeze : F_VertexFreezeFast);
}

void F_VertexBegin_Direct(int32_t index, int32_t formatId)
{
    VertexBuffer* vb = LiveUnfrozen(index);
    if (vb == nullptr) return RaiseScriptError("Illegal vertex buffer specified");
    VertexFormat* format = VertexFormat_Get(formatId);
    if (format == nullptr) return RaiseScriptError("Illegal vertex format specified");
    // Starts over from the first byte but keeps the memory, so a buffer refilled every frame soon
    // stops growing. The content format is left until the build ends.
    vb->length = 0;
    vb->vertexCount = 0;
    vb->elementCounter = 0;
    vb->writtenMask = 0;
    vb->buildingFormatId = formatId;
    // Stride and element count are copied for the fast write, which then needs no format look-up
    // per element.
    vb->buildingStride = format->stride;
    vb->elementsPerVertex = format->count;
}

void F_VertexEnd_Direct(int32_t index)
{
    VertexBuffer* vb = LiveUnfrozen(index);
    if (vb == nullptr) return RaiseScriptError("Illegal vertex buffer specified.");
    // Tests the progress of both kinds of writer, as either may have filled the buffer. On refusal
    // the build stays open, so the missing elements can still be written.
    if (vb->writtenMask != 0 || vb->elementCounter != 0) return RaiseScriptError("Must finish writing vertex before end.");
    // From here on the buffer counts as finished: submitting looks at the content format, and a
    // building format of -1 makes further writes fail until the next begin.
    vb->contentFormatId = vb->buildingFormatId;
    vb->buildingFormatId = -1;
    vb->buildingStride = 0;
    vb->writtenMask = 0;
}

// Takes plain values instead of script arguments and goes straight to the fast write, whichever
// mode is set. The index must already be resolved, and a bad one is ignored without an error.
void F_VertexPosition_Direct(int32_t index, float x, float y)
{
    const float v[2] = {x, y};
    WriteFast(index, v, sizeof(v));
}

void F_VertexPosition3D_Direct(int32_t index, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    WriteFast(index, v, sizeof(v));
}

void F_VertexTexcoord_Direct(int32_t index, float u, float v)
{
    const float t[2] = {u, v};
    WriteFast(index, t, sizeof(t));
}

// Packs as vertex_colour does, so both routes store the same four bytes for the same colour and
// alpha.
void F_VertexColour_Direct(int32_t index, int32_t colour, double alpha)
{
    const uint32_t word = PackColour(colour, alpha);
    WriteFast(index, &word, sizeof(word));
}
