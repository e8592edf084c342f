#include "code/Code_Variable.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "code/Code_Function.h"
#include "variable/Variable_BuiltIn.h"

namespace {

struct NameTables {
    std::unordered_map<std::string, int32_t, NameHashFnv1a> map;
    std::vector<std::string> instance;
    std::vector<std::string> global;
    std::vector<std::string> preRegistered;
};

NameTables* s_tables = nullptr;

void PlaceAt(std::vector<std::string>& list, size_t position, const char* name)
{
    if (list.size() <= position) list.resize(position + 1);
    list[position] = name;
}

} // namespace

void Variable_InitNames(int32_t preRegisteredCount, int32_t instanceCount)
{
    delete s_tables;
    s_tables = new NameTables();
    s_tables->preRegistered.reserve(static_cast<size_t>(preRegisteredCount > 0 ? preRegisteredCount : 0));
    s_tables->instance.reserve(static_cast<size_t>(instanceCount > 0 ? instanceCount : 0));
}

bool Variable_NamesExist() { return s_tables != nullptr; }

int32_t Variable_Instance_FindOrAdd(const char* name)
{
    for (size_t i = 0; i < s_tables->preRegistered.size(); ++i)
        if (s_tables->preRegistered[i] == name) return static_cast<int32_t>(i);
    if (auto it = s_tables->map.find(name); it != s_tables->map.end() && it->second >= 0) return it->second;
    if (int32_t builtin = Variable_BuiltIn_Find(name); builtin >= 0) return builtin;
    const int32_t id = kVariableIdBase + static_cast<int32_t>(s_tables->instance.size());
    s_tables->instance.emplace_back(name);
    s_tables->map[name] = id;
    return id;
}

int32_t Variable_Global_FindOrAdd(const char* name)
{
    if (int32_t builtin = Variable_BuiltIn_Find(name); builtin >= 0) return builtin;
    for (size_t i = 0; i < s_tables->global.size(); ++i)
        if (!s_tables->global[i].empty() && s_tables->global[i] == name) return kVariableIdBase + static_cast<int32_t>(i);
    s_tables->global.emplace_back(name);
    return kVariableIdBase + static_cast<int32_t>(s_tables->global.size()) - 1;
}

void Variable_PlaceName(const char* name, int32_t id)
{
    const size_t position = static_cast<size_t>(id - kVariableIdBase);
    PlaceAt(s_tables->global, position, name);
    PlaceAt(s_tables->instance, position, name);
    s_tables->map[name] = id;
}

void Variable_AddPreRegistered(const char* name) { s_tables->preRegistered.emplace_back(name); }

int32_t Variable_FindSlot(const char* name)
{
    if (s_tables == nullptr) return -1;
    auto it = s_tables->map.find(name);
    return it != s_tables->map.end() ? it->second : -1;
}

const char* Variable_GetName(int32_t id)
{
    if (s_tables == nullptr || id < kVariableIdBase) return nullptr;
    const size_t position = static_cast<size_t>(id - kVariableIdBase);
    if (position < s_tables->instance.size() && !s_tables->instance[position].empty()) return s_tables->instance[position].c_str();
    for (const auto& [name, slot] : s_tables->map)
        if (slot == id) return name.c_str();
    return nullptr;
}

void Variable_FreeNames()
{
    delete s_tables;
    s_tables = nullptr;
}
