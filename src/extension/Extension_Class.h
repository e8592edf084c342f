// The extension packages of the game data file: a package owns its files
// and options, a file owns its functions, every object owns its texts
// (copies made with the memory manager; a setter frees the text it held).
#pragma once

#include <cstdint>

// A growable array of owned objects: resizing deletes the objects beyond
// the new count and creates default ones up to it (a negative count is 0).
template <typename T> class COwnedArray {
public:
    COwnedArray() = default;
    ~COwnedArray();
    COwnedArray(const COwnedArray&) = delete;
    COwnedArray& operator=(const COwnedArray&) = delete;
    void Resize(int32_t count);
    int32_t Count() const { return m_count; }
    // Null outside 0..count-1.
    T* Get(int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }

private:
    int32_t m_capacity = 0;
    T** m_items = nullptr;
    int32_t m_count = 0;
};

inline constexpr int32_t EXTENSION_MAX_ARGS = 16;
inline constexpr int32_t EXTENSION_KIND_STRING = 1;
inline constexpr int32_t EXTENSION_KIND_REAL = 2;

// One owned text: null or a copy.
class CExtensionText {
public:
    CExtensionText() = default;
    ~CExtensionText();
    CExtensionText(const CExtensionText&) = delete;
    CExtensionText& operator=(const CExtensionText&) = delete;
    void Set(const char* text);
    const char* Get() const { return m_text; }

private:
    char* m_text = nullptr;
};

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;
    const char* GetName() const { return m_name.Get(); }
    void SetName(const char* name) { m_name.Set(name); }
    const char* GetExternalName() const { return m_externalName.Get(); }
    void SetExternalName(const char* name) { m_externalName.Set(name); }
    int32_t GetCallingKind() const { return m_callingKind; }
    void SetCallingKind(int32_t kind) { m_callingKind = kind; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t GetArgCount() const { return m_argCount; }
    void SetArgCount(int32_t count) { m_argCount = count; }
    // The kind word of argument `index`: 2 (real) above 15.
    int32_t GetArgType(int32_t index) const;
    // Stored only for indexes 0 to 15.
    void SetArgType(int32_t index, int32_t kind);
    int32_t GetReturnType() const { return m_returnType; }
    void SetReturnType(int32_t kind) { m_returnType = kind; }

private:
    CExtensionText m_name;
    CExtensionText m_externalName;
    int32_t m_callingKind = 0;
    int32_t m_id = 0;
    int32_t m_argCount = -1;
    int32_t m_argTypes[EXTENSION_MAX_ARGS] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t m_returnType = EXTENSION_KIND_REAL;
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;
    const char* GetFileName() const { return m_fileName.Get(); }
    void SetFileName(const char* name) { m_fileName.Set(name); }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    const char* GetInitFunction() const { return m_initFunction.Get(); }
    void SetInitFunction(const char* name) { m_initFunction.Set(name); }
    const char* GetFinalFunction() const { return m_finalFunction.Get(); }
    void SetFinalFunction(const char* name) { m_finalFunction.Set(name); }
    void SetFunctionCount(int32_t count) { m_functions.Resize(count); }
    int32_t GetFunctionCount() const { return m_functions.Count(); }
    CExtensionFunction* GetFunction(int32_t index) const { return m_functions.Get(index); }

private:
    CExtensionText m_fileName;
    int32_t m_kind = 0;
    CExtensionText m_initFunction;
    CExtensionText m_finalFunction;
    COwnedArray<CExtensionFunction> m_functions;
};

inline constexpr int32_t EXTENSION_OPTION_BOOL = 0;
inline constexpr int32_t EXTENSION_OPTION_REAL = 1;
inline constexpr int32_t EXTENSION_OPTION_STRING = 2;

class CExtensionOption {
public:
    virtual ~CExtensionOption() = default;
    const char* GetName() const { return m_name.Get(); }
    void SetName(const char* name) { m_name.Set(name); }
    // The value in standard base64.
    const char* GetValue() const { return m_value.Get(); }
    void SetValue(const char* value) { m_value.Set(value); }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }

private:
    CExtensionText m_name;
    CExtensionText m_value;
    int32_t m_type = EXTENSION_OPTION_BOOL;
};

class CExtensionPackage {
public:
    // A new package's internal name is "temp" and a random number below 999.
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    const char* GetName() const { return m_name.Get(); }
    void SetName(const char* name) { m_name.Set(name); }
    const char* GetVersion() const { return m_version.Get(); }
    void SetVersion(const char* version) { m_version.Set(version); }
    const char* GetInternalName() const { return m_internalName.Get(); }
    void SetInternalName(const char* name) { m_internalName.Set(name); }
    const char* GetExtraText() const { return m_extraText.Get(); }
    void SetExtraText(const char* text) { m_extraText.Set(text); }
    void SetFileCount(int32_t count) { m_files.Resize(count); }
    int32_t GetFileCount() const { return m_files.Count(); }
    CExtensionFile* GetFile(int32_t index) const { return m_files.Get(index); }
    void SetOptionCount(int32_t count) { m_options.Resize(count); }
    int32_t GetOptionCount() const { return m_options.Count(); }
    CExtensionOption* GetOption(int32_t index) const { return m_options.Get(index); }

private:
    CExtensionText m_name;
    CExtensionText m_version;
    CExtensionText m_internalName;
    CExtensionText m_extraText;
    COwnedArray<CExtensionFile> m_files;
    COwnedArray<CExtensionOption> m_options;
};
