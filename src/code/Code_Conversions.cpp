#include "code/Code_Value.h"

// The numeric kinds only: the text and object rules of the conversions are
// the value conversions' own and replace this file.
double Value_ToReal(const RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real;
    case VALUE_INT32: return double(v->i32);
    case VALUE_INT64: return double(v->i64);
    default: return 0.0;
    }
}

int32_t Value_ToInt32(const RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_INT32: return v->i32;
    case VALUE_INT64: return int32_t(v->i64);
    case VALUE_REF: return Value_RefIndex(v);
    default: return int32_t(Value_ToReal(v));
    }
}
