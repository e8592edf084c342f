#include "linux/window/PlatformOverlay.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <vector>

#include "platform/MemoryManager.h"

namespace {

bool s_overlayStarted = false;
SDL_Window* s_overlayWindow = nullptr;
bool s_takesInput = false;
bool s_textInputStarted = false;

// The UI's blocks come from the engine's memory manager like every other.
void* UiAlloc(size_t size, void*) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
void UiFree(void* block, void*) { MemoryManager_Free(block, false); }

// The UI reads keys as held or not at each of its frames, so a key pressed
// and released between two frames would never be seen: its release waits
// until a frame has seen it down.
std::vector<SDL_Scancode> s_pressedThisFrame;
std::vector<SDL_Event> s_heldReleases;
std::vector<SDL_Event> s_dueReleases;

bool PressedThisFrame(SDL_Scancode key)
{
    for (SDL_Scancode pressed : s_pressedThisFrame) {
        if (pressed == key) return true;
    }
    return false;
}

void Feed(const SDL_Event& e)
{
    if (e.type == SDL_KEYUP && PressedThisFrame(e.key.keysym.scancode)) {
        s_heldReleases.push_back(e);
        return;
    }
    if (e.type == SDL_KEYDOWN) s_pressedThisFrame.push_back(e.key.keysym.scancode);
    ImGui_ImplSDL2_ProcessEvent(&e);
}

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
    if (s_overlayStarted && window == s_overlayWindow) return true;
    if (ImGui::GetCurrentContext() == nullptr) {
        ImGui::SetAllocatorFunctions(UiAlloc, UiFree);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // The game owns the cursor's shape, and nothing of the dialogs is kept.
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
    }
    if (s_overlayStarted) ImGui_ImplSDL2_Shutdown();
    s_overlayStarted = ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
    s_overlayWindow = s_overlayStarted ? window : nullptr;
    return s_overlayStarted;
}

// Typing into a dialog needs text input even where the game stopped it
// (keyboard_virtual_hide); the game's choice is restored after.
void PlatformOverlay_TakeInput(bool on)
{
    on = on && s_overlayStarted;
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
    Feed(e);
    return GoesToDialogAlone(e);
}

bool PlatformOverlay_NewFrame()
{
    // Releases held back at the frame before last: that frame saw the key down.
    for (const SDL_Event& e : s_dueReleases) ImGui_ImplSDL2_ProcessEvent(&e);
    s_dueReleases.swap(s_heldReleases);
    s_heldReleases.clear();
    s_pressedThisFrame.clear();
    ImGui_ImplSDL2_NewFrame();
    // A minimised window has no size: no frame is begun on it.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    return display.x > 0 && display.y > 0;
}
