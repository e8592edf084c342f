// The value writer's least form, for the watches' replies until the data
// encoding's full writer (handles of arrays and objects) takes its place.
#include "buffer/IBuffer.h"
#include "code/Code_Value.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Debug_Link.h"

void Debug_WriteValue(IBuffer* out, const RValue* value)
{
    Buffer_WriteU32(out, value->kind);
    switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: Buffer_WriteF64(out, value->real); break;
    case VALUE_STRING: Debug_WriteString(out, Value_GetStringText(value)); break;
    case VALUE_INT32: Buffer_WriteS32(out, value->i32); break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: Buffer_WriteU64(out, value->payload); break;
    case VALUE_OBJECT:
        Buffer_WriteU64(out, 0);
        Buffer_WriteS32(out, 0);
        break;
    default: break;
    }
}
