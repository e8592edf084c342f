// The overlay's two ImGui back ends: the platform one ("imgui_impl_QN")
// feeds ImGui's 1.86 legacy IO from the engine's own input state; the
// renderer ("imgui_impl_qn_gfx") draws ImGui's triangles through the
// engine's vertex batch, scissor and render states, one batch per command.
// Neither calls GL or SDL.
#pragma once

#include <cstdint>
#include <imgui.h>

void ImGui_ImplQN_Init();
void ImGui_ImplQN_NewFrame();
// A Windows virtual key to the 1.86 ImGuiKey it drives, -1 for none.
int32_t ImGui_ImplQN_KeyFromVirtualKey(int32_t vk);

void ImGui_ImplQNGfx_Init();
bool ImGui_ImplQNGfx_CreateFontsTexture();
bool ImGui_ImplQNGfx_HasFontsTexture();
void ImGui_ImplQNGfx_SetupRenderState();
void ImGui_ImplQNGfx_RenderDrawData(ImDrawData* drawData);
// Keep and put back z-test, culling, lighting, fog, view and projection
// around overlay drawing (alpha blending is left on).
void ImGui_ImplQNGfx_SaveStates();
void ImGui_ImplQNGfx_RestoreStates();

// ImGui 1.86 has no Greek table of its own.
const ImWchar* DebugOverlay_GreekGlyphRanges();
