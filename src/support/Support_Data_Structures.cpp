#include "support/Support_Data_Structures.h"

#include <cstdarg>
#include <cstring>

#include "platform/Console.h"

namespace {
std::vector<CDsMap*> s_maps;
}

CDsMap::~CDsMap()
{
    for (auto& entry : m_entries) Value_Free(&entry.second);
}

void CDsMap::Set(const char* key, const RValue& value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            Value_Assign(&entry.second, &value);
            return;
        }
    }
    m_entries.emplace_back(key, RValue{});
    Value_CopyConstruct(&m_entries.back().second, &value);
}

const RValue* CDsMap::Find(const char* key) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDsMap;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        RValue value;
        if (text != nullptr) Value_InitStringCopy(&value, text);
        else Value_InitReal(&value, real);
        map->Set(key, value);
        Value_Free(&value);
    }
    va_end(args);
    s_maps.push_back(map);
    return int32_t(s_maps.size()) - 1;
}

CDsMap* DsMap_Get(int32_t index) { return index >= 0 && size_t(index) < s_maps.size() ? s_maps[size_t(index)] : nullptr; }

void DestroyDsMap(int32_t index, bool quiet)
{
    CDsMap* map = DsMap_Get(index);
    if (map == nullptr) {
        if (!quiet) g_OutputConsole.Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
        return;
    }
    delete map;
    s_maps[size_t(index)] = nullptr;
}

void DsMap_FreeAll()
{
    for (CDsMap* map : s_maps) delete map;
    s_maps.clear();
}
