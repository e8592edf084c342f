/*
 * Serialises extension packages into the EXTN chunk by nesting record tables: packages, the files
 * of a package, the functions of a file. Every level appends to the same chunk, so the data comes
 * out depth first and the fixed words of a record must be complete before its first nested table
 * begins. Labels let a package refer to its lists before their positions are known.
 */
#include "datafile/Extensions.h"

namespace datafile {

namespace {

void WriteFunction(Chunk& chunk, const ExtensionFunctionRecord& function)
{
    chunk.OptionalString(function.name).I32(function.id).I32(function.callingKind).I32(function.returnType).OptionalString(function.externalName);
    chunk.U32(static_cast<uint32_t>(function.argKinds.size()));
    for (int32_t kind : function.argKinds) chunk.I32(kind);
}

void WriteFile(DataFile& file, Chunk& chunk, const ExtensionFileRecord& record)
{
    chunk.OptionalString(record.fileName).OptionalString(record.finalFunction).OptionalString(record.initFunction).I32(record.kind);
    chunk.U32(static_cast<uint32_t>(record.functions.size()));
    WriteRecordTable(file, chunk, record.functions, [&chunk](const ExtensionFunctionRecord& function) { WriteFunction(chunk, function); });
}

// A list's offset word, and later the list where its label points.
template <typename Record> std::optional<Label> ListOffset(DataFile& file, Chunk& chunk, const std::vector<Record>& list)
{
    // An empty list gets a zero word and no label, and the nullopt tells the caller to write no
    // list body, not even a count of 0.
    if (list.empty()) {
        chunk.U32(0);
        return std::nullopt;
    }
    const Label label = file.NewLabel();
    chunk.Offset(label);
    return label;
}

} // namespace

std::string Extensions_Base64(const std::string& text)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes form a 24-bit group that is cut into four 6-bit digits. Missing tail bytes count
    // as zero and their digits become '=': "A" gives the group 0x410000, digits 16 and 16, hence
    // "QQ==".
    for (size_t i = 0; i < text.size(); i += 3) {
        // The cast through uint8_t stops a byte of 0x80 or more from sign-extending over the rest
        // of the group where char is signed.
        uint32_t group = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) group |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size()) group |= uint8_t(text[i + 2]);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < text.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

Chunk& Extensions_AddChunk(DataFile& file, const std::vector<std::optional<ExtensionPackageRecord>>& packages)
{
    Chunk& chunk = file.Add("EXTN");
    chunk.U32(static_cast<uint32_t>(packages.size()));
    WriteRecordTable(file, chunk, packages, [&](const ExtensionPackageRecord& package) {
        chunk.OptionalString(package.internalName).OptionalString(package.name).OptionalString(package.version).OptionalString(package.extraText);
        // Both offset words belong to the package record, so they are written before either list
        // body.
        const std::optional<Label> files = ListOffset(file, chunk, package.files);
        const std::optional<Label> options = ListOffset(file, chunk, package.options);
        if (files) {
            chunk.Mark(*files).U32(static_cast<uint32_t>(package.files.size()));
            WriteRecordTable(file, chunk, package.files, [&](const ExtensionFileRecord& record) { WriteFile(file, chunk, record); });
        }
        if (options) {
            chunk.Mark(*options).U32(static_cast<uint32_t>(package.options.size()));
            WriteRecordTable(file, chunk, package.options, [&chunk](const ExtensionOptionRecord& option) {
                chunk.OptionalString(option.name).OptionalString(option.value).I32(option.type);
            });
        }
    });
    return chunk;
}

} // namespace datafile
