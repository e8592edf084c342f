#include "io/IniFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsComment(char c) { return c == '#' || c == ';'; }

std::string ReadWhole(uint8_t* data, int32_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size_t(size));
    MemoryManager_Free(data);
    return text;
}

bool HoldsAny(const char* text, const char* refused) { return std::strpbrk(text, refused) != nullptr; }

template <typename T> std::vector<const T*> InCreationOrder(const std::map<std::string, T>& items)
{
    std::vector<const T*> ordered;
    for (const auto& item : items) ordered.push_back(&item.second);
    std::sort(ordered.begin(), ordered.end(), [](const T* a, const T* b) { return a->number < b->number; });
    return ordered;
}

constexpr const char* kCommandSection = "SYSTEM_COMMAND";

} // namespace

IniFile::IniFile(const char* name, bool readNow, bool bundleOnly) : m_hasName(name != nullptr), m_name(name != nullptr ? name : "")
{
    if (!readNow || !m_hasName) return;
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (bundleOnly) {
        data = LoadSave_ReadBundleFile(name, &size);
    } else {
        data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
    }
    if (data == nullptr) return;
    m_text = ReadWhole(data, size);
    ParseHeld();
}

bool IniFile::Parse()
{
    if (m_text.empty() && m_hasName) {
        int32_t size = 0;
        uint8_t* data = nullptr;
        if (LoadSave_SaveFileExists(m_name.c_str())) {
            data = LoadSave_ReadSaveFile(m_name.c_str(), &size);
        } else if (LoadSave_BundleFileExists(m_name.c_str())) {
            data = LoadSave_ReadBundleFile(m_name.c_str(), &size);
        }
        if (data == nullptr) return false;
        m_text = ReadWhole(data, size);
    }
    ParseHeld();
    return true;
}

bool IniFile::ParseText(const char* text)
{
    m_text = text != nullptr ? text : "";
    ParseHeld();
    return true;
}

void IniFile::SkipBlanksAndComments(bool* crossedLine)
{
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (IsBlank(c)) {
            if (IsLineEnd(c)) *crossedLine = true;
            ++m_at;
        } else if (IsComment(c)) {
            while (m_at < m_text.size() && !IsLineEnd(m_text[m_at])) ++m_at;
            // The comment's line end goes with it: CR LF, LF or CR.
            if (m_at < m_text.size() && m_text[m_at] == '\r') ++m_at;
            if (m_at < m_text.size() && m_text[m_at] == '\n') ++m_at;
            *crossedLine = true;
        } else {
            return;
        }
    }
}

bool IniFile::ReadSectionHeader(std::string* name)
{
    const size_t open = m_text.find('[', m_at);
    if (open == std::string::npos) {
        m_at = m_text.size();
        return false;
    }
    const size_t close = m_text.find(']', open + 1);
    const size_t end = close == std::string::npos ? m_text.size() : close;
    *name = m_text.substr(open + 1, end - open - 1);
    m_at = std::min(end + 1, m_text.size());
    return true;
}

std::string IniFile::ReadValue()
{
    const char quote = m_text[m_at];
    if (quote == '"' || quote == '\'') {
        const size_t start = m_at + 1;
        size_t end = start;
        while (end < m_text.size() && m_text[end] != quote && !IsLineEnd(m_text[end])) ++end;
        m_at = end;
        // What follows the closing quote on its line is ignored.
        while (m_at < m_text.size() && !IsLineEnd(m_text[m_at])) ++m_at;
        return m_text.substr(start, end - start);
    }
    const size_t start = m_at;
    while (m_at < m_text.size() && !IsComment(m_text[m_at]) && !IsLineEnd(m_text[m_at])) ++m_at;
    size_t end = m_at;
    while (end > start && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t')) --end;
    return m_text.substr(start, end - start);
}

IniFile::KeyLine IniFile::ReadKeyLine(std::string* key, std::string* value)
{
    bool crossed = false;
    SkipBlanksAndComments(&crossed);
    if (m_at >= m_text.size() || m_text[m_at] == '[') return KeyLine::None;
    // The key runs to the next '=', across line ends.
    const size_t equals = m_text.find('=', m_at);
    if (equals == std::string::npos) {
        m_at = m_text.size();
        return KeyLine::None;
    }
    size_t end = equals;
    while (end > m_at && (IsBlank(m_text[end - 1]) || IsComment(m_text[end - 1]))) --end;
    *key = m_text.substr(m_at, end - m_at);
    m_at = equals + 1;
    crossed = false;
    SkipBlanksAndComments(&crossed);
    // A key whose value is not on its own line is no key.
    if (crossed) return KeyLine::Dropped;
    *value = m_at < m_text.size() ? ReadValue() : std::string();
    return KeyLine::Pair;
}

IniSection* IniFile::AddSection(const std::string& name)
{
    const int32_t number = m_nextSection++;
    const auto [at, added] = m_sections.try_emplace(name);
    if (!added) return nullptr; // a repeated section and its keys are dropped
    at->second.name = name;
    at->second.number = number;
    return &at->second;
}

void IniFile::ParseHeld()
{
    m_at = 0;
    if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_at = 3;
    std::string name;
    IniSection* current = ReadSectionHeader(&name) ? AddSection(name) : nullptr;
    while (m_at < m_text.size()) {
        std::string key;
        std::string value;
        const KeyLine line = ReadKeyLine(&key, &value);
        if (line == KeyLine::None) {
            if (m_at >= m_text.size() || !ReadSectionHeader(&name)) break;
            current = AddSection(name);
        } else if (line == KeyLine::Pair && current != nullptr) {
            const int32_t number = current->nextKey++;
            current->keys.try_emplace(key, IniKeyValue{key, value, number});
        }
    }
    m_text.clear();
    m_text.shrink_to_fit();
}

const IniSection* IniFile::FindSection(const char* section) const
{
    if (section == nullptr) return nullptr;
    const auto at = m_sections.find(section);
    return at != m_sections.end() ? &at->second : nullptr;
}

const IniKeyValue* IniFile::FindKey(const char* section, const char* key) const
{
    const IniSection* found = FindSection(section);
    if (found == nullptr || key == nullptr) return nullptr;
    const auto at = found->keys.find(key);
    return at != found->keys.end() ? &at->second : nullptr;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value)
{
    m_dirty = true;
    if (section != nullptr && std::strcmp(section, kCommandSection) == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) Serialise();
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    if (value == nullptr) value = "";
    // The written form ends names at '=' and ']' and values at their line:
    // these would read back as other keys or sections. A quote inside a
    // value is kept and written as it is, though the reader ends the
    // value at it.
    if (HoldsAny(section, "[]=\r\n") || HoldsAny(key, "[]=\r\n") || HoldsAny(value, "\r\n")) {
        g_OutputConsole.Output("INI: refused [%s] %s: names cannot hold '[', ']', '=' or line ends, nor values line ends\n", section, key);
        return false;
    }
    IniSection* target = nullptr;
    const auto at = m_sections.find(section);
    target = at != m_sections.end() ? &at->second : AddSection(section);
    const auto [entry, added] = target->keys.try_emplace(key, IniKeyValue{key, "", 0});
    if (added) entry->second.number = target->nextKey++;
    entry->second.value = value;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    if (section == nullptr || key == nullptr) return false;
    const auto at = m_sections.find(section);
    if (at == m_sections.end() || at->second.keys.erase(key) == 0) return false;
    m_dirty = true;
    return true;
}

bool IniFile::DeleteSection(const char* section)
{
    if (section == nullptr || m_sections.erase(section) == 0) return false;
    m_dirty = true;
    return true;
}

std::string IniFile::Serialise()
{
    std::string text;
    for (const IniSection* section : InCreationOrder(m_sections)) {
        text += "[" + section->name + "]\r\n";
        for (const IniKeyValue* key : InCreationOrder(section->keys)) text += key->key + "=\"" + key->value + "\"\r\n";
    }
    if (m_dirty && m_hasName) {
        if (!LoadSave_WriteSaveFile(m_name.c_str(), text.data(), int64_t(text.size()))) g_DebugConsole.Output("INI: could not write %s\n", m_name.c_str());
        m_dirty = false;
    }
    return text;
}
