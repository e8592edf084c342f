#include "extension/Extension_Native.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_RunnerInterface.h"
#include "io/LoadSave.h"
#include "linux/SharedLibrary.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

namespace {

DLL_RFunction** s_natives = nullptr;
int32_t s_nativeCount = 0;
int32_t s_nativeCapacity = 0;

// Per extension function id: the native handle (-1 unbound) and the kind
// (-1 no native function, 0 native, 5 a file of kind 5, never called).
int32_t* s_handleOfId = nullptr;
int32_t* s_kindOfId = nullptr;
int32_t s_idCount = 0;

// Finalisation runs only for a game whose initialisation ran: a game that
// failed to load never calls into its extensions.
bool s_initialized = false;

// The last path explained, so a library named by several packages is
// inspected once.
std::optional<std::string> s_lastExplainedPath;
std::string s_lastExplanation;

constexpr const char* kMakerPackage = "Zebbosoft";
constexpr int32_t kKindNeverCalled = 5;
constexpr int32_t kGameMachine = 0x8664;

// Tried in turn when a name as given does not load: a Windows data file
// names "audio.dll" for the libaudio.so shipped beside it.
constexpr const char* kRetryPatterns[] = {"lib%s.so", "%s.so", "%s_x64.so", "lib%s_x64.so"};

// The initialisation export: the plain name, then the two Itanium names of
// `ZBExtensionInitialise(const ZBRunnerInterface*, size)` (the size is an
// unsigned long or an unsigned long long).
constexpr const char* kInitExports[] = {"ZBExtensionInitialise", "_Z21ZBExtensionInitialisePK17ZBRunnerInterfacem",
                                        "_Z21ZBExtensionInitialisePK17ZBRunnerInterfacey"};

bool IsScriptFile(const char* fileName)
{
    const char* dot = fileName != nullptr ? std::strrchr(fileName, '.') : nullptr;
    return dot == nullptr || std::strncmp(dot + 1, "qnl", 3) == 0;
}

bool IsMakerPackage(const CExtensionPackage* package)
{
    const char* internal = package->GetInternalName();
    return internal != nullptr && std::strcmp(internal, kMakerPackage) == 0;
}

// A name that stays inside the bundle: relative, with no ".." segment.
bool IsBundleName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    for (const char* at = name; *at != '\0';) {
        const size_t length = std::strcspn(at, "/\\");
        if (length == 2 && at[0] == '.' && at[1] == '.') return false;
        at += length;
        if (*at != '\0') ++at;
    }
    return true;
}

void CopyPath(char* out, int32_t size, const std::string& path)
{
    if (size <= 0) return;
    std::snprintf(out, size_t(size), "%s", path.c_str());
}

// The module of a record holding that library path; null for none.
void* SharedModule(const std::string& path)
{
    for (int32_t i = 0; i < s_nativeCount; ++i) {
        const DLL_RFunction* record = s_natives[i];
        if (record->module != nullptr && path == record->libraryPath) return record->module;
    }
    return nullptr;
}

// The module at a resolved path: one module per path, so two names of the
// same file share it.
void* OpenResolved(const std::string& path, const char** failure)
{
    if (path.empty()) {
        *failure = "no such file in the game bundle";
        return nullptr;
    }
    if (void* shared = SharedModule(path)) return shared;
    return SharedLibrary_Open(path.c_str(), failure);
}

// The names a library is looked for under, in order: as given, then (for
// a name with an extension) the retry patterns filled with its stem.
std::vector<std::string> CandidateNames(const char* name)
{
    std::vector<std::string> names = {name};
    std::string stem = name;
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos) return names;
    stem.resize(dot);
    for (const char* pattern : kRetryPatterns) {
        char candidate[PATH_MAX];
        std::snprintf(candidate, sizeof candidate, pattern, stem.c_str());
        names.emplace_back(candidate);
    }
    return names;
}

void ReportLoadFailure(const char* name, const std::string& firstPath, const std::string& failure)
{
    if (firstPath != s_lastExplainedPath) {
        s_lastExplainedPath = firstPath;
        s_lastExplanation = Extension_ExplainLoadFailure(firstPath.c_str());
    }
    const std::string& explanation = s_lastExplanation;
    g_OutputConsole.Output("LoadLibraryW(\"%s\") failed with error code %d (\"%s\")%s%s\n", firstPath.empty() ? name : firstPath.c_str(), 0,
                           failure.c_str(), explanation.empty() ? "" : ". ", explanation.c_str());
}

void GrowList()
{
    if (s_nativeCount < s_nativeCapacity) return;
    s_nativeCapacity = s_nativeCount + 5;
    s_natives = static_cast<DLL_RFunction**>(MEM_REALLOC(s_natives, sizeof(DLL_RFunction*) * size_t(s_nativeCapacity)));
}

// A record of a freed library is never taken again: a library defined
// anew after external_free is a new module with new addresses.
int32_t FindRecord(const char* libraryPath, const char* exportName)
{
    for (int32_t i = 0; i < s_nativeCount; ++i) {
        const DLL_RFunction* record = s_natives[i];
        if (record->module != nullptr && std::strcmp(record->libraryPath, libraryPath) == 0 && std::strcmp(record->exportName, exportName) == 0)
            return i;
    }
    return -1;
}

// The export and its name form; the caller's default form when none is
// found. Form 1's Windows decoration never occurs in an ELF file, but a
// form-1 declaration still finds its plain name first.
void* FindExport(void* module, const char* name, int32_t argCount, const int32_t* argIsString, int32_t* form)
{
    if (void* plain = SharedLibrary_Symbol(module, name)) {
        *form = EXTENSION_FORM_PLAIN;
        return plain;
    }
    int32_t bytes = 0;
    for (int32_t i = 0; i < argCount && i < EXTENSION_MAX_ARGS; ++i) bytes += argIsString != nullptr && argIsString[i] != 0 ? 4 : 8;
    char decorated[512];
    std::snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
    if (void* found = SharedLibrary_Symbol(module, decorated)) {
        *form = EXTENSION_FORM_DECORATED;
        return found;
    }
    // The built-in handler signature, void name(RValue&, CInstance*,
    // CInstance*, int, RValue*), by its Windows and its Itanium name.
    std::snprintf(decorated, sizeof decorated, "?%s@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z", name);
    void* builtin = SharedLibrary_Symbol(module, decorated);
    if (builtin == nullptr) {
        std::snprintf(decorated, sizeof decorated, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", std::strlen(name), name);
        builtin = SharedLibrary_Symbol(module, decorated);
    }
    if (builtin != nullptr) *form = EXTENSION_FORM_BUILTIN;
    return builtin;
}

bool DeclarationRefused(const char* name, int32_t argCount, const int32_t* argIsString)
{
    if (argCount > EXTENSION_MAX_ARGS) {
        g_DebugConsole.Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name, argCount);
        return true;
    }
    bool anyString = false;
    for (int32_t i = 0; i < argCount && argIsString != nullptr; ++i) anyString = anyString || argIsString[i] != 0;
    if (argCount > 4 && anyString) {
        g_DebugConsole.Output("ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n", name);
        return true;
    }
    return false;
}

void ReportMissingExport(const char* name, const char* libraryPath, int32_t argCount, const int32_t* argIsString)
{
    std::string flags;
    for (int32_t i = 0; i < argCount && i < EXTENSION_MAX_ARGS; ++i) {
        if (i > 0) flags += ", ";
        flags += argIsString[i] != 0 ? "1" : "0";
    }
    g_OutputConsole.Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name, libraryPath, flags.c_str());
}

DLL_RFunction* NewRecord(const char* libraryPath, void* module, const char* exportName, void* address, int32_t form)
{
    auto* record = static_cast<DLL_RFunction*>(MEM_ALLOC(sizeof(DLL_RFunction)));
    std::memset(record, 0, sizeof *record);
    record->libraryPath = MemoryManager_StrDup(libraryPath);
    record->module = module;
    record->exportName = MemoryManager_StrDup(exportName);
    record->address = address;
    record->form = form;
    return record;
}

// The engine functions an export named for callback registration gets:
// post a map as an event, make a map, add a real, add a text.
void RegisterCallbacks(void* address)
{
    const ZBRunnerInterface& table = RunnerInterface_Get();
    reinterpret_cast<void (*)(void*, void*, void*, void*)>(address)(table.slots[45], table.slots[47], table.slots[48], table.slots[49]);
}

int32_t LargestFunctionId()
{
    int32_t largest = -1;
    for (int32_t p = 0; p < Extension_GetPackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr || IsMakerPackage(package)) continue;
        for (int32_t f = 0; f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            for (int32_t i = 0; file != nullptr && i < file->GetFunctionCount(); ++i)
                if (const CExtensionFunction* function = file->GetFunction(i); function != nullptr && function->GetId() > largest) largest = function->GetId();
        }
    }
    return largest;
}

void CallInitExport(void* module, const char* libraryPath)
{
    for (const char* name : kInitExports) {
        const int32_t handle = Extension_BindFunction(module, libraryPath, name, EXTENSION_FORM_PLAIN, 0, nullptr, false);
        if (handle < 0) continue;
        // The table lives for the call only: the extension copies it.
        const ZBRunnerInterface table = RunnerInterface_Get();
        reinterpret_cast<void (*)(const ZBRunnerInterface*, uint64_t)>(s_natives[handle]->address)(&table, sizeof table);
        return;
    }
}

void BindFile(const CExtensionFile* file)
{
    char path[PATH_MAX];
    void* module = Extension_LoadDLL(file->GetFileName(), path, sizeof path);
    for (int32_t i = 0; i < file->GetFunctionCount(); ++i) {
        const CExtensionFunction* function = file->GetFunction(i);
        if (function == nullptr) continue;
        int32_t flags[EXTENSION_MAX_ARGS];
        for (int32_t a = 0; a < EXTENSION_MAX_ARGS; ++a) flags[a] = function->GetArgType(a) == EXTENSION_KIND_STRING ? 1 : 0;
        const int32_t handle = Extension_BindFunction(module, path, function->GetExternalName() != nullptr ? function->GetExternalName() : "",
                                                      function->GetCallingKind() == 12 ? EXTENSION_FORM_PLAIN : EXTENSION_FORM_DECORATED,
                                                      function->GetArgCount(), flags, function->GetReturnType() == EXTENSION_KIND_STRING);
        const int32_t id = function->GetId();
        if (id < 0 || id >= s_idCount) continue;
        s_handleOfId[id] = handle;
        s_kindOfId[id] = file->GetKind() == kKindNeverCalled ? kKindNeverCalled : 0;
    }
    if (module != nullptr) CallInitExport(module, path);
}

// A temporary instance for self and other of an initialisation run.
class CTemporaryInstance {
public:
    CTemporaryInstance() : m_instance(new CInstance(0, 0, 0, Object_InternalIndex(), false)) {}
    ~CTemporaryInstance() { delete m_instance; }
    CTemporaryInstance(const CTemporaryInstance&) = delete;
    CTemporaryInstance& operator=(const CTemporaryInstance&) = delete;
    CInstance* Get() const { return m_instance; }

private:
    CInstance* m_instance;
};

bool RunFileFunction(const CExtensionPackage* package, const char* name, const char* missing)
{
    CTemporaryInstance instance;
    RValue result;
    Value_InitUndefined(&result);
    const std::string scriptName = std::string("qnl_Script_") + name;
    if (const int32_t script = Script_FindByName(scriptName.c_str()); script >= 0) {
        const int32_t id = script < 100000 ? script + 100000 : script;
        const bool ran = Script_PerformByIndex(id, instance.Get(), instance.Get(), 0, result, nullptr);
        Value_Free(&result);
        return ran;
    }
    const CExtensionFunction* function = Extension_FindPackageFunction(package, name);
    if (function == nullptr) {
        RaiseScriptError(missing, name);
        return false;
    }
    const int32_t id = function->GetId();
    if (id >= 0 && id < s_idCount && s_kindOfId[id] == 0) Extension_CallDLLFunction(instance.Get(), instance.Get(), s_handleOfId[id], 0, nullptr, &result);
    Value_Free(&result);
    return true;
}

bool RunFileFunctions(const char* (CExtensionFile::*which)() const, const char* missing)
{
    for (int32_t p = 0; p < Extension_GetPackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        for (int32_t f = 0; package != nullptr && f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            const char* name = file != nullptr ? (file->*which)() : nullptr;
            if (name != nullptr && name[0] != '\0' && !RunFileFunction(package, name, missing)) return false;
        }
    }
    return true;
}

// The first token of the "|"-separated list that names a file of the game.
std::string FirstExistingFile(const char* files)
{
    std::string list = files;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find('|', at), list.size());
        const std::string token = list.substr(at, end - at);
        if (!token.empty() && !Extension_ResolvePath(token.c_str()).empty()) return token;
        at = end + 1;
    }
    return "";
}

} // namespace

std::string Extension_ResolvePath(const char* name)
{
    if (!IsBundleName(name)) return "";
    // Whatever the bundle holds under the name (a folder too) resolves, so
    // that a failed load can say what is wrong with it.
    const std::string path = LoadSave_BundlePath(name);
    char real[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), real) != nullptr ? std::string(real) : "";
}

void* Extension_LoadDLL(const char* name, char* path, int32_t size)
{
    CopyPath(path, size, "");
    if (name == nullptr) name = "";
    if (g_Options.wallpaper) {
        g_OutputConsole.Output("Unable to load DLL %s in Live Wallpaper\n", name);
        return nullptr;
    }
    // The loader's text lasts only until its next call: the first failure
    // is kept as a copy while the retries run.
    std::string first;
    std::string firstFailure = "?";
    bool isFirst = true;
    for (const std::string& candidate : CandidateNames(name)) {
        const std::string resolved = Extension_ResolvePath(candidate.c_str());
        const char* failure = nullptr;
        if (void* module = OpenResolved(resolved, &failure)) {
            CopyPath(path, size, resolved);
            return module;
        }
        if (isFirst) {
            first = resolved;
            if (failure != nullptr) firstFailure = failure;
            isFirst = false;
        }
    }
    ReportLoadFailure(name, first, firstFailure);
    return nullptr;
}

int32_t Extension_BindFunction(void* module, const char* libraryPath, const char* exportName, int32_t defaultForm, int32_t argCount,
                               const int32_t* argIsString, bool resultIsString)
{
    if (module == nullptr) return -1;
    int32_t handle = FindRecord(libraryPath, exportName);
    int32_t form = handle >= 0 ? s_natives[handle]->form : defaultForm;
    void* address = nullptr;
    if (handle < 0) {
        GrowList();
        address = FindExport(module, exportName, argCount, argIsString, &form);
    }
    // A record taken again is checked as well: its new declaration is the
    // one its calls will use.
    if (form != EXTENSION_FORM_BUILTIN && DeclarationRefused(exportName, argCount, argIsString)) return -1;
    if (handle < 0) {
        if (address == nullptr) {
            if (argIsString != nullptr) ReportMissingExport(exportName, libraryPath, argCount, argIsString);
            return -1;
        }
        handle = s_nativeCount++;
        s_natives[handle] = NewRecord(libraryPath, module, exportName, address, form);
    }
    DLL_RFunction* record = s_natives[handle];
    record->argCount = argCount;
    for (int32_t i = 0; i < EXTENSION_MAX_ARGS; ++i) record->argIsString[i] = argIsString != nullptr && argIsString[i] != 0 ? 1 : 0;
    record->resultIsString = resultIsString ? 1 : 0;
    if (std::strstr(exportName, "RegisterCallbacks") != nullptr) RegisterCallbacks(record->address);
    return handle;
}

void Extension_InitNative()
{
    // A relaunched game reads its packages again.
    MEM_FREE(s_handleOfId);
    MEM_FREE(s_kindOfId);
    s_idCount = LargestFunctionId() + 1;
    s_handleOfId = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(s_idCount + 1)));
    s_kindOfId = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(s_idCount + 1)));
    for (int32_t i = 0; i < s_idCount; ++i) s_handleOfId[i] = s_kindOfId[i] = -1;
    for (int32_t p = 0; p < Extension_GetPackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr || IsMakerPackage(package)) continue;
        for (int32_t f = 0; f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            if (file != nullptr && !IsScriptFile(file->GetFileName())) BindFile(file);
        }
    }
}

int32_t Extension_DefineExternal(const char* library, const char* function, int32_t callType, int32_t argCount, const int32_t* argIsString,
                                 bool resultIsString)
{
    char path[PATH_MAX];
    void* module = Extension_LoadDLL(library, path, sizeof path);
    // Records keep the path the module loaded from, so that external_free
    // of the same name finds them and two names of one file share a module.
    return Extension_BindFunction(module, path, function, callType, argCount, argIsString, resultIsString);
}

void Extension_FreeExternal(const char* library)
{
    if (library == nullptr) return;
    std::string path;
    for (const std::string& candidate : CandidateNames(library)) {
        path = Extension_ResolvePath(candidate.c_str());
        if (!path.empty()) break;
    }
    if (path.empty()) return;
    void* module = nullptr;
    for (int32_t i = 0; i < s_nativeCount; ++i) {
        DLL_RFunction* record = s_natives[i];
        if (record->module == nullptr || path != record->libraryPath) continue;
        if (module == nullptr) module = record->module;
        record->module = nullptr;
    }
    if (module != nullptr) SharedLibrary_Close(module);
}

bool Extension_Initialize()
{
    s_initialized = true;
    return RunFileFunctions(&CExtensionFile::GetInitFunction, "Could not locate initialization function %s");
}

bool Extension_Finalize()
{
    if (!s_initialized) return true;
    s_initialized = false;
    return RunFileFunctions(&CExtensionFile::GetFinalFunction, "Could not locate finalization function %s");
}

void Extension_LoadPreGraphicsDLL(const char* files, const char* exportName, const char* argument)
{
    const std::string file = FirstExistingFile(files);
    if (file.empty()) {
        g_DebugConsole.Output("Failed to initialized extension, tried files: %s.\n", files);
        return;
    }
    char path[PATH_MAX];
    void* module = Extension_LoadDLL(file.c_str(), path, sizeof path);
    if (module == nullptr) return;
    const int32_t oneString[EXTENSION_MAX_ARGS] = {1};
    int32_t form = EXTENSION_FORM_PLAIN;
    void* address = FindExport(module, exportName, 1, oneString, &form);
    if (address == nullptr) {
        ReportMissingExport(exportName, path, 1, oneString);
        return;
    }
    if (form != EXTENSION_FORM_BUILTIN) {
        reinterpret_cast<void (*)(const char*)>(address)(argument);
        return;
    }
    // A built-in-shaped export gets what its signature declares: a result
    // and the argument text as its one argument value.
    RValue result;
    Value_InitUndefined(&result);
    RValue text;
    Value_InitStringCopy(&text, argument);
    reinterpret_cast<BuiltinHandler>(address)(result, nullptr, nullptr, 1, &text);
    Value_Free(&text);
    Value_Free(&result);
}

DLL_RFunction* Extension_GetNativeFunction(int32_t handle) { return handle >= 0 && handle < s_nativeCount ? s_natives[handle] : nullptr; }

int32_t Extension_GetNativeHandle(int32_t id, int32_t* kind)
{
    if (id < 0 || id >= s_idCount) {
        *kind = -1;
        return -1;
    }
    *kind = s_kindOfId[id];
    return s_handleOfId[id];
}

void Extension_FreeNative()
{
    for (int32_t i = 0; i < s_nativeCount; ++i) {
        MEM_FREE(s_natives[i]->libraryPath);
        MEM_FREE(s_natives[i]->exportName);
        MEM_FREE(s_natives[i]);
    }
    MEM_FREE(s_natives);
    MEM_FREE(s_handleOfId);
    MEM_FREE(s_kindOfId);
    s_natives = nullptr;
    s_handleOfId = s_kindOfId = nullptr;
    s_nativeCount = s_nativeCapacity = s_idCount = 0;
    s_initialized = false;
    s_lastExplainedPath.reset();
    s_lastExplanation.clear();
}
