// The TAGS chunk (asset tags) and the LANG chunk (the language table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct AssetTags {
    int32_t type;  // asset type code
    int32_t index; // asset index
    std::vector<std::string> tags;
};

struct TagsChunk {
    uint32_t version = 1;
    std::vector<std::string> tags; // every tag, each once
    std::vector<AssetTags> assets;
};

// version, the tag texts, then the asset records, each {key (type << 24 |
// index), count, texts} placed after the lists.
Chunk& WriteTagsChunk(DataFile& file, const TagsChunk& tags);

struct Language {
    std::optional<std::string> name;
    std::optional<std::string> label;
    std::vector<std::optional<std::string>> texts; // one per entry; none: offset 0
};

struct LanguageChunk {
    uint32_t skipped = 0; // the first word, which readers skip
    std::vector<std::optional<std::string>> entries;
    std::vector<Language> languages;
};

// The first word, the language and entry counts, the entry names, then one
// record {name, label, texts} per language.
Chunk& WriteLanguageChunk(DataFile& file, const LanguageChunk& language);

} // namespace datafile
