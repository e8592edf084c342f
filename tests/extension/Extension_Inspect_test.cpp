// Why a library cannot load, told from its header: made-up files of each
// kind the inspection tells apart, and the test extension itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extension/Extension_Native.h"

namespace extension_inspect_test {

using Bytes = std::vector<uint8_t>;

// Stores the value low byte first and grows the buffer with zeros when it is too short, so writing
// near the end can change the file's size.
void Put16(Bytes& bytes, size_t at, uint16_t value)
{
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, uint16_t(value));
    Put16(bytes, at + 2, uint16_t(value >> 16));
}

// A 256-byte "MZ" file whose PE header sits at `offset` with `signature`
// and `machine`.
Bytes Pe(uint32_t offset, uint32_t signature, uint16_t machine)
{
    Bytes bytes(256, 0);
    // Stored low byte first, 0x5A4D becomes the letters "MZ". The 32-bit field at byte 60 holds
    // the offset of the PE header.
    Put16(bytes, 0, 0x5A4D);
    Put32(bytes, 60, offset);
    // Without this check a far offset would make Put32 enlarge the file. Offset 250 just passes:
    // the signature and machine fill bytes 250 to 255, and the rest of the header has no room.
    if (offset + 6 <= bytes.size()) {
        Put32(bytes, offset, signature);
        Put16(bytes, offset + 4, machine);
    }
    return bytes;
}

// A 64-bit-sized ELF header of the class and machine.
Bytes Elf(uint8_t elfClass, uint16_t machine)
{
    Bytes bytes(128, 0);
    bytes[0] = 0x7F;
    bytes[1] = 'E';
    bytes[2] = 'L';
    bytes[3] = 'F';
    bytes[4] = elfClass;
    // The machine is a 16-bit field at byte 18 of the ELF header. The fields not set here stay
    // zero.
    Put16(bytes, 18, machine);
    return bytes;
}

// Pads the text with spaces up to the size, or cuts it there if it is longer, so a case can choose
// the file size apart from the content.
Bytes Text(const std::string& text, size_t size)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, ' ');
    return bytes;
}

// Every test gets a new temporary folder, which is removed with its files afterwards.
class ExplainLoadFailure : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qnext-inspect-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Write(const Bytes& bytes)
    {
        const std::string path = m_folder + "/lib.so";
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned. Opening it also empties the file left by the previous
        // case.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string m_folder;
};

TEST_F(ExplainLoadFailure, EachHeaderFaultHasItsText)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::string explanation;
    };
    // The 64-byte file is refused for its size before its signature is looked at. "hello" starts
    // with 0x68 and 0x65, which read low byte first as 0x6568. An x86 DLL is a definite mismatch,
    // while ARM and unnamed machines are only a possible one. Machine numbers are printed in
    // decimal, so 0x14C appears as 332.
    const Case cases[] = {
        {"an empty file", {}, "The file is empty."},
        {"64 bytes", Bytes(64, 0x4D), "The file is too small to be a valid DLL."},
        {"a text file", Text("hello", 100), "The file is not a valid DLL (expected a 0x5a4d signature, got 0x6568)."},
        {"a Mac library", [] {
             Bytes b = Text("", 100);
             // The two halves give the bytes CF FA ED FE, the magic number of a 64-bit Mach-O file
             // stored low byte first.
             Put16(b, 0, 0xFACF);
             Put16(b, 2, 0xFEED);
             return b;
         }(),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0xfacf). Looks like a Mac binary (DyLib)."},
        {"a PE offset past the end", Pe(250, 0x4550, 0x8664),
         "The file is not a valid DLL (file size of 256B is too small to fit a PE header at reported offset 250)."},
        {"no PE signature at the offset", Pe(128, 0x12345678, 0x8664),
         "The file is not a valid DLL (expected PE header at offset 128 to start with 0x00004550, got 0x12345678)."},
        {"an x86 DLL", Pe(128, 0x4550, 0x14C), "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64)."},
        {"an ARM DLL", Pe(128, 0x4550, 0x1C0), "Possible machine type mismatch - DLL is type 448 (ARM), game is type 34404 (x64/AMD64)."},
        {"an unnamed machine", Pe(128, 0x4550, 0x7777), "Possible machine type mismatch - DLL is type 30583 (Unknown), game is type 34404 (x64/AMD64)."},
        {"a DLL of the game's machine", Pe(128, 0x4550, 0x8664), ""},
        {"a 32-bit ELF", Elf(1, 62), "ELF class mismatch - library is class 1, game is class 2 (64-bit)."},
        {"an ELF of another machine", Elf(2, 183), "ELF machine mismatch - library is machine 183, game is machine 62 (x86-64)."},
        {"an ELF of the game's machine", Elf(2, 62), ""},
    };
    // An empty explanation means that the header shows no reason for the failure.
    for (const Case& c : cases) EXPECT_EQ(Extension_ExplainLoadFailure(Write(c.bytes).c_str()), c.explanation) << c.what;
}

TEST_F(ExplainLoadFailure, APathThatIsNoFile)
{
    EXPECT_EQ(Extension_ExplainLoadFailure((m_folder + "/none.so").c_str()), "File doesn't exist.");
    EXPECT_EQ(Extension_ExplainLoadFailure(m_folder.c_str()), "Path points to a directory, not a file.");
}

// Runs the inspection on a real library, so that a check too strict for actual files would be
// noticed.
TEST_F(ExplainLoadFailure, TheTestExtensionIsSound) { EXPECT_EQ(Extension_ExplainLoadFailure(QNEXT_MODULE), ""); }

} // namespace extension_inspect_test
