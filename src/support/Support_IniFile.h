// An INI file read whole into memory: "[section]" headers and "key=value"
// lines; blanks around names and values are dropped and lines starting with
// ";" or "#" are comments. Keys before the first header belong to the
// section named "" .
//
// Invariant: sections are kept sorted by byte order of their names, which is
// the order the pre-graphics entries are visited in; within a section the
// first line of a key wins.
//
// Least form of the files subsystem's INI object: reading only.
#pragma once

#include <map>
#include <string>

#include "option/Option_Main.h"

class IniFile final : public IOptionsIni {
public:
    // False when the file cannot be read; the object then holds nothing.
    bool Load(const char* path);
    void Parse(const std::string& text);

    int32_t SectionCount() const override;
    const char* SectionName(int32_t index) const override;
    const char* FindKey(const char* section, const char* key) const override;
    // The key's value as a decimal integer; fallback when the key is missing.
    int32_t ReadInteger(const char* section, const char* key, int32_t fallback) const;

private:
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};
