// The code of the data file: one entry per function of the table, at its
// position, with a body that only returns (the compiled module runs them).
#include "datafile/Code.h"
#include "game/Wendrake_Module.h"
#include "qnlasm/QnlAsm.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

// The top bit of a script's code word marks a constructor; the code index sits in the bits below
// it.
constexpr uint32_t kConstructorBit = 0x80000000u;

// Gives table positions rather than names, in ascending order, since a position is what the file
// stores as a code index. Empty when no name has the prefix.
std::vector<int32_t> Positions(const std::vector<std::string>& names, std::string_view prefix)
{
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < int32_t(names.size()); ++i)
        if (names[size_t(i)].starts_with(prefix)) positions.push_back(i);
    return positions;
}

// Writes the count, one offset per script, then the records. A constructor at position 5 is stored
// as 0x80000005, a plain script there as 5.
void WriteScripts(datafile::DataFile& file, const std::vector<std::string>& names)
{
    datafile::Chunk& scripts = file.Add("SCPT");
    const std::vector<int32_t> codes = Positions(names, "qnl_Script_");
    scripts.U32(uint32_t(codes.size()));
    std::vector<datafile::Label> labels;
    // Offsets come before the records they point to, so each goes through a label that the second
    // loop marks; labels[i] must stay paired with codes[i].
    for (size_t i = 0; i < codes.size(); ++i) scripts.Offset(labels.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string& name = names[size_t(codes[i])];
        const uint32_t constructor = Wendrake_IsConstructor(name.c_str()) ? kConstructorBit : 0;
        scripts.Mark(labels[i]).String(name).U32(uint32_t(codes[i]) | constructor);
    }
}

} // namespace

// The user text only names the asking asset in the error, so the caller gets a usable index or an
// exception.
int32_t Code_Require(const std::string& name, const std::string& user)
{
    const int32_t code = Wendrake_FindCode(name.c_str());
    if (code < 0) throw GenerateError(user + " names " + name + ", which the module has no handler for");
    return code;
}

void Code_Write(datafile::DataFile& file, const std::vector<std::string>& names)
{
    WriteScripts(file, names);
    qnlasm::Names asmNames;
    asmNames.bindAtLoad = true;
    asmNames.stringPool = [&file](const std::string& text) { return file.StringIndex(text); };
    // Assembled once and copied for every function: bodies, entries and reference lists all have
    // names.size() elements, and entry i points at body i.
    const qnlasm::Program empty = qnlasm::Assemble("exit.i\n", asmNames);
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], int(i), 0, 0, 0});
    datafile::WriteBoundCode(file, std::vector<std::vector<uint8_t>>(names.size(), empty.code), entries,
                             std::vector<std::vector<datafile::CodeReference>>(names.size()), 1);
    datafile::Chunk& glob = file.Add("GLOB");
    const std::vector<int32_t> bodies = Positions(names, "qnl_GlobalScript_");
    glob.U32(uint32_t(bodies.size()));
    for (int32_t code : bodies) glob.I32(code);
}

} // namespace wendrakegen
