// The HTTP built-ins of the file group.
#pragma once

#include <cstdint>

// Declares the built-ins that start HTTP requests and those that handle connection settings. They
// share one signature, so they can be called alike: a result to fill, two instances, an argument
// count and the arguments. Forward declarations are enough, as only pointers and references
// appear.
class CInstance;
struct RValue;

void F_HttpGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpGetFile(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpPostString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpRequest(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpGetConnectTimeout(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpSetConnectTimeout(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpGetRequestCrossOrigin(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HttpSetRequestCrossOrigin(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
