// The EXTN chunk: extension packages.
//
// Body: u32 package count, one u32 offset per package record (0 for an
// empty slot). A package: internal name, name, version, extra text (texts,
// 0 for none), then the offsets of its file list and option list (0 for an
// empty list). A list: u32 count, one u32 record offset each (0 leaves that
// object at its defaults). A file: file name, final function, init
// function, kind, function count m, m function record offsets. A function:
// name, id, calling kind, return type, external name, argument count a,
// a argument kind words. An option: name, value (standard base64), type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct ExtensionFunctionRecord {
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t callingKind = 12;
    int32_t returnType = 2;
    std::optional<std::string> externalName;
    std::vector<int32_t> argKinds;
};

struct ExtensionFileRecord {
    std::optional<std::string> fileName;
    std::optional<std::string> finalFunction;
    std::optional<std::string> initFunction;
    int32_t kind = 5;
    std::vector<std::optional<ExtensionFunctionRecord>> functions;
};

struct ExtensionOptionRecord {
    std::optional<std::string> name;
    std::optional<std::string> value; // as the file holds it: base64
    int32_t type = 2;
};

struct ExtensionPackageRecord {
    std::optional<std::string> internalName;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> extraText;
    std::vector<std::optional<ExtensionFileRecord>> files;     // empty: list offset 0
    std::vector<std::optional<ExtensionOptionRecord>> options; // empty: list offset 0
};

// The option value's text in standard base64, as the file stores it.
std::string Extensions_Base64(const std::string& text);

Chunk& Extensions_AddChunk(DataFile& file, const std::vector<std::optional<ExtensionPackageRecord>>& packages);

} // namespace datafile
