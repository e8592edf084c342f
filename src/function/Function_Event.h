// The event and alarm built-ins, and the direct forms that compiled code
// calls without the built-in table.
#pragma once

#include <cstdint>

// Declarations are enough here, because the functions below take these types only by pointer or
// reference.
struct RValue;
class CInstance;

// Takes no event arguments: the event now running supplies them. Returns false after raising an
// error when that event has no existing object.
bool Event_PerformInherited(CInstance* self, CInstance* other);
// Returns false for a null self.
bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number);
// n counts from 0 and is shifted to the user event numbers.
bool Event_PerformUser(CInstance* self, CInstance* other, int32_t n);

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventUser(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
