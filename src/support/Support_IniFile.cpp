/*
 * Reads an INI text into a map of sections, each a map of keys to values, and answers lookups from
 * it. Load empties the map and hands the file's text to Parse, which only adds. Returned text
 * pointers lead into the map and hold until the next Load.
 */
#include "support/Support_IniFile.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

bool IniFile::Load(const char* path)
{
    m_sections.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return true;
}

void IniFile::Parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // "[video] x" has its closing bracket at 6, so 5 characters from 1 give "video";
            // without a closing bracket the rest of the line is the name.
            section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // Makes the section even if no key follows, so it is still counted.
            m_sections[section];
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Cut at the first "=", so "a=b=c" gives a the value "b=c". emplace leaves an existing key
        // alone.
        m_sections[section].emplace(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
}

int32_t IniFile::SectionCount() const { return static_cast<int32_t>(m_sections.size()); }

const char* IniFile::SectionName(int32_t index) const
{
    if (index < 0 || index >= SectionCount()) return nullptr;
    return std::next(m_sections.begin(), index)->first.c_str();
}

const char* IniFile::FindKey(const char* section, const char* key) const
{
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) return nullptr;
    const auto k = s->second.find(key);
    return k != s->second.end() ? k->second.c_str() : nullptr;
}

int32_t IniFile::ReadInteger(const char* section, const char* key, int32_t fallback) const
{
    const char* value = FindKey(section, key);
    return value != nullptr ? Option_ReadInteger(value) : fallback;
}
