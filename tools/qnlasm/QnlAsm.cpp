/*
 * Turns a text listing, one instruction a line, into bytecode and the tables that go with it:
 * debug positions, references by name, strings and a listing of what was written. The lines are
 * parsed first, then one pass sums instruction lengths to place the labels and a second writes the
 * words, so branches may point forward. Mnemonics come from the disassembler's own naming
 * functions, which keeps the two in step. The caller's Names is read and also extended with new
 * variable ids, so programs assembled with the same Names share them. Bad input throws AsmError
 * with the line's number.
 */
#include "qnlasm/QnlAsm.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Format.h"
#include "variable/Variable_BuiltIn.h"

namespace qnlasm {

namespace {

// The opcode bytes that have a listing mnemonic of their own, in the order
// their forms are tried when two print the same way (callv before call: a
// "call.i" with an operand is the direct call, without one the value call).
constexpr uint8_t kOpcodes[] = {VM_OP_PUSH,  VM_OP_PUSHV, VM_OP_PUSHLOC, VM_OP_PUSHGLB, VM_OP_PUSHBLTN, VM_OP_PUSHI, VM_OP_POP,
                                VM_OP_POPV,  VM_OP_DUP,   VM_OP_CONV,    VM_OP_MUL,     VM_OP_DIV,      VM_OP_REM,   VM_OP_MOD,
                                VM_OP_ADD,   VM_OP_SUB,   VM_OP_AND,     VM_OP_OR,      VM_OP_XOR,      VM_OP_NEG,   VM_OP_NOT,
                                VM_OP_SHL,   VM_OP_SHR,   VM_OP_SET,     VM_OP_B,       VM_OP_BT,       VM_OP_BF,    VM_OP_CALLV,
                                VM_OP_CALL,  VM_OP_PUSHENV, VM_OP_POPENV, VM_OP_RET,    VM_OP_EXIT,     VM_OP_POPZ};

// One encoding a mnemonic can stand for: the opcode byte and the two type nibbles, first for bits
// 16 to 19 of the word and second for bits 20 to 23.
struct Form {
    uint8_t opcode;
    uint32_t first;
    uint32_t second;
};

// Whether the listing prints an operand for this form.
bool PrintsOperand(uint8_t opcode, uint32_t first)
{
    // Tested ahead of the bit rules because this opcode keeps its operand in the word's own low
    // half. Below, bit 0x40 means operand data by type, and bit 0x20 without it means a branch,
    // whose operand is the target.
    if (opcode == VM_OP_PUSHI) return true;
    if ((opcode & 0x40) != 0) return first < VM_TYPE_DELETE || first == VM_TYPE_IMMEDIATE;
    return (opcode & 0x20) != 0;
}

// Built once, on first use. Types that print the same suffix land under one key, and ChooseForm
// takes the first form that fits, so the order of kOpcodes and of the type loops decides the
// encoding.
const std::map<std::string, std::vector<Form>>& Mnemonics()
{
    static const std::map<std::string, std::vector<Form>> table = [] {
        std::map<std::string, std::vector<Form>> map;
        for (uint8_t opcode : kOpcodes) {
            const std::string name = VM_OpcodeName(opcode, 0);
            // Bits 0x80 and 0x20 tell how many type suffixes the name carries: 0xC0 & 0xA0 is
            // 0x80, so one; 0x07 & 0xA0 is 0, so two; with bit 0x20 set the name stands bare.
            if ((opcode & 0xA0) == 0x80) {
                for (uint32_t t = 0; t < 16; ++t) map[name + VM_TypeSuffix(t)].push_back({opcode, t, 0});
            } else if ((opcode & 0xA0) == 0) {
                for (uint32_t t1 = 0; t1 < 16; ++t1)
                    for (uint32_t t2 = 0; t2 < 16; ++t2) map[name + VM_TypeSuffix(t1) + VM_TypeSuffix(t2)].push_back({opcode, t1, t2});
            } else {
                map[name].push_back({opcode, 0, 0});
            }
        }
        return map;
    }();
    return table;
}

// The break sub-operation a break mnemonic names, when it is one.
std::optional<int32_t> BreakSubOperation(const std::string& name)
{
    // Sub-operations count down from 0 and sit in the word as 16 bits, so -1 is looked up as
    // 0xFFFF. The first match wins: for a name that several numbers share, the result just says "a
    // break", and EmitBreak reads the real number from the operand.
    for (int32_t sub = 0; sub >= VM_BREAK_PUSHREF; --sub)
        if (name == VM_OpcodeName(VM_OP_BREAK, uint32_t(uint16_t(sub)))) return sub;
    return std::nullopt;
}

// What a line's {...} block states beyond the mnemonic. An unset value leaves the chosen form's
// default in place.
struct Annotations {
    std::optional<int32_t> imm;
    std::optional<uint32_t> second;
    std::optional<int32_t> compare;
    std::optional<int32_t> id;
    std::optional<uint8_t> opcode;
    uint32_t referenceFlags = 0;
    bool flag23 = false;
};

struct SourceLine {
    int number;
    std::string label;
    std::string mnemonic;
    std::string operand;
    Annotations notes;
};

// Being noreturn, it may end a function that has to return a value, as in ChooseForm.
[[noreturn]] void Fail(int line, const std::string& what)
{
    throw AsmError("line " + std::to_string(line) + ": " + what);
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

int64_t ParseInteger(int line, const std::string& text)
{
    char* end = nullptr;
    // Base 0 takes the C prefixes: "0x10" is 16 and "010" is 8. Anything left after the digits is
    // an error, and callers narrow the result to the width they store.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') Fail(line, "not a number: " + text);
    return value;
}

// A program is one instruction a line, so a line end inside a text is
// written \n (and a backslash \\).
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both characters of a pair are consumed at once, so a doubled backslash followed by n
        // gives a backslash and an n, not a line end. A backslash before any other character stays
        // as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[++i] == 'n' ? '\n' : '\\';
            continue;
        }
        out += text[i];
    }
    return out;
}

// The names stand for 1 to 6 in this order, so "gt" is 6; a plain number is taken as the code
// itself.
int32_t ParseCompare(int line, const std::string& text)
{
    static const char* const kNames[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    for (int32_t i = 0; i < 6; ++i)
        if (text == kNames[i]) return i + 1;
    return int32_t(ParseInteger(line, text));
}

Annotations ParseAnnotations(int line, const std::string& text)
{
    Annotations notes;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        // A word without "=" gets an empty value, which suits the bare flags and makes a bare
        // "imm" fail as not a number.
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "imm") notes.imm = int32_t(ParseInteger(line, value));
        else if (key == "t2") notes.second = uint32_t(ParseInteger(line, value));
        else if (key == "cmp") notes.compare = ParseCompare(line, value);
        else if (key == "id") notes.id = int32_t(ParseInteger(line, value));
        else if (key == "op") notes.opcode = uint8_t(ParseInteger(line, value));
        else if (key == "noindex") notes.referenceFlags |= VM_VARREF_NO_INDEX;
        else if (key == "add") notes.referenceFlags |= VM_VARREF_ADD_ID_BASE;
        else if (key == "create") notes.referenceFlags |= VM_VARREF_CREATE;
        else if (key == "flag23") notes.flag23 = true;
        else Fail(line, "unknown annotation " + word);
    }
    return notes;
}

// Splits a line outside quoted text: the comment, the annotation block, the
// label, the mnemonic and the operand.
SourceLine ParseLine(int number, const std::string& raw)
{
    SourceLine out{number, "", "", "", {}};
    std::string body;
    std::string notes;
    bool quoted = false;
    bool inNotes = false;
    for (char c : raw) {
        // Inside quotes, the characters ; { and } are plain text. Quotes within an annotation
        // block don't open a text.
        if (c == '"' && !inNotes) quoted = !quoted;
        if (!quoted && c == ';') break;
        if (!quoted && c == '{') {
            inNotes = true;
            continue;
        }
        if (!quoted && c == '}') {
            inNotes = false;
            continue;
        }
        (inNotes ? notes : body) += c;
    }
    out.notes = ParseAnnotations(number, notes);
    body = Trim(body);
    const size_t colon = body.find(':');
    // A label's colon comes before any quote or blank; npos is the largest value, so a line with
    // neither passes too. "L3: push.i 5" has its colon at 2 and its first blank at 3, giving label
    // L3, while in push.s "a:b" the quote comes first and there is no label.
    if (colon != std::string::npos && body.find('"') > colon && body.find_first_of(" \t") > colon) {
        out.label = body.substr(0, colon);
        body = Trim(body.substr(colon + 1));
    }
    const size_t space = body.find_first_of(" \t");
    out.mnemonic = body.substr(0, space);
    if (space != std::string::npos) out.operand = Trim(body.substr(space + 1));
    return out;
}

// Grows the code by appending. Numbers are copied as they lie in memory, so they take the host's
// byte order.
class Writer {
public:
    void Word(uint32_t w) { Raw(&w, 4); }
    template <typename T> void Raw(const T* value, size_t n) { Bytes(reinterpret_cast<const uint8_t*>(value), n); }
    void Bytes(const uint8_t* p, size_t n) { m_code.insert(m_code.end(), p, p + n); }
    int32_t Offset() const { return int32_t(m_code.size()); }
    std::vector<uint8_t>& Code() { return m_code; }

private:
    std::vector<uint8_t> m_code;
};

// Serves one Run: labels, code and a waiting source position are kept in the object and not reset,
// so Assemble makes a new one for each program.
class Assembler {
public:
    Assembler(Names& names, Program& program) : m_names(names), m_program(program) {}

    void Run(const std::string& text)
    {
        std::vector<SourceLine> lines;
        std::istringstream in(text);
        std::string raw;
        for (int number = 1; std::getline(in, raw); ++number) {
            lines.push_back(ParseLine(number, raw));
        }
        // Pass 1 places labels; every instruction's length is known from its
        // mnemonic and operand alone.
        int32_t offset = 0;
        for (const SourceLine& line : lines) {
            // The label takes the offset before its own line's length is added, so a label alone
            // on a line names the next instruction. A label given twice keeps the later place.
            if (!line.label.empty()) m_labels[line.label] = offset;
            // Directives start with a dot and take no space in the code.
            if (!line.mnemonic.empty() && line.mnemonic[0] != '.') offset += Length(line);
        }
        for (const SourceLine& line : lines) Emit(line);
        m_program.code = std::move(m_writer.Code());
    }

private:
    // Among the forms printed with this mnemonic, picks the first that agrees with the line on
    // having an operand or not; an "op" annotation narrows the choice to one opcode byte.
    Form ChooseForm(const SourceLine& line) const
    {
        const auto found = Mnemonics().find(line.mnemonic);
        if (found == Mnemonics().end()) Fail(line.number, "unknown mnemonic " + line.mnemonic);
        const bool hasOperand = !line.operand.empty();
        for (const Form& form : found->second) {
            if (line.notes.opcode && form.opcode != *line.notes.opcode) continue;
            if (PrintsOperand(form.opcode, form.first) == hasOperand) return form;
        }
        Fail(line.number, "no form of " + line.mnemonic + (hasOperand ? " takes an operand" : " goes without an operand"));
    }

    // Must equal the number of bytes Emit writes for the line, or the labels after it point to the
    // wrong place. A double, for example, is followed by 8 bytes in EmitOperand, and a pushref
    // break by 4 in EmitBreak.
    int32_t Length(const SourceLine& line) const
    {
        if (line.mnemonic.empty()) return 0;
        if (auto sub = BreakSubOperation(line.mnemonic)) return *sub == VM_BREAK_PUSHREF ? 8 : 4;
        const Form form = ChooseForm(line);
        return (form.opcode & 0x40) != 0 ? 4 + kVMOperandSizes[form.first] : 4;
    }

    void Emit(const SourceLine& line)
    {
        if (line.mnemonic == ".pos") {
            // Held until the next instruction, whose offset the debug entry needs; another .pos
            // before then replaces it.
            m_pendingPosition = int32_t(ParseInteger(line.number, line.operand));
            return;
        }
        if (line.mnemonic == ".locals" || line.mnemonic == ".args") {
            const auto count = uint16_t(ParseInteger(line.number, line.operand));
            (line.mnemonic == ".locals" ? m_program.locals : m_program.arguments) = count;
            return;
        }
        if (line.mnemonic.empty()) return;
        const int32_t offset = m_writer.Offset();
        if (m_pendingPosition) {
            m_program.debugTable.push_back({offset, *m_pendingPosition});
            m_pendingPosition.reset();
        }
        // A branch replaces this with its resolved target, so the listing line shows an offset and
        // not the label. Other instructions keep the source text.
        std::string listingOperand = line.operand;
        if (auto sub = BreakSubOperation(line.mnemonic)) EmitBreak(line, *sub);
        else EmitForm(line, ChooseForm(line), offset, listingOperand);
        m_program.lines.push_back({offset, line.mnemonic + (listingOperand.empty() ? "" : " " + listingOperand)});
    }

    // Opcode in bits 24 to 31, second type in 20 to 23, first type in 16 to 19 and the comparison
    // in 8 to 11, so {cmp=gt} adds 0x0600. An "imm" replaces the whole low half and so overrides a
    // comparison.
    uint32_t Word(const SourceLine& line, const Form& form) const
    {
        const uint32_t second = line.notes.second.value_or(form.second);
        uint32_t word = uint32_t(form.opcode) << 24 | second << 20 | form.first << 16;
        if (line.notes.compare) word |= uint32_t(*line.notes.compare & 15) << 8;
        if (line.notes.imm) word = (word & 0xFFFF0000u) | uint16_t(*line.notes.imm);
        return word;
    }

    void EmitBreak(const SourceLine& line, int32_t sub)
    {
        const uint32_t first = sub == VM_BREAK_PUSHREF ? VM_TYPE_INT : VM_TYPE_IMMEDIATE;
        const uint32_t second = line.notes.second.value_or(0);
        int32_t shown = sub;
        if (sub != VM_BREAK_PUSHREF) {
            // The listing shows the sub-operation itself; "break" stands for
            // every number without a name of its own.
            shown = int32_t(ParseInteger(line.number, line.operand));
            // Checks that the number prints under the mnemonic written, so that the word reads
            // back as the same line.
            if (std::string(VM_OpcodeName(VM_OP_BREAK, uint32_t(uint16_t(shown)))) != line.mnemonic)
                Fail(line.number, line.mnemonic + " is not sub-operation " + line.operand);
        }
        // The low half holds the sub-operation. For pushref the first type is int and the operand
        // follows as 4 more bytes; other breaks end with this word.
        m_writer.Word(uint32_t(VM_OP_BREAK) << 24 | second << 20 | first << 16 | uint16_t(shown));
        if (sub == VM_BREAK_PUSHREF) {
            const int32_t value = int32_t(ParseInteger(line.number, line.operand));
            m_writer.Raw(&value, 4);
        }
    }

    void EmitForm(const SourceLine& line, const Form& form, int32_t offset, std::string& listingOperand)
    {
        uint32_t word = Word(line, form);
        if (form.opcode == VM_OP_PUSHI) {
            // The operand takes the low 16 bits, replacing any "imm" annotation: -1 becomes
            // 0xFFFF.
            m_writer.Word((word & 0xFFFF0000u) | uint16_t(ParseInteger(line.number, line.operand)));
            return;
        }
        if ((form.opcode & 0x40) == 0 && (form.opcode & 0x20) != 0) {
            const int32_t target = Target(line);
            // The distance is counted in 4-byte words from the branch itself: at offset 12 with
            // target 4 it is (4 - 12) / 4 = -2, cut to the offset field by the mask.
            word |= uint32_t((target - offset) / 4) & VM_BRANCH_OFFSET_MASK;
            if (line.notes.flag23) word |= VM_PUSHENV_STRUCT;
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x", uint32_t(target));
            listingOperand = text;
            m_writer.Word(word);
            return;
        }
        if ((form.opcode & 0x40) == 0) {
            m_writer.Word(word);
            return;
        }
        EmitOperand(line, form, word);
    }

    // A label comes first, else the operand is an absolute byte offset in the form the listing
    // prints. Going through uint32_t lets "0xfffffff8" stand for -8.
    int32_t Target(const SourceLine& line) const
    {
        if (auto label = m_labels.find(line.operand); label != m_labels.end()) return label->second;
        return int32_t(uint32_t(ParseInteger(line.number, line.operand)));
    }

    void EmitOperand(const SourceLine& line, const Form& form, uint32_t word)
    {
        const std::string& text = line.operand;
        switch (form.first) {
        case VM_TYPE_DOUBLE: {
            const double value = std::strtod(text.c_str(), nullptr);
            m_writer.Word(word);
            m_writer.Raw(&value, 8);
            return;
        }
        case VM_TYPE_FLOAT: {
            const float value = std::strtof(text.c_str(), nullptr);
            m_writer.Word(word);
            m_writer.Raw(&value, 4);
            return;
        }
        case VM_TYPE_INT: {
            int32_t value = 0;
            const bool named = !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_' || text[0] == '@' || text[0] == '$');
            // Recorded before the word is written, so the offset is that of the instruction and
            // not of its operand. A named call is recorded even when its index is found below.
            if (named && form.opcode == VM_OP_CALL) m_program.references.push_back({m_writer.Offset(), text, true});
            // A known function name gives its index, for other int operands as well as calls. An
            // unknown name stays 0 under bindAtLoad; without it, the name is parsed as a number
            // and fails.
            if (auto function = m_names.functions.find(text); function != m_names.functions.end()) value = function->second;
            else if (!(named && m_names.bindAtLoad)) value = int32_t(ParseInteger(line.number, text));
            m_writer.Word(word);
            m_writer.Raw(&value, 4);
            return;
        }
        case VM_TYPE_LONG: {
            const int64_t value = ParseInteger(line.number, text);
            m_writer.Word(word);
            m_writer.Raw(&value, 8);
            return;
        }
        case VM_TYPE_BOOL: {
            if (text != "true" && text != "false") Fail(line.number, "not a bool: " + text);
            const int32_t value = text == "true" ? 1 : 0;
            m_writer.Word(word);
            m_writer.Raw(&value, 4);
            return;
        }
        case VM_TYPE_VARIABLE: EmitReference(line, word); return;
        case VM_TYPE_STRING:
        case VM_TYPE_DEBUG_STRING: {
            // The length test keeps a single quote character from passing as both the opening and
            // the closing one.
            if (text.size() < 2 || text.front() != '"' || text.back() != '"') Fail(line.number, "not a quoted text: " + text);
            const std::string inner = Unescape(text.substr(1, text.size() - 2));
            // The two string types index separate lists: ordinary strings, which may live in the
            // caller's pool, and expression strings, which stay in the program.
            const int32_t index = form.first == VM_TYPE_STRING ? StringIndex(inner) : ExpressionIndex(inner);
            m_writer.Word(word);
            m_writer.Raw(&index, 4);
            return;
        }
        case VM_TYPE_IMMEDIATE:
            // This type's value fits in the word, so no operand bytes follow.
            m_writer.Word((word & 0xFFFF0000u) | uint16_t(ParseInteger(line.number, text)));
            return;
        default: m_writer.Word(word); return;
        }
    }

    // Writes the word and a 4-byte reference: an id in the masked low bits, with flags above it.
    // Where the id comes from depends on the opcode, the name and an "id" annotation, and the
    // order of the tests matters: an explicit id overrides the built-in lookup.
    void EmitReference(const SourceLine& line, uint32_t word)
    {
        const std::string& text = line.operand;
        if (text.size() < 2 || text.front() != '$' || text.back() != '$') Fail(line.number, "not a variable: " + text);
        const std::string name = text.substr(1, text.size() - 2);
        uint32_t reference = line.notes.referenceFlags;
        if (VM_OpcodeByte(word) == VM_OP_PUSHBLTN && name != "unknown" && !line.notes.id) {
            // push.b carries the built-in's index itself, as a compiler
            // writes it: nothing for the loader to bind.
            reference |= VM_VARREF_IMMEDIATE | (uint32_t(BuiltinIndex(line.number, name)) & VM_VARREF_ID_MASK);
        } else if (name == "unknown") {
            // Unlike the other cases this sets no immediate flag; the id is the annotated one, or
            // 0.
            reference |= uint32_t(line.notes.id.value_or(0)) & VM_VARREF_ID_MASK;
        } else if (line.notes.id) {
            // The id is the reference's own (an argument's number with
            // target -13): nothing for the loader to bind.
            reference |= VM_VARREF_IMMEDIATE | (uint32_t(*line.notes.id) & VM_VARREF_ID_MASK);
        } else {
            // The id comes from Names, and the instruction's offset is recorded with the name so
            // that the loader can bind it.
            reference |= VM_VARREF_IMMEDIATE | (uint32_t(VariableId(name)) & VM_VARREF_ID_MASK);
            m_program.references.push_back({m_writer.Offset(), name, false});
        }
        m_writer.Word(word);
        m_writer.Raw(&reference, 4);
    }

    // The index the engine's registration table gives a built-in variable.
    static int32_t BuiltinIndex(int line, const std::string& name)
    {
        const int32_t index = Variable_BuiltIn_Find(name.c_str());
        if (index < 0) Fail(line, "not a built-in variable: " + name);
        return index;
    }

    int32_t VariableId(const std::string& name)
    {
        auto found = m_names.variables.find(name);
        if (found != m_names.variables.end()) return found->second;
        // A new id is one past the highest known, and at least the base: with base and base + 3
        // taken the next is base + 4. Gaps are left alone, since the caller may have filled the
        // map itself.
        int32_t next = VM_SCRIPT_ID_BASE;
        for (const auto& [known, id] : m_names.variables)
            if (id >= next) next = id + 1;
        m_names.variables[name] = next;
        return next;
    }

    int32_t StringIndex(const std::string& text)
    {
        // With a pool the index is the caller's, and the program's own string list and storage
        // stay empty.
        if (m_names.stringPool) return m_names.stringPool(text);
        return Intern(m_program.strings, text);
    }

    int32_t ExpressionIndex(const std::string& text) { return Intern(m_program.expressionStrings, text); }

    // Equal texts share one index: adding "a", "b", "a" returns 0, 1, 0. Indexes stay valid
    // because entries are only appended.
    static int32_t Intern(std::vector<std::string>& list, const std::string& text)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == text) return int32_t(i);
        list.push_back(text);
        return int32_t(list.size() - 1);
    }

    Names& m_names;
    Program& m_program;
    Writer m_writer;
    std::map<std::string, int32_t> m_labels;
    std::optional<int32_t> m_pendingPosition;
};

} // namespace

// Eight bytes an entry, the code offset first and then the source position, both in host byte
// order.
std::vector<uint8_t> Program::DebugTableBytes() const
{
    std::vector<uint8_t> bytes(debugTable.size() * 8);
    for (size_t i = 0; i < debugTable.size(); ++i) {
        std::memcpy(&bytes[i * 8], &debugTable[i].codeOffset, 4);
        std::memcpy(&bytes[i * 8 + 4], &debugTable[i].sourcePosition, 4);
    }
    return bytes;
}

// Each pointer is to a string's 4-byte length, not its first character, and points into
// stringStorage, so it lasts only as long as that buffer is neither changed nor freed.
std::vector<const uint8_t*> Program::StringTable() const
{
    std::vector<const uint8_t*> table;
    size_t at = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        table.push_back(stringStorage.data() + at);
        // Must follow the layout Assemble writes: length, text, closing zero. For "ab" and "c" the
        // second string starts at 4 + 2 + 1 = 7.
        at += 4 + strings[i].size() + 1;
    }
    return table;
}

Program Assemble(const std::string& text, Names& names)
{
    Program program;
    Assembler(names, program).Run(text);
    // Packed after the run, when the list of strings is complete. The stored length leaves out the
    // closing zero.
    for (const std::string& s : program.strings) {
        const uint32_t length = uint32_t(s.size());
        const auto* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
        program.stringStorage.insert(program.stringStorage.end(), lengthBytes, lengthBytes + 4);
        program.stringStorage.insert(program.stringStorage.end(), s.begin(), s.end());
        program.stringStorage.push_back(0);
    }
    return program;
}

} // namespace qnlasm
