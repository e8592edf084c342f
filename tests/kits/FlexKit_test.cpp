// The layout kit against layouts worked out by hand.
#include "kits/flex/FlexKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qnflex;

namespace {

// The config is declared before the nodes, so it is destroyed after them; each node is built with
// its address and lays out by its current values. The nodes sit behind unique_ptr so that the raw
// pointers handed out by Add stay good when the vector grows.
struct Tree {
    CConfig config;
    std::vector<std::unique_ptr<CNode>> nodes;

    // Makes a node owned by the tree and appends it to the parent, so children lie in the order of
    // the calls. A null parent leaves the node a root.
    CNode* Add(CNode* parent)
    {
        nodes.push_back(std::make_unique<CNode>(&config));
        if (parent != nullptr) parent->InsertChild(nodes.back().get(), parent->ChildCount());
        return nodes.back().get();
    }
    // Gives the node a fixed size; index 0 of a size is the width and index 1 the height
    // throughout these tests.
    CNode* Box(CNode* parent, float width, float height)
    {
        CNode* node = Add(parent);
        node->EditStyle().size[0] = Points(width);
        node->EditStyle().size[1] = Points(height);
        return node;
    }
};

// Left and top count from the parent's corner, not the root's: the panel's body is at 10, 10 while
// its first child is at 0, 0.
std::vector<float> Rect(const CNode* node)
{
    const Layout& l = node->GetLayout();
    return {l.left, l.top, l.width, l.height};
}

// The debug overlay's sample panel: a padded column whose flex:1 child holds
// a fixed box, two boxes sharing the rest 1:2 and a bar at the bottom.
struct SamplePanel : Tree {
    CNode *root, *body, *top, *one, *two, *bar;
    std::vector<CNode*> boxes;

    // Builds the tree only; the test calls CalculateLayout itself, so that it can change the
    // config between passes.
    SamplePanel()
    {
        root = Box(nullptr, 250, 475);
        root->EditStyle().padding[EDGE_ALL] = Points(10);
        body = Add(root);
        // The body takes what the root's padding leaves: 475 - 2 * 10 = 455 high, and it stretches
        // to 250 - 20 = 230 wide.
        body->EditStyle().flex = 1;
        // Three children are in the flow, so two gaps count: 455 - 60 - 20 = 375 is left for the
        // flexible ones, split 1:2 into 125 and 250.
        body->EditStyle().gap[GUTTER_ROW] = 10;
        top = Add(body);
        top->EditStyle().size[1] = Points(60);
        one = Add(body);
        one->EditStyle().flex = 1;
        two = Add(body);
        two->EditStyle().flex = 2;
        // The side margins narrow the stretched boxes to 230 - 20 = 210 and move them to x = 10.
        for (CNode* n : {one, two}) n->EditStyle().margin[EDGE_LEFT] = n->EditStyle().margin[EDGE_RIGHT] = Points(10);
        bar = Add(body);
        Style& s = bar->EditStyle();
        // Taken out of the flow, the bar uses up no gap and no share of the height. Its bottom
        // inset of 0 puts its top at 455 - 64 = 391, and its 100 percent is the body's 230.
        s.positionType = POSITION_ABSOLUTE;
        s.size[0] = Percent(100);
        s.position[EDGE_BOTTOM] = Points(0);
        s.size[1] = Points(64);
        s.flexDirection = DIRECTION_ROW;
        s.alignItems = ALIGN_CENTER;
        // Four boxes of 40 leave 230 - 160 = 70, which is 17.5 around each box, half of it on
        // either side. The first starts at 8.75 and each next one 57.5 further on; centring puts
        // them at (64 - 40) / 2 = 12 from the top.
        s.justifyContent = JUSTIFY_SPACE_AROUND;
        for (int i = 0; i < 4; ++i) boxes.push_back(Box(bar, 40, 40));
    }
};

} // namespace

TEST(FlexKit, SamplePanelLaysOutAsWorkedOutByHand)
{
    SamplePanel panel;
    // No outer space is given, so the root's own 250 x 475 decides.
    panel.root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    EXPECT_EQ(Rect(panel.root), (std::vector<float>{0, 0, 250, 475}));
    EXPECT_EQ(Rect(panel.body), (std::vector<float>{10, 10, 230, 455}));
    EXPECT_EQ(Rect(panel.top), (std::vector<float>{0, 0, 230, 60}));
    // 60 of the top box and a gap of 10 give 70; 70 + 125 + 10 = 205 is where the next one starts,
    // and 205 + 250 reaches the body's end at 455.
    EXPECT_EQ(Rect(panel.one), (std::vector<float>{10, 70, 210, 125}));
    EXPECT_EQ(Rect(panel.two), (std::vector<float>{10, 205, 210, 250}));
    EXPECT_EQ(Rect(panel.bar), (std::vector<float>{0, 391, 230, 64}));
    // The config's starting scale factor rounds to whole points: 8.75 goes up to 9 and 66.25 down
    // to 66, so the distances between boxes are 57, 58 and 57.
    const float rounded[4] = {9, 66, 124, 181};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Rect(panel.boxes[size_t(i)]), (std::vector<float>{rounded[i], 12, 40, 40})) << i;
    EXPECT_EQ(panel.two->LayoutRight(), 10);
    EXPECT_EQ(panel.two->LayoutBottom(), 0);

    // A factor of 0 turns rounding off. No style has changed since the last pass, so this also
    // shows that a changed config is not answered with the old layout. The expected values are
    // quarters, which a float holds exactly, so plain equality is enough.
    panel.config.pointScaleFactor = 0;
    panel.root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    const float exact[4] = {8.75f, 66.25f, 123.75f, 181.25f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.boxes[size_t(i)]->GetLayout().left, exact[i]) << i;
    // Two steps a point round to halves: 8.75 * 2 = 17.5 goes up to 18, which is 9, and 66.25 * 2
    // = 132.5 goes up to 133, which is 66.5.
    panel.config.pointScaleFactor = 2;
    panel.root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    EXPECT_EQ(panel.boxes[0]->GetLayout().left, 9.0f);
    EXPECT_EQ(panel.boxes[1]->GetLayout().left, 66.5f);
}

// A row container 100 x 100 (unless the case changes it) with boxes of the
// given sizes; each case sets one feature and lists every box's rect.
struct RowCase {
    const char* name;
    std::vector<std::pair<float, float>> boxes;
    // A plain function pointer, so the lambdas in the table can't capture; they reach the nodes
    // through the arguments alone.
    void (*setUp)(CNode* root, std::vector<CNode*>& boxes);
    // One rect for each box, in the same order. The loop indexes this list by box number, so a
    // shorter list would be read past its end.
    std::vector<std::vector<float>> rects;
};

TEST(FlexKit, RowFeaturesPlaceBoxesAsWorkedOutByHand)
{
    // In the wrap case 3 * 40 is more than 100, so the third box opens a line below the first
    // line's tallest box, at 20. Reversed, lines stack up from the bottom edge: the first takes 80
    // to 100 with its boxes resting on 100, the second ends at 80. Space-evenly cuts the free 60
    // into three parts of 20, and the second box follows at 20 + 20 + 20 = 60.
    const RowCase cases[] = {
        {"wrap", {{40, 10}, {40, 20}, {40, 10}},
         [](CNode* root, std::vector<CNode*>&) { root->EditStyle().flexWrap = WRAP_WRAP; },
         {{0, 0, 40, 10}, {40, 0, 40, 20}, {0, 20, 40, 10}}},
        {"wrap-reverse", {{40, 10}, {40, 20}, {40, 10}},
         [](CNode* root, std::vector<CNode*>&) { root->EditStyle().flexWrap = WRAP_REVERSE; },
         {{0, 90, 40, 10}, {40, 80, 40, 20}, {0, 70, 40, 10}}},
        {"wrap with align-content space-between", {{60, 10}, {60, 10}},
         [](CNode* root, std::vector<CNode*>&) {
             root->EditStyle().flexWrap = WRAP_WRAP;
             // Two boxes of 60 don't share a line of 100. The lines take 20 of the height and the
             // free 80 goes between them, so the second starts at 10 + 80 = 90.
             root->EditStyle().alignContent = ALIGN_SPACE_BETWEEN;
         },
         {{0, 0, 60, 10}, {0, 90, 60, 10}}},
        {"auto margins centre a box both ways", {{20, 20}},
         [](CNode*, std::vector<CNode*>& b) { b[0]->EditStyle().margin[EDGE_ALL] = AutoValue(); },
         {{40, 40, 20, 20}}},
        {"a left auto margin pushes to the end", {{20, 20}, {20, 20}},
         [](CNode*, std::vector<CNode*>& b) { b[1]->EditStyle().margin[EDGE_LEFT] = AutoValue(); },
         {{0, 0, 20, 20}, {80, 0, 20, 20}}},
        {"right to left mirrors the row", {{20, 20}, {30, 20}},
         [](CNode* root, std::vector<CNode*>&) { root->EditStyle().direction = DIR_RTL; },
         {{80, 0, 20, 20}, {50, 0, 30, 20}}},
        {"row-reverse", {{20, 20}, {30, 20}},
         [](CNode* root, std::vector<CNode*>&) { root->EditStyle().flexDirection = DIRECTION_ROW_REVERSE; },
         {{80, 0, 20, 20}, {50, 0, 30, 20}}},
        {"baseline aligns the first child's bottoms", {{20, 30}, {20, 10}},
         [](CNode* root, std::vector<CNode*>&) { root->EditStyle().alignItems = ALIGN_BASELINE; },
         {{0, 0, 20, 30}, {20, 20, 20, 10}}},
        {"justify space-evenly", {{20, 20}, {20, 20}},
         [](CNode* root, std::vector<CNode*>&) { root->EditStyle().justifyContent = JUSTIFY_SPACE_EVENLY; },
         {{20, 0, 20, 20}, {60, 0, 20, 20}}},
        {"justify center with a column gap", {{20, 20}, {20, 20}},
         [](CNode* root, std::vector<CNode*>&) {
             root->EditStyle().justifyContent = JUSTIFY_CENTER;
             // The gap is taken off before centring: 100 - 40 - 10 leaves 50, half of it in front,
             // so the boxes start at 25 and 25 + 20 + 10 = 55.
             root->EditStyle().gap[GUTTER_COLUMN] = 10;
         },
         {{25, 0, 20, 20}, {55, 0, 20, 20}}},
        {"grow clamped by max width freezes and gives the rest to the other", {{10, 10}, {10, 10}},
         [](CNode*, std::vector<CNode*>& b) {
             for (CNode* n : b) n->EditStyle().flexGrow = 1;
             // The free 80 would make both boxes 50 wide. The first stops at 20, and the second is
             // given all the rest, 80, instead of keeping its first share.
             b[0]->EditStyle().maxSize[0] = Points(20);
         },
         {{0, 0, 20, 10}, {20, 0, 80, 10}}},
        {"shrink in proportion to the basis", {{120, 10}, {40, 10}},
         [](CNode*, std::vector<CNode*>& b) {
             // The boxes are 60 too wide together. The loss is weighted by the basis, 120 to 40,
             // so they give up 45 and 15.
             for (CNode* n : b) n->EditStyle().flexShrink = 1;
         },
         {{0, 0, 75, 10}, {75, 0, 25, 10}}},
        {"percent width and margin of the parent's width", {{0, 10}},
         [](CNode*, std::vector<CNode*>& b) {
             b[0]->EditStyle().size[0] = Percent(50);
             b[0]->EditStyle().margin[EDGE_LEFT] = Percent(10);
         },
         {{10, 0, 50, 10}}},
        {"stretch fills the cross axis", {{20, 0}},
         [](CNode*, std::vector<CNode*>& b) { b[0]->EditStyle().size[1] = Value{}; },
         {{0, 0, 20, 100}}},
        {"display none takes no room", {{20, 20}, {20, 20}},
         [](CNode*, std::vector<CNode*>& b) { b[0]->EditStyle().display = DISPLAY_NONE; },
         {{0, 0, 0, 0}, {0, 0, 20, 20}}},
        {"relative insets shift the box", {{20, 20}},
         [](CNode*, std::vector<CNode*>& b) { b[0]->EditStyle().position[EDGE_LEFT] = Points(5), b[0]->EditStyle().position[EDGE_BOTTOM] = Points(3); },
         {{5, -3, 20, 20}}},
    };
    for (const RowCase& c : cases) {
        Tree tree;
        CNode* root = tree.Box(nullptr, 100, 100);
        root->EditStyle().flexDirection = DIRECTION_ROW;
        // Not stretch, so that a box keeps its own height. These two settings come before setUp so
        // that a case can override them, as row-reverse and baseline do.
        root->EditStyle().alignItems = ALIGN_FLEX_START;
        // Picked by the case's title, which must match the table's text exactly; with flex-start
        // the box without a height would not fill the 100.
        if (std::string(c.name) == "stretch fills the cross axis") root->EditStyle().alignItems = ALIGN_STRETCH;
        std::vector<CNode*> boxes;
        for (auto [w, h] : c.boxes) boxes.push_back(tree.Box(root, w, h));
        c.setUp(root, boxes);
        root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
        // Only this second, unrounded pass is checked. It runs on nodes that already hold a
        // layout, so the results must also survive being worked out again.
        tree.config.pointScaleFactor = 0;
        root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(Rect(boxes[i]), c.rects[i]) << c.name << " box " << i;
    }
}

TEST(FlexKit, MeasureFunctionsAreAskedWithTheModesOfTheSpaceOffered)
{
    // Static so that the captureless measure function can reach it, and cleared because it
    // outlives one run of the test when the tests are repeated in one process.
    static std::vector<int32_t> modes;
    modes.clear();
    Tree tree;
    CNode* root = tree.Box(nullptr, 100, 50);
    CNode* leaf = tree.Add(root);
    // Records both modes in one number, width mode in the tens and height mode in the units. The
    // leaf takes an exact width as given, otherwise asks for 30, and is 12 high in either case.
    leaf->SetMeasureFunc([](CNode*, float w, int32_t wm, float, int32_t hm) {
        modes.push_back(wm * 10 + hm);
        return Size{wm == MEASURE_EXACTLY ? w : 30.0f, 12};
    });
    root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    EXPECT_EQ(Rect(leaf), (std::vector<float>{0, 0, 100, 12})) << "stretched across, measured height";
    ASSERT_FALSE(modes.empty());
    // The last question comes with both sizes settled, 100 x 12; the first one still looks for the
    // height.
    EXPECT_EQ(modes.back(), MEASURE_EXACTLY * 10 + MEASURE_EXACTLY);
    EXPECT_EQ(modes.front(), MEASURE_EXACTLY * 10 + MEASURE_AT_MOST) << "the basis: width stretched, height at most";
    root->EditStyle().alignItems = ALIGN_FLEX_START;
    root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    EXPECT_EQ(Rect(leaf), (std::vector<float>{0, 0, 30, 12}));
    // The list is not cleared between the passes, so the last entry is at-most only if the leaf
    // was really asked again. Dividing by 10 brings back the width mode.
    EXPECT_EQ(modes.back() / 10, MEASURE_AT_MOST);
}

TEST(FlexKit, SizesFromContentWithoutAGivenSize)
{
    Tree tree;
    CNode* root = tree.Add(nullptr);
    root->EditStyle().padding[EDGE_ALL] = Points(2);
    tree.Box(root, 10, 20);
    tree.Box(root, 30, 5);
    root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    // A column is as wide as its widest child, 30 + 2 * 2 = 34, and as high as all of them, 20 + 5
    // + 2 * 2 = 29.
    EXPECT_EQ(Rect(root), (std::vector<float>{0, 0, 34, 29}));
    EXPECT_FALSE(root->GetLayout().hadOverflow);
    // A height of 10 leaves 6 inside the padding for children that need 25.
    root->EditStyle().size[1] = Points(10);
    root->CalculateLayout(kUndefined, kUndefined, DIR_LTR);
    EXPECT_TRUE(root->GetLayout().hadOverflow);
}
