#include "path/Path_Main.h"

#include <cstddef>
#include <vector>

#include "path/Path_Class.h"

namespace {
std::vector<CPath*> s_paths;
} // namespace

int32_t Path_Add()
{
    s_paths.push_back(new CPath());
    return int32_t(s_paths.size()) - 1;
}

CPath* Path_Get(int32_t index)
{
    if (index < 0 || index >= int32_t(s_paths.size())) return nullptr;
    return s_paths[size_t(index)];
}

void Path_FreeAll()
{
    for (CPath* path : s_paths) delete path;
    s_paths.clear();
}
