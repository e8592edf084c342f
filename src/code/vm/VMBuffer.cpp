#include "code/vm/VMBuffer.h"

#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"

namespace {

// Keyed by the address of the code words: (low 32 bits + 1) masked to 31
// bits. Code words are 4-byte aligned, so the hash is never 0.
struct PreparedMapTraits {
    static uint32_t Hash(const uint8_t* words) { return uint32_t(reinterpret_cast<uintptr_t>(words)) + 1u; }
    static bool Equal(const uint8_t* a, const uint8_t* b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
using PreparedMap = CHashMap<const uint8_t*, VMPreparedTables*, PreparedMapTraits>;

PreparedMap& PreparedBuffers()
{
    static PreparedMap map;
    return map;
}

VMPreparedTables* BuildTables(const uint8_t* words, int32_t size)
{
    auto* tables = static_cast<VMPreparedTables*>(MEM_ALLOC(sizeof(VMPreparedTables)));
    const int32_t count = VM_CountInstructions(words, size);
    const int32_t wordCount = size / 4;
    tables->words = words;
    tables->instructionCount = count;
    tables->users = 0;
    tables->handlers = static_cast<VMHandler*>(MEM_ALLOC(sizeof(VMHandler) * size_t(count + 1)));
    tables->offsetMap = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(wordCount + 1)));
    for (int32_t i = 0; i < wordCount; ++i) tables->offsetMap[i] = -1;
    int32_t n = 0;
    for (int32_t offset = 0; offset < size; ++n) {
        const uint32_t word = VM_ReadWord(words + offset);
        tables->offsetMap[offset / 4] = n;
        tables->handlers[n] = VM_ChooseHandler(word, words + offset + 4);
        offset += VM_InstructionLength(word);
    }
    return tables;
}

void FreeTables(VMPreparedTables* tables)
{
    MEM_FREE(tables->handlers);
    MEM_FREE(tables->offsetMap);
    MEM_FREE(tables);
}

} // namespace

VMHandlerSet g_VMHandlers = VM_MakeHandlerSet();

int32_t VM_CountInstructions(const uint8_t* words, int32_t size)
{
    int32_t count = 0;
    for (int32_t offset = 0; offset < size; ++count) offset += VM_InstructionLength(VM_ReadWord(words + offset));
    return count;
}

VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand)
{
    const int32_t index = VM_HandlerIndex(word);
    VMHandler special = nullptr;
    switch (index) {
    case VM_HANDLER_POP:
        if (VM_FirstType(word) == VM_TYPE_VARIABLE && VM_SecondType(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == VM_TARGET_LOCAL &&
            (word & VM_WORD_OPERAND) != 0)
            special = g_VMHandlers.popToLocal;
        break;
    case VM_HANDLER_CONV:
        if (VM_CompareKind(word) == 0 && VM_TypeByte(word) == 0x52) special = g_VMHandlers.convIntToValue;
        break;
    case VM_HANDLER_CALL:
        if (VM_FirstType(word) == VM_TYPE_INT && (word & VM_WORD_OPERAND) != 0) {
            const int32_t id = int32_t(VM_ReadWord(operand));
            if (id >= 0 && id < VM_SCRIPT_ID_BASE) special = g_VMHandlers.callBuiltin;
            else if (id >= VM_SCRIPT_ID_BASE && id <= VM_EXTENSION_ID_BASE && id != VM_SCRIPT_ID_ON_STACK) special = g_VMHandlers.callScript;
        }
        break;
    default: break;
    }
    return special != nullptr ? special : g_VMHandlers.general[index];
}

int32_t VMBuffer_PreparedCount() { return PreparedBuffers().Used(); }

VMBuffer::VMBuffer(uint8_t* words, int32_t size, bool ownsWords) : m_size(size), m_words(words), m_ownsWords(ownsWords) {}

VMBuffer::~VMBuffer()
{
    Release();
    if (m_ownsWords) MEM_FREE(m_words);
}

void VMBuffer::Prepare()
{
    if (m_handlers != nullptr) return;
    PreparedMap& map = PreparedBuffers();
    VMPreparedTables* tables;
    if (PreparedMap::Element* found = map.Find(m_words)) {
        tables = found->value;
    } else {
        tables = BuildTables(m_words, m_size);
        map.Insert(m_words, tables);
    }
    ++tables->users;
    m_tables = tables;
    m_handlers = tables->handlers;
    m_offsetMap = tables->offsetMap;
}

void VMBuffer::Release()
{
    if (m_tables == nullptr) return;
    if (--m_tables->users == 0) {
        PreparedBuffers().Remove(m_tables->words);
        FreeTables(m_tables);
    }
    m_tables = nullptr;
    m_handlers = nullptr;
    m_offsetMap = nullptr;
}
