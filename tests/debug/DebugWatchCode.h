// A compiled watch as our debugger sends it (without its id): its name, its
// bytecode, the variables whose reference words the game links, its
// expression strings and the words rewritten to push them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DebugWatchCodeBytes {
    std::string name = "w";
    std::vector<uint8_t> code;
    struct Variable {
        std::string name;
        std::vector<std::pair<uint32_t, uint32_t>> uses; // variable kind, instruction offset
    };
    std::vector<Variable> variables;
    std::vector<std::string> strings;
    std::vector<uint32_t> rewritten;

    void AppendTo(std::vector<uint8_t>& out) const
    {
        const auto word = [&](uint32_t value) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            out.insert(out.end(), bytes, bytes + 4);
        };
        const auto text = [&](const std::string& s) {
            word(uint32_t(s.size() + 1));
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        };
        text(name);
        word(uint32_t(code.size()));
        out.insert(out.end(), code.begin(), code.end());
        word(uint32_t(variables.size()));
        for (const Variable& v : variables) {
            text(v.name);
            word(uint32_t(v.uses.size()));
            for (const auto& [kind, offset] : v.uses) {
                word(kind);
                word(offset);
            }
        }
        word(0); // no function references
        word(uint32_t(strings.size()));
        for (const std::string& s : strings) text(s);
        word(uint32_t(rewritten.size()));
        for (uint32_t offset : rewritten) word(offset);
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        AppendTo(out);
        return out;
    }
};
