#include "FuzzTexts.h"

#include <string>
#include <type_traits>

#include "code/GC.h"
#include "io/IniFile.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "support/Support_Data_Structures.h"

namespace {

// A fresh container reads the text and writes it again: the writer walks
// whatever the reader built.
template <typename T, typename... Made> void ReadAndWrite(const char* text, bool legacy, Made... made)
{
    T container(made...);
    const char* fault = nullptr;
    if constexpr (std::is_same_v<T, CDS_Map>) {
        (void)legacy;
        container.ReadText(text, &fault);
    } else {
        container.ReadText(text, legacy, &fault);
    }
    MEM_FREE(container.WriteText());
}

void ReadIni(const char* text)
{
    IniFile ini(nullptr);
    ini.ParseText(text);
    ini.SetValue("s", "k", "v \"q\"");
    ini.Serialise();
}

} // namespace

void FuzzTexts_Init()
{
    Main_SetMainThread();
    g_Headless = true;
    g_GCEnabled = true;
    // Collections free on this thread, so nothing outlives a run.
    g_GCThreadedFreeing = g_GCThreadedFreeingRequest = false;
    if (g_GlobalObject == nullptr) GC_CreateGlobals();
}

void FuzzTexts_Read(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    // The text ends at its first zero byte, as a script's string does.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = (data[0] & 0x80) != 0;
    switch ((data[0] & 0x7F) % 7) {
    case 0: ReadAndWrite<CDS_List>(text.c_str(), legacy); break;
    case 1: ReadAndWrite<CDS_Map>(text.c_str(), legacy); break;
    case 2: ReadAndWrite<CDS_Grid>(text.c_str(), legacy, 1, 1); break;
    case 3: ReadAndWrite<CDS_Stack>(text.c_str(), legacy); break;
    case 4: ReadAndWrite<CDS_Queue>(text.c_str(), legacy); break;
    case 5: ReadAndWrite<CDS_Priority>(text.c_str(), legacy); break;
    default: ReadIni(text.c_str()); break;
    }
    // The arrays a text made are the collector's.
    static int s_runs = 0;
    if (++s_runs % 256 == 0) GC_RunCollection(GC_OLDEST_GENERATION);
}
