// Script throw, try and catch: the pending exception and its delivery.
//
// A thrown value becomes the pending exception (g_PendingException, a
// counted copy, with g_ExceptionPending set) until a catch handler finishes
// or the uncaught handler takes it. Exception_Dispatch hands it to the
// innermost interpreter frame with a try record (setting
// g_ExceptionUnwinding while the interpreter loops unwind to it); with no
// handler anywhere it leaves as the host exception: a "ZBQNLException"
// struct is thrown again as ZBQNLException, any other value is reported as
// "Unable to find a handler for exception ..." through the runtime error path.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

extern RValue g_PendingException;
extern bool g_ExceptionPending;
extern bool g_ExceptionUnwinding;

void Exception_Dispatch();
// A ZBQNLException that reached an interpreter loop from native code.
void Exception_Raise(const RValue& value);
// Raises an "Error" struct named "ReferenceError" carrying the message.
void JS_ThrowError(const char* message);

// The try built-ins.
void F_TryHook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TryUnhook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Throw(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishCatch(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FinishFinally(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
