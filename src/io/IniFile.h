// One INI document in memory: sections of key/value texts, parsed from a
// file or a text and written back in one fixed form.
//
// Invariant: section and key maps are ordered by the bytes of their names
// (case-sensitive); the written order is the creation order, kept by the
// numbers each section and key takes when it is made. A stored value is
// never null. No name holds '[', ']', '=' or a line end and no value holds
// '"' or a line end once SetValue accepted it, so a written document reads
// back to the same sections, keys and values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct IniKeyValue {
    std::string key;
    std::string value;
    int32_t number; // creation order within the section
};

struct IniSection {
    std::string name;
    int32_t number;         // creation order within the document
    int32_t nextKey = 0;    // the number the next key takes
    std::map<std::string, IniKeyValue> keys;
};

class IniFile {
public:
    // name: the save-area or bundle name, null for a document made from a
    // text (never written to a file). readNow reads and parses at once, from
    // the bundle only with bundleOnly, else the save area first.
    explicit IniFile(const char* name, bool readNow = false, bool bundleOnly = false);

    // Reads the file when no text is held (save area first, then bundle);
    // false when there is none, which leaves the document empty.
    bool Parse();
    bool ParseText(const char* text);

    const IniSection* FindSection(const char* section) const;
    const IniKeyValue* FindKey(const char* section, const char* key) const;
    // False for a null section or key, and for a name or value the written
    // form could not hold (a console line says so).
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // The document text; written to the file first when changed.
    std::string Serialise();

    const std::map<std::string, IniSection>& Sections() const { return m_sections; }

private:
    enum class KeyLine { None, Dropped, Pair };
    void ParseHeld();
    void SkipBlanksAndComments(bool* crossedLine);
    bool ReadSectionHeader(std::string* name);
    KeyLine ReadKeyLine(std::string* key, std::string* value);
    std::string ReadValue();
    IniSection* AddSection(const std::string& name);

    bool m_hasName;
    std::string m_name;
    std::string m_text; // only while parsing
    size_t m_at = 0;
    std::map<std::string, IniSection> m_sections;
    int32_t m_nextSection = 0;
    bool m_dirty = false;
};
