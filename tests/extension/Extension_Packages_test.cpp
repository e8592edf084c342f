/*
 * Builds data files holding an EXTN chunk, loads them through Extension_LoadChunk and checks the
 * package table that results. BuiltExtensions keeps the whole file in memory, because the chunk's
 * records refer to each other by offsets from the file's start. The loaded packages live in global
 * state, which the fixture frees after each test. The tests cover lookups of packages, functions
 * and options, the default objects, and loads that must fail because one word of the file was
 * damaged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/ObjectBase.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Extensions.h"
#include "datafile/Variables.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_Main.h"

namespace extension_packages_test {

using datafile::ExtensionFileRecord;
using datafile::ExtensionFunctionRecord;
using datafile::ExtensionOptionRecord;
using datafile::ExtensionPackageRecord;

// A built data file holding only the EXTN chunk, and where its body lies.
struct BuiltExtensions {
    std::vector<uint8_t> bytes;
    // The offset of the chunk's body from the start of bytes, which is also the base for Word and
    // Poke.
    size_t body = 0;
    uint32_t length = 0;

    // An empty optional in the list becomes an empty package slot, which still takes up an index.
    explicit BuiltExtensions(const std::vector<std::optional<ExtensionPackageRecord>>& packages)
    {
        datafile::DataFile file;
        datafile::Extensions_AddChunk(file, packages);
        bytes = file.Build();
        const datafile::ChunkSpan span = datafile::FindChunk(bytes, "EXTN");
        body = span.offset;
        length = uint32_t(span.length);
    }
    // Passes the chunk and the whole file with its size, since the offsets in the chunk count from
    // the file's start and have to be checked against its end.
    bool Load() const { return Extension_LoadChunk(bytes.data() + body, length, bytes.data(), int64_t(bytes.size())); }
    // Overwrites one word at an offset from the file's start. There is no bounds check here, so
    // the caller must give a position inside the file.
    void Poke(size_t at, uint32_t word) { std::memcpy(bytes.data() + at, &word, 4); }
    uint32_t Word(size_t at) const { return datafile::ReadU32(bytes, at); }
};

ExtensionFunctionRecord Function(const std::string& name, int32_t id, const std::string& externalName = "")
{
    ExtensionFunctionRecord f;
    f.name = name;
    f.id = id;
    // The external name falls back to the name, so a test has to give it only when the two should
    // differ.
    f.externalName = externalName.empty() ? name : externalName;
    return f;
}

// The internal name, name and version all differ, so a lookup that used the wrong field would be
// noticed. The package gets one file, which holds all the given functions.
ExtensionPackageRecord Package(const std::string& name, std::vector<std::optional<ExtensionFunctionRecord>> functions = {})
{
    ExtensionPackageRecord p;
    p.internalName = "internal_" + name;
    p.name = name;
    p.version = "1.2." + name;
    ExtensionFileRecord file;
    file.fileName = name + ".so";
    file.functions = std::move(functions);
    p.files = {file};
    return p;
}

class Packages : public testing::Test {
protected:
    // The package table is global, so it has to be emptied before the next test loads its own.
    void TearDown() override { Extension_FreePackages(); }
};

TEST_F(Packages, AnEmptySlotIsSkippedAndPackagesAreFoundByNameNotInternalName)
{
    const BuiltExtensions built({std::nullopt, Package("alpha"), Package("beta")});
    ASSERT_TRUE(built.Load());
    // The empty slot counts towards the total and keeps its index, so alpha is package 1 and not
    // 0.
    EXPECT_EQ(Extension_GetPackageCount(), 3);
    EXPECT_EQ(Extension_GetPackage(0), nullptr);
    EXPECT_EQ(Extension_FindPackage("alpha"), 1);
    EXPECT_EQ(Extension_FindPackage("beta"), 2);
    EXPECT_EQ(Extension_FindPackage("internal_alpha"), -1);
    EXPECT_EQ(Extension_FindPackage("Alpha"), -1) << "case-sensitive";
    RValue version;
    Value_InitUndefined(&version);
    Extension_GetVersion(2, &version);
    EXPECT_STREQ(Value_GetStringText(&version), "1.2.beta");
    // Slot 0 is empty, -1 is below the range and 3 is just past it. The value held beta's version
    // before the first round, so undefined shows that the result is written even when there is no
    // package.
    for (int32_t outside : {0, -1, 3}) {
        Extension_GetVersion(outside, &version);
        EXPECT_EQ(Value_Kind(&version), VALUE_UNDEFINED) << outside;
    }
}

TEST_F(Packages, FunctionsAreFoundInTheLowerPackageFirstAndNamedPastEmptyNames)
{
    // This function can be found only through its external name, and it shares id 7 with a named
    // function in the second package.
    ExtensionFunctionRecord unnamed = Function("", 7, "shared_export");
    const BuiltExtensions built({Package("first", {Function("twice", 3), unnamed, std::nullopt}),
                                 Package("second", {Function("twice", 4), Function("other", 7, "other_export")})});
    ASSERT_TRUE(built.Load());
    struct Case {
        const char* name;
        int32_t id;
    };
    // Both the name and the external name match. "twice" exists in both packages, and the lower
    // package wins with id 3.
    for (const Case& c : {Case{"twice", 3}, Case{"shared_export", 7}, Case{"other_export", 7}, Case{"other", 7}, Case{"none", -1}})
        EXPECT_EQ(Extension_FindFunctionId(c.name), c.id) << c.name;
    EXPECT_STREQ(Extension_GetFunctionName(3), "twice");
    // The search by id goes on past the function without a name and takes the next one with id 7.
    EXPECT_STREQ(Extension_GetFunctionName(7), "other") << "the first package's function 7 has no name";
    EXPECT_EQ(Extension_GetFunctionName(9), nullptr);
    // The third function record is empty, yet it still gets an object, with -1 arguments and
    // return type 2.
    const CExtensionFunction* blank = Extension_GetPackage(0)->GetFile(0)->GetFunction(2);
    ASSERT_NE(blank, nullptr) << "an empty function slot keeps a default function";
    EXPECT_EQ(blank->GetArgCount(), -1);
    EXPECT_EQ(blank->GetReturnType(), 2);
    // A search limited to the second package gives its own "twice", id 4, where the search across
    // packages gives 3.
    EXPECT_EQ(Extension_FindPackageFunction(Extension_GetPackage(1), "twice")->GetId(), 4);
    EXPECT_EQ(Extension_FindPackageFunction(Extension_GetPackage(1), "missing"), nullptr);
}

TEST_F(Packages, OnlyTheFirstSixteenArgumentKindsAreKept)
{
    ExtensionFunctionRecord wide = Function("wide", 1);
    // The first sixteen kinds are 1 and the other four are 7, so a kind kept beyond the limit
    // would come back as 7.
    for (int32_t i = 0; i < 20; ++i) wide.argKinds.push_back(i < 16 ? 1 : 7);
    const BuiltExtensions built({Package("p", {wide})});
    ASSERT_TRUE(built.Load());
    const CExtensionFunction* f = Extension_GetPackage(0)->GetFile(0)->GetFunction(0);
    // The count still reports all 20 arguments, so it is no bound for the kinds that are kept.
    EXPECT_EQ(f->GetArgCount(), 20);
    EXPECT_EQ(f->GetArgType(15), 1);
    EXPECT_EQ(f->GetArgType(16), 2) << "above 15 the getter gives real";
}

TEST_F(Packages, OptionValuesAreDecodedByTheirType)
{
    struct Case {
        const char* value;
        int32_t type;
        uint32_t kind;
        double real;
        const char* text;
    };
    // Type 0 is true only for the exact text "True". Type 1 reads the number at the start of the
    // text, so "12abc" gives 12 and "abc" gives 0. Type 2 keeps the text, even an empty one, and
    // the unknown type 9 gives undefined.
    const Case cases[] = {
        {"True", 0, VALUE_BOOL, 1, nullptr}, {"true", 0, VALUE_BOOL, 0, nullptr},    {"True ", 0, VALUE_BOOL, 0, nullptr},
        {"12abc", 1, VALUE_REAL, 12, nullptr}, {"abc", 1, VALUE_REAL, 0, nullptr},   {"-2.5e1", 1, VALUE_REAL, -25, nullptr},
        {"hello", 2, VALUE_STRING, 0, "hello"}, {"", 2, VALUE_STRING, 0, ""},        {"x", 9, VALUE_UNDEFINED, 0, nullptr},
    };
    ExtensionPackageRecord package = Package("opts");
    // Options are named after their case number, and their values are stored as Base64, so the
    // load has to decode them.
    for (size_t i = 0; i < std::size(cases); ++i)
        package.options.push_back(ExtensionOptionRecord{"o" + std::to_string(i), datafile::Extensions_Base64(cases[i].value), cases[i].type});
    const BuiltExtensions built({package});
    ASSERT_TRUE(built.Load());
    RValue value;
    Value_InitUndefined(&value);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Extension_GetOptionValue(0, ("o" + std::to_string(i)).c_str(), &value);
        // Stops here on a wrong kind, because the next checks read the value as a string or a
        // number.
        ASSERT_EQ(Value_Kind(&value), c.kind) << c.value;
        if (c.kind == VALUE_STRING) {
            EXPECT_STREQ(Value_GetStringText(&value), c.text);
        } else if (c.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(Value_ToReal(&value), c.real) << c.value;
        }
    }
    Extension_GetOptionValue(0, "missing", &value);
    EXPECT_EQ(Value_Kind(&value), VALUE_UNDEFINED);
    Extension_GetOptionCount(0, &value);
    EXPECT_EQ(Value_ToReal(&value), double(std::size(cases)));
    Extension_GetOptionNames(0, &value);
    ASSERT_EQ(Array_GetLength(&value), int32_t(std::size(cases)));
    // The names keep the order of the file, so item 8 is the last of the nine.
    EXPECT_STREQ(Value_GetStringText(&value.arr->items[8]), "o8");
    Extension_GetOptionStruct(0, &value);
    ASSERT_EQ(Value_Kind(&value), VALUE_OBJECT);
    // "o3" is the case "12abc", so the struct holds the decoded number and not the stored text.
    const RValue* member = value.obj->FindMember("o3");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(Value_ToReal(member), 12);
    // The value still holds the option struct at this point and has to give it up.
    Value_Free(&value);
}

TEST_F(Packages, ANewPackageHasATemporaryInternalNameAndNothingElse)
{
    // Made directly, without loading a file, to see what the constructor alone sets.
    const CExtensionPackage package;
    const std::string name = package.GetInternalName();
    // A search that may match only at position 0 is a test for the prefix. The digits after its
    // four letters must make a number below 999.
    ASSERT_EQ(name.rfind("temp", 0), 0u) << name;
    EXPECT_LT(std::stoi(name.substr(4)), 999);
    EXPECT_EQ(package.GetName(), nullptr);
    EXPECT_EQ(package.GetFileCount(), 0);
    EXPECT_EQ(package.GetOptionCount(), 0);
}

TEST_F(Packages, ResizingDeletesAndCreatesObjectsAndANegativeCountIsZero)
{
    CExtensionFile file;
    file.SetFunctionCount(3);
    // The name marks the object in slot 2. Shrinking to two functions deletes it, so growing back
    // must give a new object without the name.
    file.GetFunction(2)->SetName("kept?");
    file.SetFunctionCount(2);
    EXPECT_EQ(file.GetFunction(2), nullptr);
    file.SetFunctionCount(3);
    EXPECT_EQ(file.GetFunction(2)->GetName(), nullptr) << "a fresh default function";
    file.SetFunctionCount(-4);
    EXPECT_EQ(file.GetFunctionCount(), 0);
}

// Each case damages one word of a built file: the load fails naming EXTN
// and leaves no table.
TEST_F(Packages, ARecordOrTextOutsideTheDataFileFailsTheLoad)
{
    // One function and one option make sure that every list in the file has a record to damage.
    ExtensionPackageRecord package = Package("p", {Function("f", 1)});
    package.options = {ExtensionOptionRecord{"o", "VHJ1ZQ==", 0}};
    struct Case {
        const char* title;
        // The word to damage, found from the body's first package offset.
        size_t (*at)(const BuiltExtensions& b);
        uint32_t word;
    };
    // The positions follow the file's own offsets. The body starts with the package count, then
    // the first package's offset. In a package, the name is at 4, the file list at 16 and the
    // option list at 20. A list starts with its count, so its first entry's offset is at 4.
    const Case cases[] = {
        {"a package past the end", [](const BuiltExtensions& b) { return b.body + 4; }, 0x7FFFFFF0},
        {"a package count beyond the chunk", [](const BuiltExtensions& b) { return b.body; }, 1000},
        {"a name text past the end", [](const BuiltExtensions& b) { return size_t(b.Word(b.body + 4)) + 4; }, 0x7FFFFFF0},
        {"a file list past the end", [](const BuiltExtensions& b) { return size_t(b.Word(b.body + 4)) + 16; }, 0x7FFFFFF0},
        {"an option list count beyond the file",
         [](const BuiltExtensions& b) { return size_t(b.Word(size_t(b.Word(b.body + 4)) + 20)); }, 0x10000000},
        {"a function count beyond the file",
         [](const BuiltExtensions& b) {
             const size_t files = b.Word(size_t(b.Word(b.body + 4)) + 16);
             // In a file record the function count is at byte 16, and the first function's offset
             // follows at 20.
             return size_t(b.Word(files + 4)) + 16;
         },
         0x10000000},
        {"a function id the native tables cannot hold",
         [](const BuiltExtensions& b) {
             const size_t files = b.Word(size_t(b.Word(b.body + 4)) + 16);
             const size_t function = b.Word(size_t(b.Word(files + 4)) + 20);
             // The id is the second word of a function record. The function is still within the
             // file, so only the size of its id can make the load fail.
             return function + 4;
         },
         0x40000000},
    };
    for (const Case& c : cases) {
        // Built anew for every case, so the damage of one does not carry over to the next.
        BuiltExtensions built({package});
        // The good load proves that the poked word alone causes the failure. It also fills the
        // table, so the count of 0 at the end shows that a failed load drops the earlier packages
        // too.
        ASSERT_TRUE(built.Load()) << c.title << ": the undamaged file loads";
        // The position is worked out before the word is changed, while the offsets it follows are
        // still intact.
        built.Poke(c.at(built), c.word);
        // Each case's load failure is the first of its run.
        g_ErrorQuitting = false;
        const std::string report = ScriptError_Capture([&] { EXPECT_FALSE(built.Load()) << c.title; });
        // Compares only the start of the report, as the rest depends on the case.
        EXPECT_EQ(report.rfind("Error on load\nEXTN: ", 0), 0u) << c.title << ": " << report;
        EXPECT_EQ(Extension_GetPackageCount(), 0) << c.title;
    }
}

} // namespace extension_packages_test
