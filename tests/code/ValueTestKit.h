// Small builders of script values, and the runtime-error probe, shared by
// the tests of arrays, operators, conversions and argument readers.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "common/ConsoleCapture.h"
#include "run/Run_Main.h"

namespace kit {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline RValue Make(uint32_t kind, uint64_t payload = 0)
{
    RValue v;
    v.payload = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}
inline RValue Real(double d)
{
    RValue v = Make(VALUE_REAL);
    v.real = d;
    return v;
}
inline RValue Bool(bool b)
{
    RValue v = Make(VALUE_BOOL);
    v.real = b ? 1.0 : 0.0;
    return v;
}
inline RValue Int32(int32_t n) { return Make(VALUE_INT32, uint32_t(n)); }
inline RValue Int64(int64_t n) { return Make(VALUE_INT64, uint64_t(n)); }
inline RValue Ref(int32_t type, int32_t index) { return Make(VALUE_REF, (uint64_t(uint32_t(type)) << 32) | uint32_t(index)); }
inline RValue Ptr(void* p) { return Make(VALUE_PTR, reinterpret_cast<uintptr_t>(p)); }
inline RValue Undefined() { return Make(VALUE_UNDEFINED); }
inline RValue Object(ZBObjectBase* object) { return Make(VALUE_OBJECT, reinterpret_cast<uintptr_t>(object)); }
inline RValue Unset() { return Make(VALUE_UNSET); }
inline RValue Str(const char* text)
{
    RValue v;
    Value_InitStringCopy(&v, text);
    return v;
}

// Releases a value at the end of a scope.
struct Owned {
    RValue v;
    explicit Owned(RValue value) : v(value) {}
    ~Owned() { Value_Free(&v); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    RValue* operator&() { return &v; }
    const RValue* operator&() const { return &v; }
};

// Runs fn and answers the report of the first runtime error it raised ("" for
// none): the logged report, or, once errors are thrown, the last error text.
inline std::string RaisedError(const std::function<void()>& fn)
{
    g_ErrorReportActive = g_ErrorPending = g_ErrorQuitting = false;
    g_NoErrors = true;
    ConsoleCapture capture;
    try {
        fn();
    } catch (...) {
        const char* last = Error_GetLastText();
        g_ErrorQuitting = false;
        return last != nullptr ? last : "thrown";
    }
    g_ErrorQuitting = false;
    return capture.Output();
}

} // namespace kit
