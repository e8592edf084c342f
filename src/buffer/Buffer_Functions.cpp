// The buffer built-ins over the buffer table, and their registration.
#include <algorithm>
#include <cstdlib>

#include "buffer/Buffer_Async.h"
#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_VertexFormat.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/RunState.h"

namespace {

// A failure here is a buffer reference holding -1, not the plain number -1 that buffer_create and
// buffer_load start from.
void ResultNoBuffer(RValue& result) { Value_AssignRef(&result, REFTYPE_BUFFER, -1); }
void ResultBuffer(RValue& result, int32_t index) { Value_AssignRef(&result, REFTYPE_BUFFER, index); }

void ResultBool(RValue& result, bool value)
{
    // Whatever result held is released first, because it may already carry a value: the surface
    // depth built-ins call this once with false and again with the real answer.
    Value_Free(&result);
    Value_InitBool(&result, value);
}

// An index outside the table is the reader's own reference error; an empty
// slot inside it is left to each built-in.
int32_t BufferIndexArg(const RValue* args, int32_t n)
{
    // The bound is the table's current size, not the number of live buffers. With a first table of
    // 32 slots, index 32 is refused here, while an empty slot 5 passes and shows up later as a
    // null from Buffer_Get.
    return Arg_GetRef(args, n, REFTYPE_BUFFER, g_BufferTableSize, nullptr, false, false);
}

// The live buffer an argument names; raises `message` with the index for an
// empty slot. Inline: a script reading a surface's pixels names its buffer
// once a byte.
inline __attribute__((always_inline)) IBuffer* BufferArg(const RValue* args, int32_t n, const char* message = "Illegal Buffer Index %d")
{
    const int32_t index = BufferIndexArg(args, n);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) RaiseScriptError(message, index);
    return buffer;
}

// buffer_exists and the type getters accept these kinds and never raise on others.
bool IndexOfAny(const RValue* arg, int32_t* index)
{
    switch (Value_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: *index = int32_t(Arg_GetRefIndex(arg, 0, REFTYPE_BUFFER, true)); return true;
    // strtol takes the leading digits and drops the rest, so "7abc" names slot 7, and text with no
    // digits gives 0 and therefore names slot 0.
    case VALUE_STRING: *index = int32_t(std::strtol(Value_GetStringText(arg), nullptr, 10)); return true;
    default: return false;
    }
}

void F_BufferCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set before any check can refuse the call, so the script has a defined answer on every
    // failing path. The other built-ins with a result follow the same pattern.
    Result_SetReal(result, -1);
    const int32_t size = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    // Must come before Buffer_Create, which casts the size to uint32_t without checking it: -1
    // would become 4294967295.
    if (size < 0) return RaiseScriptError("buffer_create: Illegal size %d", size);
    if (alignment < 1 || alignment > 1024) return RaiseScriptError("buffer_create: Illegal alignment size %d", alignment);
    const int32_t index = Buffer_Create(size, type, alignment);
    // For an unknown type Buffer_Create has already raised and returned -1, so the -1 set at the
    // top simply stays.
    if (index >= 0) ResultBuffer(result, index);
}

// Deletes under the allocation lock, so the in-use test and the freeing are one step with respect
// to other holders of that lock. An empty slot is ignored silently; a buffer still in use is kept
// and reported.
void F_BufferDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = BufferIndexArg(args, 0);
    int32_t inUse = 0;
    {
        // Buffer_Free takes this same mutex again through Store, so the nesting relies on a mutex
        // that one thread may lock twice. It is used here without being created on demand, so
        // Buffer_InitFunctions must have run.
        MutexGuard lock(g_pBufferAllocMutex);
        IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr) return;
        inUse = buffer->m_InUse;
        if (inUse <= 0) Buffer_Free(index);
    }
    // Raised outside the scope above, so the allocation lock is already released when the error is
    // reported. The count was copied while the lock was held.
    if (inUse > 0) RaiseScriptError("Cannot delete buffer, it's in use by %d others", inUse);
}

void F_BufferWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    // Undefined is refused by name before Write sees it. The checks on the buffer index come
    // first, so a bad index is the error reported when both are wrong.
    if (Value_Kind(&args[2]) == VALUE_UNDEFINED)
        return RaiseScriptError("%s: argument 3 incorrect type (%s) expecting a Number (ZBGR)", "buffer_write", Value_KindName(&args[2]));
    Result_SetReal(result, buffer->Write(Arg_GetInt32(args, 1), &args[2]));
}

void F_BufferRead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    // A shortcut tried first: when it returns true it has done the read and filled result, and the
    // general Read is skipped.
    if (buffer->ReadByteInPlace(type, &result)) return;
    // Read signals a position outside the buffer by the pair of BUFFER_BAD_TYPE and a real -3 left
    // in result. All the tests are needed, since -3 can also be an ordinary stored value. The
    // marker is replaced by 0 before raising, so it does not reach the script.
    if (buffer->Read(type, &result) == BUFFER_BAD_TYPE && Value_Kind(&result) == VALUE_REAL && result.real == -3) {
        Result_SetReal(result, 0);
        RaiseScriptError("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BufferPoke(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->Poke(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

void F_BufferPeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The old value is released and undefined put in its place, which is what the script sees if
    // Peek stores nothing.
    Value_Free(&result);
    result.kind = VALUE_UNDEFINED;
    BufferArg(args, 0)->Peek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &result);
}

void F_BufferSeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    Result_SetReal(result, BufferArg(args, 0)->Seek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

void F_BufferSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The script gets 0 whatever becomes of the save; the outcome of Save is not passed on.
    Result_SetReal(result, 0);
    BufferArg(args, 0)->Save(Arg_GetString(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->Save(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

void F_BufferLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    // Made outside the table so a failed load leaves the table as it was.
    auto* buffer = new IBuffer();
    // A failed load goes to the console and not to a script error: the script must test for -1.
    // The buffer is still owned here at this point, so it is deleted by hand.
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        g_DummyConsole.Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    // From here the table owns the buffer, and Buffer_Free deletes it.
    ResultBuffer(result, Buffer_AddToTable(buffer));
}

void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Loads into an existing buffer instead of making one. The fixed 0 and -1 are the two middle
    // arguments that buffer_load_partial takes from the script.
    BufferArg(args, 0)->Load(Arg_GetString(args, 1), 0, -1, Arg_GetInt32(args, 2));
}

void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->Load(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

void F_BufferCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    IBuffer* source = BufferArg(args, 0, "Illegal Source Buffer Index %d");
    IBuffer* dest = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
    // Compares the buffers and not the arguments, so two different ways of writing the same index
    // are caught as well.
    if (source == dest) return RaiseScriptError("Source and Destination buffers can't be the same");
    source->CopyTo(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), dest, Arg_GetInt32(args, 4), true);
}

// Turns a negative offset into one counted from the end. With size 100, -1 gives 99, -100 gives 0
// and -250 gives (100 - 50) % 100 = 50. Offsets from 0 up pass unchanged even beyond the size, and
// an empty buffer returns the offset as it is, which avoids dividing by zero.
int64_t FromEnd(int64_t offset, int64_t size) { return offset >= 0 || size == 0 ? offset : ((size + offset % size) % size); }

// A byte position of one side, wrapped or refused (-1).
int64_t StridePosition(const IBuffer* buffer, int64_t at)
{
    // Positions inside the buffer skip the modulo below, which is the common case in a loop that
    // runs once a byte.
    if (at >= 0 && at < int64_t(buffer->m_Size)) return at;
    if (buffer->m_Type != BUFFER_WRAP || buffer->m_Size == 0) return -1;
    // The size is added before the second modulo because % keeps the sign of a negative left side:
    // with size 10, position -3 gives -3, then 7, while 23 gives 3 both times.
    return ((at % buffer->m_Size) + buffer->m_Size) % buffer->m_Size;
}

// Copies count blocks of size bytes, stepping each side by its own stride, which may be negative
// or zero. All positions are held in 64 bits, so products of 32-bit arguments cannot overflow.
void F_BufferCopyStride(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    // Read as a plain number rather than through BufferIndexArg, so a missing buffer is reported
    // with this built-in's own message, naming source or destination.
    const int32_t sourceIndex = Arg_GetInt32(args, 0);
    IBuffer* source = Buffer_Get(sourceIndex);
    if (source == nullptr) return RaiseScriptError("Illegal Source Buffer Index %d", sourceIndex);
    const int64_t sourceOffset = FromEnd(Arg_GetInt32(args, 1), source->m_Size);
    const int64_t size = Arg_GetInt32(args, 2);
    const int64_t sourceStride = Arg_GetInt32(args, 3);
    const int64_t count = Arg_GetInt32(args, 4);
    if (size < 0) return RaiseScriptError("Size cannot be a negative number");
    if (count < 0) return RaiseScriptError("Count cannot be a negative number");
    const int32_t destIndex = Arg_GetInt32(args, 5);
    IBuffer* dest = Buffer_Get(destIndex);
    if (dest == nullptr) return RaiseScriptError("Illegal Destination Buffer Index %d", destIndex);
    if (dest == source) return RaiseScriptError("Source and Destination buffers can't be the same");
    // Leaves before the growing step, so an empty copy does not change the destination's size.
    if (size == 0 || count == 0) return;
    const int64_t destOffset = FromEnd(Arg_GetInt32(args, 6), dest->m_Size);
    const int64_t destStride = Arg_GetInt32(args, 7);
    // The end of the furthest block. Offset 0, size 4, count 3 and stride 16 need 0 + 4 + 32 = 36
    // bytes. With a negative stride the first block reaches furthest, so the stride part is held
    // at 0.
    const int64_t needed = destOffset + size + std::max<int64_t>(0, (count - 1) * destStride);
    // Grown once, ahead of the loop, and only as far as Resize's 32-bit argument can express. A
    // larger need leaves the size alone, and the loop then ends at the first byte past the end.
    if (dest->m_Type == BUFFER_GROW && needed > int64_t(dest->m_Size) && needed <= 0x7FFFFFFF) dest->Resize(int32_t(needed));
    for (int64_t k = 0; k < count; ++k) {
        for (int64_t i = 0; i < size; ++i) {
            const int64_t from = StridePosition(source, sourceOffset + k * sourceStride + i);
            const int64_t to = StridePosition(dest, destOffset + k * destStride + i);
            // One refused position ends the whole copy, not just this block. Bytes copied before
            // it stay written.
            if (from < 0 || to < 0) return;
            dest->m_pAlignedData[to] = source->m_pAlignedData[from];
            // The used size is a high-water mark: it rises to one past the furthest byte written
            // and does not fall when a negative stride walks backwards.
            dest->m_UsedSize = std::max(dest->m_UsedSize, uint32_t(to + 1));
        }
    }
}

void F_BufferExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t index = -1;
    // The kind test comes first, so index is looked up only after IndexOfAny has filled it; other
    // kinds answer false.
    ResultBool(result, IndexOfAny(&args[0], &index) && Buffer_Get(index) != nullptr);
}

// The getters raise for an index outside the table, not for an empty slot.
IBuffer* QueriedBuffer(const RValue* args)
{
    int32_t index = -1;
    if (!IndexOfAny(&args[0], &index)) return nullptr;
    // Called only for its error on an index outside the table; its return value is dropped in
    // favour of the index already found. Kinds that IndexOfAny refuses have left before this and
    // raise nothing.
    BufferIndexArg(args, 0);
    return Buffer_Get(index);
}

void F_BufferGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // This -1 is also the answer for an empty slot or an argument of a kind that names no buffer.
    Result_SetReal(result, -1);
    if (const IBuffer* buffer = QueriedBuffer(args)) Result_SetReal(result, buffer->m_Type);
}

void F_BufferGetAlignment(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    if (const IBuffer* buffer = QueriedBuffer(args)) Result_SetReal(result, buffer->m_Alignment);
}

void F_BufferFill(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Fill takes its arguments in a different order from the script: script argument 4 goes second
    // and argument 2 third. The value is handed over as an RValue, unconverted.
    BufferArg(args, 0)->Fill(Arg_GetInt32(args, 1), Arg_GetInt32(args, 4), Arg_GetInt32(args, 2), &args[3], -1, true);
}

void F_BufferGetSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    Result_SetReal(result, BufferArg(args, 0)->m_Size);
}

void F_BufferTell(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    Result_SetReal(result, BufferArg(args, 0)->m_Position);
}

void F_BufferResize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { BufferArg(args, 0)->Resize(Arg_GetInt32(args, 1)); }

void F_BufferMd5(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->MD5(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_BufferSha1(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->SHA1(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_BufferCrc32(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->CRC32(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_BufferBase64Encode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferArg(args, 0)->Base64Encode(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultNoBuffer(result);
    auto* buffer = new IBuffer();
    // A failed decode is silent: the script gets the reference -1, with no error and no console
    // line. The table is not touched until decoding has succeeded.
    if (!buffer->Base64Decode(Arg_GetString(args, 0), 0, -1)) {
        delete buffer;
        return;
    }
    ResultBuffer(result, Buffer_AddToTable(buffer));
}

void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Decodes into an existing buffer, with the script's last argument as the offset, so no new
    // table entry is made.
    BufferArg(args, 0)->Base64Decode(Arg_GetString(args, 1), Arg_GetInt32(args, 2), -1);
}

void F_BufferSizeof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Buffer_DataTypeSize(Arg_GetInt32(args, 0)));
}

void F_BufferGetAddress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    Value_Free(&result);
    // This is the buffer's own memory and not a copy, so the pointer must not be used after the
    // buffer is deleted.
    result.ptr = buffer->m_pAlignedData;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

void F_BufferGetUsedSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    Result_SetReal(result, BufferArg(args, 0)->m_UsedSize);
}

void F_BufferSetUsedSize(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    const int32_t size = Arg_GetInt32(args, 1);
    if (size < 0) return RaiseScriptError("Illegal size passed to buffer_set_used_size %d", size);
    // The mark can rise but not fall, and stops at the buffer's size. With size 64 and 20 used,
    // passing 40 gives 40, passing 10 keeps 20 and passing 200 gives 64.
    buffer->m_UsedSize = std::min(std::max(buffer->m_UsedSize, uint32_t(size)), buffer->m_Size);
}

// The new block becomes a buffer of the source's type and alignment.
void ResultFromBlock(RValue& result, const IBuffer* source, uint8_t* block, int32_t length)
{
    // On this path result is left alone, so callers must already have put the invalid reference in
    // it. The block belongs to this function and is freed here, even when it exists but has no
    // length.
    if (block == nullptr || length <= 0) {
        MemoryManager_Free(block);
        return;
    }
    // Ownership of the block passes on with the true argument: a fast buffer copies the bytes and
    // frees the block, and other types keep the block itself.
    ResultBuffer(result, Buffer_CreateFromMemory(block, length, true, source->m_Type, uint32_t(source->m_Alignment)));
}

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultNoBuffer(result);
    IBuffer* buffer = Buffer_Get(BufferIndexArg(args, 0));
    if (buffer == nullptr) return RaiseScriptError("Error in buffer_compress(): Illegal Buffer Index");
    int32_t length = 0;
    // The source buffer is left in place; the compressed bytes come back as a separate block, with
    // its length in the out argument, for ResultFromBlock to adopt or free.
    uint8_t* block = buffer->Compress(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &length);
    ResultFromBlock(result, buffer, block, length);
}

void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultNoBuffer(result);
    IBuffer* buffer = Buffer_Get(BufferIndexArg(args, 0));
    if (buffer == nullptr) return RaiseScriptError("Error in buffer_decompress(): Illegal Buffer Index");
    int32_t length = 0;
    uint8_t* block = buffer->Decompress(&length);
    ResultFromBlock(result, buffer, block, length);
}


// The vertex-buffer side of a transfer, checked in the order of the messages.
struct VertexSource {
    // Borrowed from the vertex buffer table and not owned, so it is meant to last for a single
    // built-in call.
    const VertexBuffer* vb;
    // Bytes per vertex, taken from the stride of the content format. It is 0 when the format id
    // names no format, and must be refused before any copy.
    int32_t vertexSize;
    int32_t vertices;
    // Start and count cover the whole buffer after CheckVertexBuffer; CheckVertexRange then
    // narrows them for the forms that take a range.
    int32_t start;
    int32_t count;
};

// The wording of the three refusals, supplied by each built-in so that an error names the function
// the script called.
struct VertexMessages {
    const char* missing;
    const char* frozen;
    const char* empty;
};

// The whole buffer's vertices; false after raising.
bool CheckVertexBuffer(const RValue* args, const VertexMessages& text, VertexSource* source)
{
    source->vb = VertexBuffer_Get(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_VERTEX_BUFFER, true)));
    // The comma runs the raise, which has no value, and then makes false the returned value.
    if (source->vb == nullptr) return RaiseScriptError("%s", text.missing), false;
    if (source->vb->frozen) return RaiseScriptError("%s", text.frozen), false;
    // Only the vertices that lie whole within the written bytes are read.
    source->vertices = VertexBuffer_WholeVertices(source->vb);
    if (source->vertices <= 0 || source->vb->contentFormatId < 0) return RaiseScriptError("%s", text.empty), false;
    source->start = 0;
    source->count = source->vertices;
    const VertexFormat* format = VertexFormat_Get(source->vb->contentFormatId);
    // A missing format is not refused here: the whole-buffer form tests for 0 itself, and the
    // others leave it to CheckVertexRange, each with its own message.
    source->vertexSize = format != nullptr ? format->stride : 0;
    return true;
}

// The start vertex and count of the _ext and copy forms, clipped; false after raising.
bool CheckVertexRange(const char* prefix, int32_t start, int32_t count, VertexSource* source)
{
    if (count <= 0) return RaiseScriptError("%sSpecified number of verts invalid.", prefix), false;
    // This test guarantees that at least one vertex remains from start, so the clipped count below
    // is 1 or more.
    if (start < 0 || start >= source->vertices) return RaiseScriptError("%sSpecified start vertex out of range.", prefix), false;
    source->start = start;
    // A count running past the end is shortened, not refused: with 10 vertices, start 8 and count
    // 5 give 2.
    source->count = std::min(count, source->vertices - start);
    if (source->vertexSize == 0) return RaiseScriptError("%svertex format is invalid.", prefix), false;
    return true;
}

void ResultFromVertices(RValue& result, const VertexSource& source, int32_t type, int32_t alignment)
{
    const int32_t bytes = source.vertexSize * source.count;
    const int32_t index = Buffer_Create(bytes, type, alignment);
    // Buffer_Create has already raised for an unknown type, so the invalid reference set by the
    // caller remains the result.
    if (index < 0) return;
    ResultBuffer(result, index);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return RaiseScriptError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    // The start is applied to the source pointer here, so the source offset passed is 0. It is
    // widened to 64 bits before multiplying: vertex 8 at 24 bytes each begins at byte 192.
    Buffer_CopyFromMemory(buffer, source.vb->data + int64_t(source.start) * source.vertexSize, bytes, 0, -1, 0, false, false, false);
}

// The same range as buffer_create checks. Buffer_Create does not check it, so both vertex
// built-ins must ask first.
bool AlignmentInRange(int32_t alignment) { return alignment >= 1 && alignment <= 1024; }

void F_BufferCreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultNoBuffer(result);
    VertexSource source;
    if (!CheckVertexBuffer(args,
                           {"buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
                            "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
                            "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
                           &source))
        return;
    const int32_t alignment = Arg_GetInt32(args, 2);
    if (!AlignmentInRange(alignment)) return RaiseScriptError("buffer_create_from_vertex_buffer: Illegal alignment size");
    // A format id that names no format is refused as an empty buffer.
    if (source.vertexSize == 0) return RaiseScriptError("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    ResultFromVertices(result, source, Arg_GetInt32(args, 1), alignment);
}

void F_BufferCreateFromVertexBufferExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultNoBuffer(result);
    constexpr const char* kPrefix = "buffer_create_from_vertex_buffer_ext: ";
    VertexSource source;
    if (!CheckVertexBuffer(args,
                           {"buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
                            "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
                            "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."},
                           &source))
        return;
    const int32_t alignment = Arg_GetInt32(args, 2);
    if (!AlignmentInRange(alignment)) return RaiseScriptError("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
    // This also refuses a format of stride 0, so no separate test is needed as in the whole-buffer
    // form.
    if (!CheckVertexRange(kPrefix, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), &source)) return;
    ResultFromVertices(result, source, Arg_GetInt32(args, 1), alignment);
}

void F_BufferCopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    constexpr const char* kPrefix = "buffer_copy_from_vertex_buffer: ";
    VertexSource source;
    if (!CheckVertexBuffer(args,
                           {"buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                            "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                            "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
                           &source))
        return;
    if (!CheckVertexRange(kPrefix, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &source)) return;
    IBuffer* dest = Buffer_Get(BufferIndexArg(args, 3));
    // Reported only after the vertex buffer and its range have been accepted, so vertex errors win
    // when both sides are wrong.
    if (dest == nullptr) return RaiseScriptError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    // Here the full vertex data is passed, with the range as a byte offset and length: 10 vertices
    // of 24 bytes, start 2 and count 3 give 240, 48 and 72. An empty destination is treated like a
    // grow buffer, since it has no room of its own.
    Buffer_CopyFromMemory(dest, source.vb->data, source.vertexSize * source.vertices, source.start * source.vertexSize,
                          source.count * source.vertexSize, Arg_GetInt32(args, 4), dest->m_Type == BUFFER_GROW || dest->m_Size == 0,
                          dest->m_Type == BUFFER_WRAP, false);
}

// The buffer and the surface of a transfer; raises for either missing.
IBuffer* SurfaceTransferArgs(const RValue* args, int32_t* surface)
{
    IBuffer* buffer = BufferArg(args, 0);
    // BufferArg has already raised for the empty slot, so nothing more is reported.
    if (buffer == nullptr) return nullptr;
    *surface = Arg_GetRefChecked(args, 1, REFTYPE_SURFACE, nullptr, true, false);
    if (Surface_Exists(*surface)) return buffer;
    RaiseScriptError("surface does not exist %d", *surface);
    return nullptr;
}

// The buffer of a read-back, positioned at the offset; null when an
// argument was refused. A negative offset is refused rather than clamped,
// as the uploads refuse it.
IBuffer* SurfaceReadArgs(const RValue* args, int32_t* surface)
{
    IBuffer* buffer = SurfaceTransferArgs(args, surface);
    const int32_t offset = Arg_GetInt32(args, 2);
    // A negative offset is turned down without a script error: the plain read does nothing and the
    // depth read answers false.
    if (buffer == nullptr || offset < 0) return nullptr;
    // The read-backs take no offset of their own and start at the buffer's position, so these
    // calls move the position that the script sees through buffer_tell.
    buffer->Seek(0, offset);
    return buffer;
}

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t surface = -1;
    IBuffer* buffer = SurfaceReadArgs(args, &surface);
    if (buffer != nullptr) buffer->GetSurface(surface);
}

void F_BufferGetSurfaceDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The answer for every refused argument; it is replaced only when the transfer itself is
    // reached.
    ResultBool(result, false);
    int32_t surface = -1;
    IBuffer* buffer = SurfaceReadArgs(args, &surface);
    if (buffer != nullptr) ResultBool(result, buffer->GetSurfaceDepth(surface));
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t surface = -1;
    IBuffer* buffer = SurfaceTransferArgs(args, &surface);
    // Unlike the read-backs, the offset is passed straight to the upload, so this function does
    // not seek the buffer.
    if (buffer != nullptr) buffer->SetSurface(surface, Arg_GetInt32(args, 2));
}

void F_BufferSetSurfaceDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultBool(result, false);
    int32_t surface = -1;
    IBuffer* buffer = SurfaceTransferArgs(args, &surface);
    if (buffer != nullptr) ResultBool(result, buffer->SetSurfaceDepth(surface, Arg_GetInt32(args, 2)));
}

// Script name, handler and argument count. The handlers here ignore the count they are passed and
// index args directly, so each row must cover the highest index its handler reads:
// buffer_copy_stride reads args[7] and therefore needs 8.
const BuiltinRow kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_copy_stride", F_BufferCopyStride, 8},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMd5, 3},
    {"buffer_sha1", F_BufferSha1, 3},
    {"buffer_crc32", F_BufferCrc32, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_get_surface_depth", F_BufferGetSurfaceDepth, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_set_surface_depth", F_BufferSetSurfaceDepth, 3},
    {"buffer_get_used_size", F_BufferGetUsedSize, 1},
    {"buffer_set_used_size", F_BufferSetUsedSize, 2},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

} // namespace

// Must run before a script can call these built-ins: it registers them by name and makes sure the
// lock used by buffer_delete exists.
void Buffer_InitFunctions()
{
    if (g_pBufferMutex == nullptr) Mutex_Init(&g_pBufferMutex, "g_pBufferMutex");
    // The table code creates this mutex on first use, so it may exist already if a buffer was made
    // earlier. Creating it again would replace a lock that other code may be holding.
    if (g_pBufferAllocMutex == nullptr) Mutex_Init(&g_pBufferAllocMutex, "Buffer_Alloc");
    Function_AddRows(kBufferBuiltins);
}
