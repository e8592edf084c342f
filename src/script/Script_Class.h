// A script asset: a named QNL function of the game (a script function, a
// method or constructor declared in one, or the body of a script file).
#pragma once

#include <cstdint>

class CCode;
class ZBObjectBase;
struct CompiledFunctionEntry;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* GetCode() const { return m_code; }

    CCode* m_code = nullptr; // interpreted mode only; deleted with the script
    CompiledFunctionEntry* m_compiledEntry = nullptr;
    ZBObjectBase* m_staticObject = nullptr; // made on first use
    int32_t m_codeIndex = 0;                // bit 31 marks a constructor
    const char* m_name = nullptr;           // points into the data file
    int32_t m_extra = 0;
};

// Bit 31 of a code index: the code is a constructor.
constexpr uint32_t kCodeIndexConstructor = 0x80000000u;
