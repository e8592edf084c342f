// A list of asset names by index, for the name lookups that answer
// "<undefined>" outside the list.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CNameList {
public:
    const char* Get(int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= m_names.size()) return "<undefined>";
        return m_names[static_cast<size_t>(index)].c_str();
    }
    void Set(std::vector<std::string> names) { m_names = std::move(names); }
    int32_t Count() const { return static_cast<int32_t>(m_names.size()); }

private:
    std::vector<std::string> m_names;
};
