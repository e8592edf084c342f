/*
 * Connects Dear ImGui to the engine's input and renderer. Before each ImGui frame the platform
 * half fills ImGuiIO with display size, time step, mouse, keys and pad; after it, the graphics
 * half turns the draw lists into textured triangles for the vertex builder, one scissor rectangle
 * per command. Both halves work on the current ImGui context, so the caller selects it first. The
 * overlay's scale links them: sizes and mouse positions are divided by it on the way in, and
 * vertices and clip rectangles multiplied by the framebuffer scale on the way out.
 */
#include "debug/DebugOverlay_Backends.h"

#include <cstring>
#include <initializer_list>

#include "debug/DebugOverlay.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Graphics_Surface.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "platform/RunState.h"

namespace {

constexpr int32_t kTriangleList = 4;
constexpr int32_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 3;
// ImGui counts the wheel in notches: a delta of 240 becomes 2.
constexpr float kWheelNotch = 120.0f;

// The atlas texture now in use; ImGui's font draw commands carry this pointer as their texture id.
GRTexture* s_fontTexture = nullptr;

// What the overlay changes and puts back itself. There is a single copy, so a save and its restore
// can't be nested.
struct SavedStates {
    int32_t zTest, cull, lighting, fog;
    float view[16], projection[16];
};
SavedStates s_saved;

// The 1.86 named keys and the virtual keys that drive them; the other keys
// reach ImGui only as KeysDown by virtual key.
struct KeyRow {
    ImGuiKey key;
    int32_t vk;
};
// Used to fill KeyMap, which tells ImGui at which KeysDown index to look for each named key.
// Letters have their capital's character code as virtual key.
constexpr KeyRow kKeyRows[] = {
    {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38}, {ImGuiKey_DownArrow, 40},
    {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},  {ImGuiKey_Home, 36},       {ImGuiKey_End, 35},     {ImGuiKey_Insert, 45},
    {ImGuiKey_Delete, 46},    {ImGuiKey_Backspace, 8},  {ImGuiKey_Space, 32},      {ImGuiKey_Enter, 13},   {ImGuiKey_Escape, 27},
    {ImGuiKey_A, 'A'},        {ImGuiKey_C, 'C'},        {ImGuiKey_V, 'V'},         {ImGuiKey_X, 'X'},      {ImGuiKey_Y, 'Y'},
    {ImGuiKey_Z, 'Z'},
};

// The pad's buttons by engine constant, onto the 1.86 navigation inputs;
// inputs with no 1.86 target (start, select, stick presses) are not fed.
struct PadRow {
    int32_t constant;
    ImGuiNavInput input;
};
// Fed as pressed or not, 1 or 0; only the sticks give values in between.
constexpr PadRow kPadRows[] = {
    {32769, ImGuiNavInput_Activate},  {32770, ImGuiNavInput_Cancel},    {32771, ImGuiNavInput_Menu},      {32772, ImGuiNavInput_Input},
    {32783, ImGuiNavInput_DpadLeft},  {32784, ImGuiNavInput_DpadRight}, {32781, ImGuiNavInput_DpadUp},    {32782, ImGuiNavInput_DpadDown},
    {32773, ImGuiNavInput_FocusPrev}, {32774, ImGuiNavInput_FocusNext}, {32775, ImGuiNavInput_TweakSlow}, {32776, ImGuiNavInput_TweakFast},
};
constexpr int32_t kAxisLH = 32785, kAxisLV = 32786;

void FeedStick(ImGuiIO& io, const Gamepad& pad, int32_t slot, int32_t constant, ImGuiNavInput negative, ImGuiNavInput positive)
{
    // ImGui wants two non-negative inputs per axis: -0.25 gives 0.25 on the negative side and 0 on
    // the positive one.
    const float v = pad.GetInputValue(Gamepad_AxisConstantToIndex(slot, constant));
    io.NavInputs[negative] = v < 0 ? -v : 0;
    io.NavInputs[positive] = v > 0 ? v : 0;
}

// The first connected pad (or only the chosen one) drives navigation.
void FeedGamepad(ImGuiIO& io)
{
    if (!XInput_IsLoaded() || !g_DebugOverlay.gamepadEnabled) return;
    const int32_t wanted = g_DebugOverlay.gamepadIndex;
    for (int32_t slot = 0; slot < Gamepad_GetCount(); ++slot) {
        const Gamepad* pad = Gamepad_Get(slot);
        // A chosen index of -1 accepts any slot. Empty and disconnected slots are passed over, and
        // the return below stops a second pad from overwriting the first.
        if ((wanted != -1 && slot != wanted) || pad == nullptr || !pad->IsConnected()) continue;
        for (const PadRow& row : kPadRows) io.NavInputs[row.input] = pad->IsInputDown(Gamepad_ButtonConstantToIndex(slot, row.constant)) ? 1.0f : 0.0f;
        FeedStick(io, *pad, slot, kAxisLH, ImGuiNavInput_LStickLeft, ImGuiNavInput_LStickRight);
        FeedStick(io, *pad, slot, kAxisLV, ImGuiNavInput_LStickUp, ImGuiNavInput_LStickDown);
        // ImGui navigates by pad only while this flag is set along with NavEnableGamepad.
        io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
}

void FeedKeys(ImGuiIO& io)
{
    // Only the present state is passed; ImGui works out presses, releases and repeats from one
    // frame to the next.
    for (int32_t vk = 0; vk < 256; ++vk) io.KeysDown[vk] = IO_KeyDown(vk);
    // Sent every frame, not only while some key is down, so that a modifier
    // released with no other key held is seen released.
    io.KeyCtrl = IO_KeyDown(17);
    io.KeyShift = IO_KeyDown(16);
    io.KeyAlt = IO_KeyDown(18);
    io.KeySuper = IO_KeyDown(91) || IO_KeyDown(92);
}

void FeedMouse(ImGuiIO& io, float scale)
{
    // Brings the pointer into the same units as DisplaySize: at scale 2, a raw x of 1000 becomes
    // 500.
    io.MousePos = ImVec2(float(IO_GetDeviceRawX(0)) / scale, float(IO_GetDeviceRawY(0)) / scale);
    io.MouseDown[0] = IO_MouseButtonDown(kMouseLeft, 0);
    io.MouseDown[1] = IO_MouseButtonDown(kMouseRight, 0);
    io.MouseDown[2] = IO_MouseButtonDown(kMouseMiddle, 0);
    io.MouseWheel = IO_GetWheelDeltaY(0) / kWheelNotch;
    io.MouseWheelH = IO_GetWheelDeltaX(0) / kWheelNotch;
}

// Pixel space: (0, 0) the back buffer's top left, y down.
void PixelMatrices(GRMatrix* view, GRMatrix* projection)
{
    const float w = float(g_BackBufferWidth);
    const float h = float(g_BackBufferHeight);
    Matrix_Identity(view);
    // Moves the origin from the view's centre to its corner: for 1920 by 1080, about -960 and
    // -540.
    view->m[12] = -w / 2 - 1 / w;
    view->m[13] = -h / 2 + 1 / h;
    // Vertices are written with z 0; this puts them at 16000, between the near plane 1 and the far
    // plane 32000.
    view->m[14] = 16000.0f;
    // The negative height turns the y axis to point down, as ImGui's coordinates do.
    Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
}

// Writes one vertex per index, since the builder is given a plain triangle list: a quad of 4
// vertices and 6 indices becomes 6 vertices.
void WriteCommand(const ImDrawList* list, const ImDrawCmd& cmd, ImVec2 scale)
{
    auto* out = static_cast<Vertex24*>(
        VertexBuilder_AllocVertices(kTriangleList, static_cast<GRTexture*>(cmd.TextureId), VERTEX_FORMAT_TEXTURED, int32_t(cmd.ElemCount)));
    const ImDrawIdx* indices = list->IdxBuffer.Data + cmd.IdxOffset;
    // Indices count from the command's own VtxOffset. Ignoring it would pick wrong vertices in
    // lists that ImGui splits into ranges.
    const ImDrawVert* vertices = list->VtxBuffer.Data + cmd.VtxOffset;
    for (uint32_t k = 0; k < cmd.ElemCount; ++k) {
        const ImDrawVert& v = vertices[indices[k]];
        out[k] = Vertex24{v.uv.x, v.uv.y, v.col, v.pos.x * scale.x, v.pos.y * scale.y, 0.0f};
    }
}

void DrawCommand(const ImDrawList* list, const ImDrawCmd& cmd, const ImDrawData* data)
{
    // This callback is a marker value, not a real function, so it must be recognised before the
    // general case calls it.
    if (cmd.UserCallback == ImDrawCallback_ResetRenderState) return ImGui_ImplQNGfx_SetupRenderState();
    if (cmd.UserCallback != nullptr) return cmd.UserCallback(list, &cmd);
    const ImVec2 scale = data->FramebufferScale;
    // ClipRect holds two corners, not a size. At scale 2, (10, 20, 110, 70) becomes the pixels 20,
    // 40 to 220, 140, a scissor of 200 by 100.
    const float x1 = (cmd.ClipRect.x - data->DisplayPos.x) * scale.x;
    const float y1 = (cmd.ClipRect.y - data->DisplayPos.y) * scale.y;
    const float x2 = (cmd.ClipRect.z - data->DisplayPos.x) * scale.x;
    const float y2 = (cmd.ClipRect.w - data->DisplayPos.y) * scale.y;
    if (x1 >= x2 || y1 >= y2) return;
    // Vertices batched so far belong to the previous clip rectangle and must be drawn before the
    // scissor moves.
    VertexBuilder_Flush();
    GR_D3D_SetScissor(int32_t(x1), int32_t(y1), int32_t(x2 - x1), int32_t(y2 - y1));
    WriteCommand(list, cmd, scale);
}

} // namespace

void ImGui_ImplQN_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "imgui_impl_QN";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    for (int32_t vk = 0; vk < 256; ++vk) {
        const int32_t key = ImGui_ImplQN_KeyFromVirtualKey(vk);
        // The test has to admit 0, because ImGuiKey_Tab is 0; -1 means no named key.
        if (key >= 0) io.KeyMap[key] = vk;
    }
}

int32_t ImGui_ImplQN_KeyFromVirtualKey(int32_t vk)
{
    for (const KeyRow& row : kKeyRows) {
        if (row.vk == vk) return row.key;
    }
    return -1;
}

void ImGui_ImplQN_NewFrame()
{
    ImGuiIO& io = ImGui::GetIO();
    const float scale = g_DebugOverlay.scale;
    // At scale 2 a 1920 pixel wide buffer is laid out as 960 units, so everything appears twice as
    // large. A back buffer of no size gives 0, and the caller then begins no ImGui frame.
    io.DisplaySize = ImVec2(float(g_BackBufferWidth) / scale, float(g_BackBufferHeight) / scale);
    // ImGui refuses a zero step; the first frame has none.
    const float delta = float(g_StepDeltaTime) / 1000000.0f;
    io.DeltaTime = delta > 0 ? delta : 1.0f / 60.0f;
    FeedMouse(io, scale);
    FeedKeys(io);
    FeedGamepad(io);
}

void ImGui_ImplQNGfx_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "imgui_impl_qn_gfx";
    // Tells ImGui that VtxOffset is honoured, so one list may hold more vertices than 16-bit
    // indices can reach.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

// Call it only while no ImGui frame is open: commands already recorded would keep the id of the
// deleted texture.
bool ImGui_ImplQNGfx_CreateFontsTexture()
{
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Builds the atlas first if that hasn't been done. The pixels stay the atlas's property.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (s_fontTexture != nullptr) {
        // The vertex builder must drop its reference before the texture goes.
        VertexBuilder_ForgetTexture(s_fontTexture);
        GR_Texture_Delete(s_fontTexture);
    }
    s_fontTexture = GR_Texture_CreateFromPixels(pixels, width * height * 4, width, height, nullptr, SURFACE_RGBA8, 0);
    io.Fonts->SetTexID(s_fontTexture);
    return true;
}

bool ImGui_ImplQNGfx_HasFontsTexture() { return s_fontTexture != nullptr; }

// Also run in the middle of a draw, when a command list asks for the render state to be reset.
void ImGui_ImplQNGfx_SetupRenderState()
{
    GRMatrix world, view, projection;
    Matrix_Identity(&world);
    PixelMatrices(&view, &projection);
    GR_Matrix_SetWorldViewProjection(world.m, view.m, projection.m);
    for (int32_t state : {RS_ZTESTENABLE, RS_CULLMODE, RS_LIGHTING, RS_FOGENABLE}) g_RenderStateManager.SetRenderState(state, 0);
    // Glyph edges and translucent windows depend on alpha blending.
    g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 1);
}

// Must run before SetupRenderState, or it would record the overlay's own states and matrices as
// the game's.
void ImGui_ImplQNGfx_SaveStates()
{
    s_saved.zTest = g_RenderStateManager.GetRenderState(RS_ZTESTENABLE);
    s_saved.cull = g_RenderStateManager.GetRenderState(RS_CULLMODE);
    s_saved.lighting = g_RenderStateManager.GetRenderState(RS_LIGHTING);
    s_saved.fog = g_RenderStateManager.GetRenderState(RS_FOGENABLE);
    GR_Matrix_Get(MATRIX_VIEW, s_saved.view);
    GR_Matrix_Get(MATRIX_PROJECTION, s_saved.projection);
}

void ImGui_ImplQNGfx_RestoreStates()
{
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, s_saved.zTest);
    g_RenderStateManager.SetRenderState(RS_CULLMODE, s_saved.cull);
    g_RenderStateManager.SetRenderState(RS_LIGHTING, s_saved.lighting);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, s_saved.fog);
    // Blending isn't among the saved values; it is left on.
    g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 1);
    GR_Matrix_SetWorldViewProjection(nullptr, s_saved.view, s_saved.projection);
}

void ImGui_ImplQNGfx_RenderDrawData(ImDrawData* data)
{
    const int32_t width = int32_t(data->DisplaySize.x * data->FramebufferScale.x);
    const int32_t height = int32_t(data->DisplaySize.y * data->FramebufferScale.y);
    // Returns before PushState, so that the push and the pop stay paired.
    if (width == 0 || height == 0) return;
    g_RenderStateManager.PushState();
    ImGui_ImplQNGfx_SaveStates();
    ImGui_ImplQNGfx_SetupRenderState();
    for (int32_t n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) DrawCommand(list, cmd, data);
    }
    ImGui_ImplQNGfx_RestoreStates();
    g_RenderStateManager.PopState(false);
    VertexBuilder_Flush();
    // Follows the flush, so that anything still batched isn't drawn with the clip already widened
    // to the whole back buffer.
    GR_D3D_SetScissor(0, 0, g_BackBufferWidth, g_BackBufferHeight);
}

const ImWchar* DebugOverlay_GreekGlyphRanges()
{
    // Pairs of first and last character, ended by 0: basic Latin with Latin-1, then Greek. Static
    // because the atlas keeps the pointer and reads it when it is built.
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};
    return kRanges;
}
