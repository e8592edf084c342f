/*
 * Wraps the dynamic loader in two ways: one call fills a table of function slots from several
 * libraries, and three others open, query and close a single module whose handle the caller keeps.
 */
#include "linux/SharedLibrary.h"

#include <dlfcn.h>

#include <vector>

bool SharedLibrary_Bind(const char* const* sonames, size_t libraryCount, const SharedSymbol* symbols, size_t symbolCount,
                        const char** failure)
{
    std::vector<void*> handles;
    for (size_t i = 0; i < libraryCount; ++i) {
        void* handle = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            *failure = dlerror();
            return false;
        }
        handles.push_back(handle);
    }
    for (size_t s = 0; s < symbolCount; ++s) {
        *symbols[s].slot = nullptr;
        // The slot itself ends the search once it is filled, so the first library that has the
        // symbol wins.
        for (size_t i = 0; i < handles.size() && *symbols[s].slot == nullptr; ++i) *symbols[s].slot = dlsym(handles[i], symbols[s].name);
        if (*symbols[s].slot == nullptr) {
            *failure = dlerror();
            // Slots before this one already hold addresses and later ones are untouched, so after
            // false the table is only partly filled.
            return false;
        }
    }
    return true;
}

void* SharedLibrary_Open(const char* path, const char** failure)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) *failure = dlerror();
    return module;
}

void* SharedLibrary_Symbol(void* module, const char* name) { return dlsym(module, name); }

void SharedLibrary_Close(void* module) { dlclose(module); }
