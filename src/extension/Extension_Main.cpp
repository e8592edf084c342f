/*
 * Keeps the single table of extension packages for the running game and answers lookups by slot
 * index, name or function id. Loading follows offsets downwards, from the chunk to packages, from
 * packages to files and options, and from files to functions, storing into the objects as it goes.
 * The first bad record stops the walk and the whole table is freed, so a half-read one never
 * remains. Option values stay encoded in the table and are decoded on each query.
 * Extension_InitNative sizes and fills its id tables from these packages, so it has to run after a
 * load.
 */
#include "extension/Extension_Main.h"

#include <cstdlib>
#include <cstring>

#include "base/Base64.h"
#include "base/DataSpan.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_GuiSize.h"
#include "platform/MemoryManager.h"

GuiSizeSettings g_GuiSize;

namespace {

// Owns the slot array and the packages in it; a slot stays null where the chunk gives offset 0.
CExtensionPackage** s_packages = nullptr;
// Counts slots, empty ones included, so an index matches the position in the chunk.
int32_t s_packageCount = 0;

// The native tables hold an entry for every function id up to the largest,
// so an id is bounded: a damaged one in the billions would have the load
// allocate and fill gigabytes. A game's ids count its extension functions.
constexpr int32_t kLargestFunctionId = (1 << 20) - 1;

// The EXTN reader: each record's words are checked before they are read.
class CExtnReader {
public:
    // Spans the whole data file and not just the chunk, because record offsets count from the
    // start of the file.
    CExtnReader(const uint8_t* file, int64_t size) : m_span(file, size) {}

    bool Package(uint32_t at, CExtensionPackage* package)
    {
        const char* texts[4];
        // Six words make 24 bytes: four text offsets, then the list offsets at +16 and +20. Words
        // has to come first, since Texts reads those words.
        if (!Words(at, 6) || !Texts(at, texts, 4)) return Fail("package", at);
        package->SetInternalName(texts[0]);
        package->SetName(texts[1]);
        package->SetVersion(texts[2]);
        package->SetExtraText(texts[3]);
        uint32_t files = 0, options = 0;
        const uint8_t* fileAt = nullptr;
        const uint8_t* optionAt = nullptr;
        if (!List(m_span.U32(at + 16), &files, &fileAt) || !List(m_span.U32(at + 20), &options, &optionAt)) return Fail("package list", at);
        package->SetFileCount(int32_t(files));
        package->SetOptionCount(int32_t(options));
        // A zero entry leaves the file at that index as SetFileCount made it, so later indices do
        // not shift. A failure below has already been reported, so only false is passed up.
        for (uint32_t i = 0; i < files; ++i)
            if (uint32_t record = ReadU32(fileAt + 4 * i); record != 0 && !File(record, package->GetFile(int32_t(i)))) return false;
        for (uint32_t i = 0; i < options; ++i)
            if (uint32_t record = ReadU32(optionAt + 4 * i); record != 0 && !Option(record, package->GetOption(int32_t(i)))) return false;
        return true;
    }

private:
    bool File(uint32_t at, CExtensionFile* file)
    {
        const char* texts[3];
        if (!Words(at, 5) || !Texts(at, texts, 3)) return Fail("file", at);
        const uint32_t functions = m_span.U32(at + 16);
        // The function offsets follow the five fixed words inline, so the record's size is known
        // only once the count is read. Two functions need 7 words, 28 bytes, with offsets at +20
        // and +24. The sum is 64-bit so that a count near 2^32 cannot wrap to a small size.
        if (!Words(at, 5 + uint64_t(functions))) return Fail("file", at);
        file->SetFileName(texts[0]);
        file->SetFinalFunction(texts[1]);
        file->SetInitFunction(texts[2]);
        file->SetKind(int32_t(m_span.U32(at + 12)));
        file->SetFunctionCount(int32_t(functions));
        for (uint32_t i = 0; i < functions; ++i) {
            const uint32_t record = m_span.U32(at + 20 + 4 * i);
            if (record != 0 && !Function(record, file->GetFunction(int32_t(i)))) return false;
        }
        return true;
    }

    bool Function(uint32_t at, CExtensionFunction* function)
    {
        if (!Words(at, 6)) return Fail("function", at);
        const uint32_t args = m_span.U32(at + 20);
        const char* name = nullptr;
        const char* externalName = nullptr;
        if (!Words(at, 6 + uint64_t(args)) || !m_span.Text(m_span.U32(at), &name) || !m_span.Text(m_span.U32(at + 16), &externalName))
            return Fail("function", at);
        const int32_t id = int32_t(m_span.U32(at + 4));
        // The id is compared as signed: 1048575 is accepted and 1048576 fails the load, while a
        // word of 0xFFFFFFFF becomes -1 and passes. Negative ids get no entry in the native
        // tables, and Extension_FindFunctionId does not return them.
        if (id > kLargestFunctionId) {
            Error_FailLoad("Error on load\nEXTN: the function record at %u gives id %d, beyond %d\n", at, id, kLargestFunctionId);
            return false;
        }
        function->SetName(name);
        function->SetId(id);
        function->SetCallingKind(int32_t(m_span.U32(at + 8)));
        function->SetReturnType(int32_t(m_span.U32(at + 12)));
        function->SetExternalName(externalName);
        // The declared count is kept even above EXTENSION_MAX_ARGS, though types are stored only
        // up to that limit. The binder needs the true count to refuse such a declaration.
        function->SetArgCount(int32_t(args));
        for (uint32_t i = 0; i < args && i < uint32_t(EXTENSION_MAX_ARGS); ++i) function->SetArgType(int32_t(i), int32_t(m_span.U32(at + 24 + 4 * i)));
        return true;
    }

    bool Option(uint32_t at, CExtensionOption* option)
    {
        const char* texts[2];
        if (!Words(at, 3) || !Texts(at, texts, 2)) return Fail("option", at);
        option->SetName(texts[0]);
        option->SetValue(texts[1]);
        option->SetType(int32_t(m_span.U32(at + 8)));
        return true;
    }

    // Takes a 64-bit count so that the multiplication by 4 cannot overflow for counts read from
    // the file.
    bool Words(uint32_t at, uint64_t count) const { return m_span.Holds(at, 4 * count); }
    // Reads consecutive text offsets from the start of a record; the caller must have checked
    // those words already.
    bool Texts(uint32_t at, const char** texts, int32_t count) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (!m_span.Text(m_span.U32(at + 4 * uint32_t(i)), &texts[i])) return false;
        return true;
    }
    // A list offset of 0 is an empty list.
    bool List(uint32_t at, uint32_t* count, const uint8_t** entries) const
    {
        *count = 0;
        // With offset 0 the entries pointer is left untouched, which is harmless because a count
        // of 0 keeps the callers' loops from reading it.
        return at == 0 || m_span.List(at, 4, count, entries);
    }
    // Returns false in every case, so a caller can report and leave in one statement.
    static bool Fail(const char* what, uint32_t at)
    {
        Error_FailLoad("Error on load\nEXTN: the %s record at %u lies outside the data file\n", what, at);
        return false;
    }

    CDataSpan m_span;
};

template <typename Visit> void ForEachFunction(const CExtensionPackage* package, Visit visit)
{
    // A visitor returning true ends the walk over all files, not just the current one. The package
    // must not be null.
    for (int32_t f = 0; f < package->GetFileCount(); ++f) {
        const CExtensionFile* file = package->GetFile(f);
        for (int32_t n = 0; n < file->GetFunctionCount(); ++n)
            if (visit(file->GetFunction(n))) return;
    }
}

// Only the stored text may be null, and then it matches nothing; the name goes straight to strcmp.
bool Equal(const char* text, const char* name) { return text != nullptr && std::strcmp(text, name) == 0; }

// The option's base64 value decoded and typed: "True" alone is true, a
// real its leading decimal number, a string the text.
void DecodeOption(const CExtensionOption* option, RValue* out)
{
    const char* value = option->GetValue() != nullptr ? option->GetValue() : "";
    // Four base64 characters carry three bytes, and 4 are added as slack: "VHJ1ZQ==" has 8
    // characters, giving 6 + 4 = 10 bytes for the decoded "True".
    const int32_t size = int32_t(std::strlen(value) * 3 / 4 + 4);
    auto* decoded = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
    Base64_Decode(value, size, decoded, true);
    const char* text = reinterpret_cast<const char*>(decoded);
    switch (option->GetType()) {
    case EXTENSION_OPTION_BOOL: Value_InitBool(out, std::strcmp(text, "True") == 0); break;
    // strtod stops at the first character that does not fit: "12px" gives 12, and text with no
    // leading number gives 0.
    case EXTENSION_OPTION_REAL: Value_InitReal(out, std::strtod(text, nullptr)); break;
    case EXTENSION_OPTION_STRING: Value_InitStringCopy(out, text); break;
    default: Value_InitUndefined(out); break;
    }
    MEM_FREE(decoded);
}

} // namespace

bool Extension_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize)
{
    // Drops the previous table before anything is checked, so a chunk too short for a count
    // succeeds with no packages.
    Extension_FreePackages();
    if (length < 4) return true;
    const uint32_t count = ReadU32(chunk);
    // Dividing the length avoids the overflow that multiplying the count could cause. A chunk of
    // 12 bytes has room for (12 - 4) / 4 = 2 offsets.
    if (count > (length - 4) / 4) {
        Error_FailLoad("Error on load\nEXTN: %u packages do not fit the chunk of %u bytes\n", count, length);
        return false;
    }
    s_packages = static_cast<CExtensionPackage**>(MEM_ALLOC(sizeof(CExtensionPackage*) * (count > 0 ? count : 1)));
    // Slots must start null: after a failure Extension_FreePackages deletes every slot, including
    // those not yet reached.
    std::memset(s_packages, 0, sizeof(CExtensionPackage*) * (count > 0 ? count : 1));
    s_packageCount = int32_t(count);
    CExtnReader reader(file, fileSize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        if (at == 0) continue;
        // Stored in its slot before it is read, so a record that fails halfway is still freed with
        // the table.
        s_packages[i] = new CExtensionPackage;
        if (!reader.Package(at, s_packages[i])) {
            Extension_FreePackages();
            return false;
        }
    }
    return true;
}

// Leaves a null table and a count of 0, so it can be called again or before the first load.
// Pointers obtained from Extension_GetPackage dangle afterwards.
void Extension_FreePackages()
{
    for (int32_t i = 0; i < s_packageCount; ++i) delete s_packages[i];
    MEM_FREE(s_packages);
    s_packages = nullptr;
    s_packageCount = 0;
}

int32_t Extension_GetPackageCount() { return s_packageCount; }

CExtensionPackage* Extension_GetPackage(int32_t index) { return index >= 0 && index < s_packageCount ? s_packages[index] : nullptr; }

int32_t Extension_FindPackage(const char* name)
{
    // Empty slots still count: with slot 0 empty, a match in the next slot returns 1.
    for (int32_t i = 0; i < s_packageCount; ++i)
        if (s_packages[i] != nullptr && Equal(s_packages[i]->GetName(), name)) return i;
    return -1;
}

void Extension_GetVersion(int32_t package, RValue* out)
{
    Value_Free(out);
    const CExtensionPackage* p = Extension_GetPackage(package);
    if (p == nullptr) return Value_InitUndefined(out);
    Value_InitStringCopy(out, p->GetVersion() != nullptr ? p->GetVersion() : "");
}

void Extension_GetOptionCount(int32_t package, RValue* out)
{
    Value_Free(out);
    const CExtensionPackage* p = Extension_GetPackage(package);
    if (p == nullptr) return Value_InitUndefined(out);
    Value_InitReal(out, p->GetOptionCount());
}

void Extension_GetOptionNames(int32_t package, RValue* out)
{
    Value_Free(out);
    const CExtensionPackage* p = Extension_GetPackage(package);
    if (p == nullptr) return Value_InitUndefined(out);
    const int32_t count = p->GetOptionCount();
    auto* names = static_cast<ArrayPair*>(MEM_ALLOC(sizeof(ArrayPair) * size_t(count > 0 ? count : 1)));
    for (int32_t i = 0; i < count; ++i) {
        const char* name = p->GetOption(i)->GetName();
        // An unnamed option becomes "", keeping one entry per option in option order. The pair
        // only points at the name, which belongs to the option, so just the pair buffer is freed
        // below.
        names[i] = ArrayPair{0, name != nullptr ? name : ""};
    }
    Array_CreateFromPairs(out, names, count);
    MEM_FREE(names);
}

void Extension_GetOptionValue(int32_t package, const char* option, RValue* out)
{
    Value_Free(out);
    const CExtensionPackage* p = Extension_GetPackage(package);
    // A null package or option name skips the loop and ends in undefined. When names repeat, the
    // first option wins.
    for (int32_t i = 0; p != nullptr && option != nullptr && i < p->GetOptionCount(); ++i)
        if (Equal(p->GetOption(i)->GetName(), option)) return DecodeOption(p->GetOption(i), out);
    Value_InitUndefined(out);
}

void Extension_GetOptionStruct(int32_t package, RValue* out)
{
    Value_Free(out);
    const CExtensionPackage* p = Extension_GetPackage(package);
    if (p == nullptr) return Value_InitUndefined(out);
    Value_NewStruct(out);
    Struct_MakePlain(out);
    for (int32_t i = 0; i < p->GetOptionCount(); ++i) {
        const CExtensionOption* option = p->GetOption(i);
        // DecodeOption writes its target without releasing it, so each option gets a fresh value,
        // freed once the member is set.
        RValue value;
        DecodeOption(option, &value);
        out->obj->SetMemberValue(option->GetName() != nullptr ? option->GetName() : "", &value, VALUE_FLAGS_ALL);
        Value_Free(&value);
    }
}

CExtensionFunction* Extension_FindPackageFunction(const CExtensionPackage* package, const char* name)
{
    CExtensionFunction* found = nullptr;
    ForEachFunction(package, [&](CExtensionFunction* function) {
        // Either name can match on the same function, so an earlier function's plain name beats a
        // later one's external name.
        if (Equal(function->GetExternalName(), name) || Equal(function->GetName(), name)) found = function;
        return found != nullptr;
    });
    return found;
}

int32_t Extension_FindFunctionId(const char* name)
{
    for (int32_t i = 0; i < s_packageCount; ++i) {
        if (s_packages[i] == nullptr) continue;
        // If a package's first match has a negative id, the search moves to the next package and
        // not to a later match in the same one.
        if (const CExtensionFunction* function = Extension_FindPackageFunction(s_packages[i], name); function != nullptr && function->GetId() >= 0)
            return function->GetId();
    }
    return -1;
}

const char* Extension_GetFunctionName(int32_t id)
{
    for (int32_t i = 0; i < s_packageCount; ++i) {
        if (s_packages[i] == nullptr) continue;
        const CExtensionFunction* first = nullptr;
        ForEachFunction(s_packages[i], [&](CExtensionFunction* function) {
            if (function->GetId() == id) first = function;
            return first != nullptr;
        });
        // An unnamed first match likewise ends the search of its package: if package 0 holds id 7
        // unnamed and then id 7 as "b", "b" is passed over and package 1 is tried.
        if (first != nullptr && first->GetName() != nullptr && first->GetName()[0] != '\0') return first->GetName();
    }
    return nullptr;
}
