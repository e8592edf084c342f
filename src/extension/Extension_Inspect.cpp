// Why a library would not load, read from its header: a Windows DLL gets
// the PE checks a game built for Windows expects, an ELF file our own check
// of its class and machine.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "extension/Extension_Native.h"

namespace {

constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint8_t kElfClass64 = 2;
constexpr uint16_t kElfMachineX86_64 = 62;

struct MachineName {
    uint16_t value;
    const char* name;
};

// Searched from the front by MachineNameOf; a value that is not listed reads as "Unknown".
constexpr MachineName kMachineNames[] = {
    {0x1, "TARGET_HOST"}, {0x14C, "x86/I386"},  {0x162, "R3000"},     {0x166, "R4000"},     {0x168, "R10000"},   {0x169, "WCEMIPSV2"},
    {0x184, "ALPHA"},     {0x1A2, "SH3"},       {0x1A3, "SH3DSP"},    {0x1A4, "SH3E"},      {0x1A6, "SH4"},      {0x1A8, "SH5"},
    {0x1C0, "ARM"},       {0x1C2, "THUMB"},     {0x1C4, "ARMNT"},     {0x1D3, "AM33"},      {0x1F0, "POWERPC"},  {0x1F1, "POWERPCFP"},
    {0x200, "IA64"},      {0x266, "MIPS16"},    {0x284, "ALPHA64"},   {0x366, "MIPSFPU"},   {0x466, "MIPSFPU16"}, {0x520, "TRICORE"},
    {0xCEF, "CEF"},       {0xEBC, "EBC"},       {0x8664, "x64/AMD64"}, {0x9041, "M32R"},    {0xAA64, "ARM64"},   {0xC0EE, "CEE"},
};

const char* MachineNameOf(uint16_t value)
{
    for (const MachineName& machine : kMachineNames)
        if (machine.value == value) return machine.name;
    return "Unknown";
}

// Closes the file however the inspection ends.
class CInspectedFile {
public:
    // A failed open leaves a null handle, which Read does not test, so callers check IsOpen before
    // the first read.
    explicit CInspectedFile(const char* path) : m_file(std::fopen(path, "rb")) {}
    ~CInspectedFile()
    {
        if (m_file != nullptr) std::fclose(m_file);
    }
    CInspectedFile(const CInspectedFile&) = delete;
    CInspectedFile& operator=(const CInspectedFile&) = delete;
    bool IsOpen() const { return m_file != nullptr; }
    // Little-endian reads at an offset; false when the bytes are not there.
    bool Read(long at, void* out, size_t size) { return std::fseek(m_file, at, SEEK_SET) == 0 && std::fread(out, 1, size, m_file) == size; }
    // Built byte by byte, so the result does not depend on the host's byte order: file bytes 4D 5A
    // give 0x5A4D.
    bool U16(long at, uint16_t* out)
    {
        uint8_t b[2];
        if (!Read(at, b, 2)) return false;
        *out = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(long at, uint32_t* out)
    {
        uint8_t b[4];
        if (!Read(at, b, 4)) return false;
        *out = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }

private:
    FILE* m_file;
};

// The text is cut at 255 characters. Values pass as C variadic arguments, where uint8_t and
// uint16_t widen to int, which is why %d fits them.
std::string Printed(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Our own texts: a sound x86-64 ELF library has nothing to explain.
std::string ExplainElf(CInspectedFile& file)
{
    // In an ELF header the class is the single byte at offset 4 and the machine the two bytes at
    // offset 18.
    uint8_t elfClass = 0;
    uint16_t machine = 0;
    if (!file.Read(4, &elfClass, 1) || !file.U16(18, &machine)) return "The ELF header of the file cannot be read.";
    if (elfClass != kElfClass64) return Printed("ELF class mismatch - library is class %d, game is class %d (64-bit).", elfClass, kElfClass64);
    if (machine != kElfMachineX86_64) return Printed("ELF machine mismatch - library is machine %d, game is machine %d (x86-64).", machine, kElfMachineX86_64);
    return "";
}

// Tells Mach-O files by their first four bytes, read as two little-endian halves: CF FA ED FE
// gives 0xFACF and 0xFEED, and the fat header CA FE BA BE gives 0xFECA and 0xBEBA. The hint starts
// with a space because it is appended to a finished sentence.
std::string SignatureHint(CInspectedFile& file, uint16_t signature)
{
    uint16_t next = 0;
    if (!file.U16(2, &next)) return "";
    if ((signature == 0xFACE || signature == 0xFACF) && next == 0xFEED) return " Looks like a Mac binary (DyLib).";
    if (signature == 0xFECA && next == 0xBEBA) return " Looks like a Mac binary (DyLib).";
    return "";
}

std::string ExplainPe(CInspectedFile& file, long size)
{
    uint32_t offset = 0;
    // The DOS header keeps the PE header's offset in bytes 60 to 63; the caller has already turned
    // away files of 64 bytes or less.
    if (!file.U32(60, &offset)) return "Couldn't read the PE offset from the file.";
    uint32_t header = 0;
    // The sum is made in 64 bits because the offset comes from the file: 0xFFFFFFF0 + 18 would
    // wrap to 2 in 32 bits and pass. With offset 128 a file needs at least 147 bytes.
    if (uint64_t(offset) + 18 >= uint64_t(size) || !file.U32(long(offset), &header))
        return Printed("The file is not a valid DLL (file size of %ldB is too small to fit a PE header at reported offset %u).", size, offset);
    if (header != 0x00004550)
        return Printed("The file is not a valid DLL (expected PE header at offset %u to start with 0x00004550, got 0x%08x).", offset, header);
    uint16_t machine = 0;
    // The machine field follows the four signature bytes "PE\0\0".
    if (!file.U16(long(offset) + 4, &machine)) return "Couldn't check the PE signature for the file.";
    if (machine == kMachineAmd64) return "";
    // Only the wording depends on this: 0x14C reports "Machine type mismatch", while 0x1C4 reports
    // "Possible machine type mismatch" although the table names it ARMNT.
    const bool known = machine == 0x14C || machine == 0x200 || machine == 0x8664 || machine == 0xAA64;
    return Printed("%s mismatch - DLL is type %d (%s), game is type %d (%s).", known ? "Machine type" : "Possible machine type", machine,
                   MachineNameOf(machine), kMachineAmd64, MachineNameOf(kMachineAmd64));
}

} // namespace

// Runs from the cheapest test to the most specific and returns the first reason that applies. An
// empty string means the header gave no reason, so the caller cannot take it as proof that the
// library loads.
std::string Extension_ExplainLoadFailure(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0) return "File doesn't exist.";
    // Tested before opening, since fopen in read mode can succeed on a directory.
    if (S_ISDIR(info.st_mode)) return "Path points to a directory, not a file.";
    CInspectedFile file(path);
    if (!file.IsOpen()) return "Couldn't open the file for inspection.";
    const long size = long(info.st_size);
    if (size == 0) return "The file is empty.";
    // This limit also covers ELF files, as the format is not known yet.
    if (size <= 64) return "The file is too small to be a valid DLL.";
    uint16_t signature = 0;
    if (!file.U16(0, &signature)) return "Couldn't check the PE signature for the file.";
    uint16_t next = 0;
    // The bytes 7F 45 4C 46 (0x7F, "ELF") read as 0x457F and 0x464C. This must come before the
    // 0x5A4D test, which would report an ELF library as an invalid DLL.
    if (signature == 0x457F && file.U16(2, &next) && next == 0x464C) return ExplainElf(file);
    if (signature != 0x5A4D)
        return Printed("The file is not a valid DLL (expected a 0x5a4d signature, got 0x%04x).", signature) + SignatureHint(file, signature);
    return ExplainPe(file, size);
}
