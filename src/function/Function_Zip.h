// The ZIP built-ins: archives unpacked into the save area, and new archives
// collected from files and saved in the background.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

void F_ZipCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ZipAddFile(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ZipSave(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ZipUnzip(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ZipUnzipAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
