// The flex-panel bench: a JSON description edited on the left, its layout
// drawn as coloured rectangles on the right.
#include <imgui.h>
#include <json-c/json.h>

#include <cfloat>
#include <cstring>

#include "debug/DebugOverlay_Windows.h"
#include "debug/DebugViews.h"
#include "platform/MemoryManager.h"
#include "uilayer/FlexPanel_Node.h"

// The text the editor starts with. It describes ten nodes in three levels below one another: the
// root, one child, four nodes in that child and four more in the last of those.
const char kFlexPanelSample[] =
    "{\r\n"
    "  \"width\" : 250,\r\n"
    "  \"height\" : 475,\r\n"
    "  \"padding\" : 10,\r\n"
    "  \"nodes\" : [\r\n"
    "    {\r\n"
    "      \"flex\":1,\r\n"
    "      \"rowGap\" : 10,\r\n"
    "      \"nodes\" : [\r\n"
    "        { \"height\": 60 },\r\n"
    "        { \"flex\": 1, \"marginInline\" : 10 },\r\n"
    "        { \"flex\": 2, \"marginInline\" : 10 },\r\n"
    "        {\r\n"
    "          \"position\": \"absolute\",\r\n"
    "          \"width\": \"100%\",\r\n"
    "          \"bottom\": 0,\r\n"
    "          \"height\": 64,\r\n"
    "          \"flexDirection\": \"row\",\r\n"
    "          \"alignItems\": \"center\",\r\n"
    "          \"justifyContent\": \"space-around\",\r\n"
    "          \"nodes\" : [\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 }\r\n"
    "          ]\r\n"
    "        }\r\n"
    "      ]\r\n"
    "    }\r\n"
    "  ]\r\n"
    "}\r\n";

namespace {

// In ImGui's default packing alpha is the top byte and red the lowest, so the second entry,
// 0xFF000080, is dark red.
constexpr uint32_t kRectColours[14] = {0xFF808080, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF008080, 0xFF808000, 0xFF800080,
                                       0xFFC0C0C0, 0xFF0000C0, 0xFF00C000, 0xFFC00000, 0xFF00C0C0, 0xFFC0C000, 0xFFC000C0};

// The right and bottom edges of every node below , at its offset.
void Extents(const FlexNode* node, float x, float y, float* right, float* bottom)
{
    // Offsets are relative to the parent, so they are added up on the way down: a child at left 10
    // and 230 wide, under x = 0, pushes right to 240. The node passed in is not measured itself;
    // without children both values stay as they were.
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        const FlexNode* child = node->GetChild(i);
        const qnflex::Layout& l = child->GetLayout();
        if (x + l.left + l.width > *right) *right = x + l.left + l.width;
        if (y + l.top + l.height > *bottom) *bottom = y + l.top + l.height;
        Extents(child, x + l.left, y + l.top, right, bottom);
    }
}

// Draws parents before their children, so the children lie on top. The shared counter gives nodes
// successive colours in that order; the sample's ten nodes use entries 0 to 9, and a fifteenth
// node would start again at 0.
void DrawNode(ImDrawList* list, const FlexNode* node, ImVec2 corner, float scale, int32_t* colour)
{
    const qnflex::Layout& l = node->GetLayout();
    const ImVec2 a(corner.x + l.left * scale, corner.y + l.top * scale);
    const ImVec2 b(a.x + l.width * scale, a.y + l.height * scale);
    list->AddRectFilled(a, b, kRectColours[(*colour)++ % 14]);
    list->AddRect(a, b, 0xFF000000);
    for (int32_t i = 0; i < node->ChildCount(); ++i) DrawNode(list, node->GetChild(i), a, scale, colour);
}

} // namespace

QNFlexPanelView::QNFlexPanelView() : QNDebugWindowBase("FlexPanel", kOverlayFlexPanel)
{
    source = static_cast<char*>(MEM_ALLOC(size_t(capacity)));
    // The size includes the terminating zero, so capacity must be at least that of the whole
    // sample. The editor gets the same capacity as its limit.
    std::memcpy(source, kFlexPanelSample, sizeof kFlexPanelSample);
}

void QNFlexPanelView::Parse()
{
    // One root is kept and refilled by later parses. It is made before the text is read, so after
    // a JSON error DrawNodes still has a tree: the earlier one, or a bare node if nothing has been
    // parsed yet.
    if (root == nullptr) root = FlexNode_Create(nullptr);
    error = nullptr;
    json_tokener* tokener = json_tokener_new();
    json_object* json = json_tokener_parse_ex(tokener, source, int(std::strlen(source)));
    // A text that stops inside a value leaves the reader waiting for more:
    // for the bench that is the end of the data.
    json_tokener_error code = json_tokener_get_error(tokener);
    if (code == json_tokener_continue) code = json_tokener_error_parse_eof;
    json_tokener_free(tokener);
    if (json == nullptr || code != json_tokener_success) {
        // The description is a constant string of json-c, so keeping the pointer after the tokener
        // is freed is fine. The put below accepts the null that a failed parse returns.
        error = json_tokener_error_desc(code);
        json_object_put(json);
        return;
    }
    RValue value;
    Value_InitUndefined(&value);
    CValueRelease release(&value, 1);
    DebugViews_DecodeJson(&value, json);
    json_object_put(json);
    if (!FlexNode_FromStruct(root, &value)) error = g_FlexPanelLastMessage;
}

void QNFlexPanelView::DrawNodes()
{
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The layout is computed for a fixed 1920 by 1080 space, so resizing the window changes the
    // scale of the drawing but not the layout.
    root->CalculateLayout(1920, 1080, qnflex::DIR_LTR);
    const qnflex::Layout& l = root->GetLayout();
    float right = 0, bottom = 0;
    Extents(root, l.left, l.top, &right, &bottom);
    // Shrinks but does not enlarge: content 240 wide in a column of 120 is drawn at 0.5, in a
    // column of 400 at 1.
    float scale = right > 0 && avail.x < right ? avail.x / right : 1.0f;
    if (bottom > 0 && avail.y < bottom) scale *= avail.y / bottom;
    int32_t colour = 0;
    DrawNode(ImGui::GetWindowDrawList(), root, ImGui::GetCursorScreenPos(), scale, &colour);
}

void QNFlexPanelView::Draw()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
    if (ImGui::Begin("FlexPanel", &open)) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // A frame that begins dirty skips the editor and parses straight away; otherwise an edit
        // is parsed in the frame it is made. The width of -FLT_MIN fills the column, and one font
        // height is left for the status line below.
        if (!dirty)
            dirty = ImGui::InputTextMultiline("##flexpanelsource", source, size_t(capacity), ImVec2(-FLT_MIN, avail.y - ImGui::GetFontSize()),
                                              ImGuiInputTextFlags_AllowTabInput);
        if (dirty) {
            Parse();
            dirty = false;
        }
        ImGui::Text("%s", error != nullptr ? error : "ok");
        ImGui::EndGroup();
        ImGui::NextColumn();
        if (root != nullptr) DrawNodes();
    }
    TrackCollapsed();
    ImGui::End();
}
