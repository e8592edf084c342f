// A value owned by a scope.
#pragma once

#include "code/Code_Value.h"

// A temporary value released however the scope is left (a called script
// may raise): unset, or a copy of a value.
struct ScopedValue {
    RValue value;
    ScopedValue() { Value_InitUnset(&value); }
    explicit ScopedValue(const RValue* source) { Value_CopyConstruct(&value, source); }
    ~ScopedValue() { Value_Free(&value); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
};
