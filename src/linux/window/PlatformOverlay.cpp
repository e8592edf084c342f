#include "linux/window/PlatformOverlay.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include "platform/MemoryManager.h"

namespace {

bool s_started = false;
SDL_Window* s_window = nullptr;
bool s_takesInput = false;
bool s_textInputStarted = false;

// The UI's blocks come from the engine's memory manager like every other.
void* UiAlloc(size_t size, void*) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
void UiFree(void* block, void*) { MemoryManager_Free(block, false); }

bool GoesToDialogAlone(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL: return true;
    default: return false;
    }
}

} // namespace

// The UI follows the window the GL context draws on: a new window (after
// a restart) gets the UI's window side anew.
bool PlatformOverlay_Start()
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr) return false;
    if (s_started && window == s_window) return true;
    if (ImGui::GetCurrentContext() == nullptr) {
        ImGui::SetAllocatorFunctions(UiAlloc, UiFree);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // The game owns the cursor's shape, and nothing of the dialogs is kept.
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
    }
    if (s_started) ImGui_ImplSDL2_Shutdown();
    s_started = ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
    s_window = s_started ? window : nullptr;
    return s_started;
}

// Typing into a dialog needs text input even where the game stopped it
// (keyboard_virtual_hide); the game's choice is restored after.
void PlatformOverlay_TakeInput(bool on)
{
    on = on && s_started;
    if (on == s_takesInput) return;
    s_takesInput = on;
    if (on) {
        s_textInputStarted = SDL_IsTextInputActive() == SDL_FALSE;
        if (s_textInputStarted) SDL_StartTextInput();
    } else if (s_textInputStarted) {
        SDL_StopTextInput();
        s_textInputStarted = false;
    }
}

bool PlatformOverlay_FilterEvent(const void* event)
{
    if (!s_takesInput) return false;
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    ImGui_ImplSDL2_ProcessEvent(&e);
    return GoesToDialogAlone(e);
}

void PlatformOverlay_NewFrame() { ImGui_ImplSDL2_NewFrame(); }
