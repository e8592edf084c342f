#include "variable/Variable_BuiltIn.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> s_names;
}

int32_t Variable_BuiltIn_Add(const char* name)
{
    s_names.emplace_back(name);
    return static_cast<int32_t>(s_names.size()) - 1;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    for (size_t i = 0; i < s_names.size(); ++i)
        if (s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

void Variable_BuiltIn_Clear() { s_names.clear(); }
