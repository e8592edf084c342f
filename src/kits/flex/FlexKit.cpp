/*
 * Computes flexbox layouts for a tree of nodes, writing each laid-out box's position and size
 * relative to its parent. CalculateLayout turns the space offered into a size and a measure mode
 * per axis, then Place runs down the tree: a childless node with a measure callback is sized by
 * it, others by LayoutChildren, which places its children through Place again and leaves absolute
 * ones to AbsoluteChild. A node can be laid out several times in one calculation, and its Layout
 * holds the latest result. Padding, borders and margins must be resolved by SetPhysical before
 * limits are applied. Rounding to the pixel grid comes last, over the finished tree.
 */
#include "kits/flex/FlexKit.h"

#include <algorithm>
#include <cfloat>

namespace qnflex {

namespace {

// Each calculation is a generation: a node's kept result serves repeated
// layouts with the same inputs within it, never across calculations, whose
// rounding changes the kept values.
uint32_t s_generation = 0;

// The two axis numbers index every two-element array here (sizes, limits, modes), and the other
// axis is found as 1 - axis, so they have to stay 0 and 1.
constexpr int32_t kRow = 0;    // the horizontal axis: width, left and right
constexpr int32_t kColumn = 1; // the vertical axis: height, top and bottom

float Or(float v, float fallback) { return IsUndefined(v) ? fallback : v; }

// Auto and unset values give kUndefined, and so does a percentage of an undefined base, because
// undefined survives the multiplication. Callers test for that to fall back to another source of
// the size. 50 percent of 200 gives 100.
float Resolve(const Value& v, float base)
{
    if (v.unit == UNIT_POINT) return v.value;
    if (v.unit == UNIT_PERCENT) return v.value * base * 0.01f;
    return kUndefined;
}

bool IsRowDirection(int32_t flexDirection) { return flexDirection == DIRECTION_ROW || flexDirection == DIRECTION_ROW_REVERSE; }
int32_t AxisOf(int32_t flexDirection) { return IsRowDirection(flexDirection) ? kRow : kColumn; }

// Rows run from the right in right-to-left layouts.
int32_t ResolveFlexDirection(int32_t flexDirection, int32_t direction)
{
    if (direction != DIR_RTL) return flexDirection;
    if (flexDirection == DIRECTION_ROW) return DIRECTION_ROW_REVERSE;
    if (flexDirection == DIRECTION_ROW_REVERSE) return DIRECTION_ROW;
    return flexDirection;
}

// Expects a main direction already resolved for right-to-left. The cross axis of a row is a plain
// column; the cross axis of a column runs from the right when the text does. Wrap-reverse is not
// handled here but by mirroring positions later on.
int32_t CrossDirection(int32_t mainDirection, int32_t direction)
{
    if (IsRowDirection(mainDirection)) return DIRECTION_COLUMN;
    return direction == DIR_RTL ? DIRECTION_ROW_REVERSE : DIRECTION_ROW;
}

// The physical edge a direction starts from, and the one it ends at.
int32_t LeadingEdge(int32_t flexDirection)
{
    // Indexed by the direction's value, so the order of the entries must match the direction
    // constants, and the argument must be 0 to 3. TrailingEdge holds the opposite edge at each
    // index.
    static const int32_t kEdges[4] = {EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
    return kEdges[flexDirection];
}
int32_t TrailingEdge(int32_t flexDirection)
{
    static const int32_t kEdges[4] = {EDGE_BOTTOM, EDGE_TOP, EDGE_RIGHT, EDGE_LEFT};
    return kEdges[flexDirection];
}

// The value that decides a physical edge: start or end first for the
// horizontal edges, then the edge itself, its axis, all edges.
template <typename T, typename IsSet> const T* EdgeValue(const T* values, int32_t edge, int32_t direction, IsSet isSet)
{
    if (edge == EDGE_LEFT || edge == EDGE_RIGHT) {
        // In right-to-left layouts start and end swap sides: for the left edge the test is true !=
        // true, so the left edge reads the end value and the right edge reads the start value.
        const bool start = (edge == EDGE_LEFT) != (direction == DIR_RTL);
        if (isSet(values[start ? EDGE_START : EDGE_END])) return &values[start ? EDGE_START : EDGE_END];
    }
    // The search runs from the most specific setting to the least. With a left value of 5 and an
    // all-edges value of 10, left gets 5 and the other three edges get 10.
    if (isSet(values[edge])) return &values[edge];
    const int32_t axis = (edge == EDGE_LEFT || edge == EDGE_RIGHT) ? EDGE_HORIZONTAL : EDGE_VERTICAL;
    if (isSet(values[axis])) return &values[axis];
    if (isSet(values[EDGE_ALL])) return &values[EDGE_ALL];
    // Null means that nothing was set for the edge, which the callers treat differently from a set
    // value of 0: an inset of 0 pins a box, a missing inset does not.
    return nullptr;
}

const Value* EdgeOf(const Value* values, int32_t edge, int32_t direction)
{
    // Auto counts as set, so it hides broader values: a left margin of auto with 10 on all edges
    // is found as auto, and EdgeLength then gives 0 for it, not 10.
    return EdgeValue(values, edge, direction, [](const Value& v) { return v.unit != UNIT_UNDEFINED; });
}

float EdgeLength(const Value* values, int32_t edge, int32_t direction, float base)
{
    const Value* v = EdgeOf(values, edge, direction);
    return v != nullptr ? Or(Resolve(*v, base), 0) : 0;
}

// Borders are plain floats without units, so being set is judged by the number itself; negative
// widths count as 0.
float BorderOf(const Style& style, int32_t edge, int32_t direction)
{
    const float* v = EdgeValue(style.border, edge, direction, [](float b) { return !IsUndefined(b); });
    return v != nullptr ? std::max(*v, 0.0f) : 0;
}

bool IsAutoMargin(const Style& style, int32_t edge, int32_t direction)
{
    const Value* v = EdgeOf(style.margin, edge, direction);
    return v != nullptr && v->unit == UNIT_AUTO;
}

// Rounds half up to the pixel grid of the scale, tolerating float noise.
float RoundToGrid(float value, float scale)
{
    if (scale == 0) return value;
    double scaled = double(value) * scale;
    double fraction = std::fmod(scaled, 1.0);
    // fmod keeps the sign of its argument, so a negative value needs its fraction moved into 0 to
    // 1. For -0.3 at scale 1 the fraction becomes 0.7, and -0.3 - 0.7 + 1 rounds it up to 0.
    if (fraction < 0) ++fraction;
    const auto near = [](double a, double b) { return std::fabs(a - b) < 0.0001; };
    // Values within 0.0001 of a grid line snap to it before the half-up rule applies, so noise
    // cannot push a box to the next pixel. At scale 2 a value of 10.3 is 20.6 grid units, which
    // rounds to 21 and gives 10.5.
    if (near(fraction, 0)) scaled -= fraction;
    else if (near(fraction, 1.0)) scaled = scaled - fraction + 1.0;
    else scaled = scaled - fraction + (fraction > 0.5 || near(fraction, 0.5) ? 1.0 : 0.0);
    return float(scaled / scale);
}

} // namespace

// One flexbox layout: the node's size from the space offered, then its
// children placed inside it.
struct LayoutPass {
    // The working record of one in-flow child during a single LayoutChildren call. The node
    // pointer is borrowed from the tree.
    struct Item {
        CNode* node;
        float margin[4];     // physical, auto margins as 0
        float basis;         // outer main size less margins
        // Starts as the basis clamped to the child's limits and changes while the line is flexed;
        // once the item is frozen it is final.
        float target;        // main size after flexing
        float cross = 0;     // cross size
        bool frozen = false;
    };
    // A run of items from begin up to but not including end. A line holds at least one item, which
    // the gap count (end - begin - 1) and the divisions by the item count depend on.
    struct Line {
        size_t begin, end;
        float mainUsed = 0;
        float cross = 0;
        // The distance from the line's cross start to the baseline shared by its baseline-aligned
        // items; it stays 0 in columns.
        float baseline = 0;
    };

    static void Place(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode, float ownerWidth,
                       float ownerHeight, int32_t parentDirection);

    static float Baseline(const CNode* node);

private:
    static bool CacheHit(CNode* node, const float in[6], const int32_t modes[3]);
    static void SetPhysical(CNode* node, float ownerWidth, int32_t direction);
    static float Bound(const CNode* node, int32_t axis, float value, float ownerSize);
    static void Measure(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode, const float owner[2]);
    static void LayoutChildren(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode, const float owner[2]);
    static void ZeroSubtree(CNode* node);
    static void AbsoluteChild(CNode* node, CNode* child, int32_t mainDirection, int32_t crossDirection, float innerWidth,
                              float innerHeight);
};

// Nodes do not own their children: destroying a parent only clears the children's parent pointers,
// so that they do not point at freed memory, and leaves the child nodes alive.
CNode::~CNode()
{
    if (m_parent != nullptr) m_parent->RemoveChild(this);
    for (CNode* child : m_children) child->m_parent = nullptr;
}

CNode* CNode::GetChild(int32_t index) const
{
    return index >= 0 && index < ChildCount() ? m_children[size_t(index)] : nullptr;
}

// The index is clamped, so -1 inserts at the front and an index beyond the count appends. The
// child must not be in another node's list, because only this list and the child's parent pointer
// are changed.
void CNode::InsertChild(CNode* child, int32_t index)
{
    m_children.insert(m_children.begin() + std::clamp(index, 0, ChildCount()), child);
    child->m_parent = this;
    MarkDirty();
}

void CNode::RemoveChild(CNode* child)
{
    const auto at = std::find(m_children.begin(), m_children.end(), child);
    if (at == m_children.end()) return;
    m_children.erase(at);
    // The parent pointer is cleared before the child is marked, so that its walk upwards ends at
    // the child; the old parent's chain is then marked separately.
    child->m_parent = nullptr;
    child->MarkDirty();
    MarkDirty();
}

void CNode::RemoveAllChildren()
{
    for (CNode* child : m_children) {
        child->m_parent = nullptr;
        child->MarkDirty();
    }
    m_children.clear();
    MarkDirty();
}

void CNode::SetMeasureFunc(MeasureFunc measure)
{
    m_measure = measure;
    MarkDirty();
}

// A change in a node can alter the size of every ancestor, so the whole chain up to the root loses
// its kept results. Generation 0 means no valid result, as CalculateLayout never uses that number.
void CNode::MarkDirty()
{
    for (CNode* node = this; node != nullptr; node = node->m_parent) node->m_cacheGeneration = 0;
}

// Derived from the parent's current width: in a parent 100 wide, a box at left 10 with width 30
// has a right distance of 60. Without a parent the width counts as 0.
float CNode::LayoutRight() const
{
    const float parentWidth = m_parent != nullptr ? m_parent->m_layout.width : 0;
    return parentWidth - m_layout.left - m_layout.width;
}

float CNode::LayoutBottom() const
{
    const float parentHeight = m_parent != nullptr ? m_parent->m_layout.height : 0;
    return parentHeight - m_layout.top - m_layout.height;
}

// An explicit flexGrow wins over the flex shorthand. The shorthand works by its sign: flex 2 means
// grow 2, shrink 0 and a basis of 0, while flex -1 means grow 0, shrink 1 and an auto basis.
float CNode::ResolvedGrow() const
{
    if (!IsUndefined(m_style.flexGrow)) return m_style.flexGrow;
    return !IsUndefined(m_style.flex) && m_style.flex > 0 ? m_style.flex : 0;
}

float CNode::ResolvedShrink() const
{
    if (!IsUndefined(m_style.flexShrink)) return m_style.flexShrink;
    return !IsUndefined(m_style.flex) && m_style.flex < 0 ? -m_style.flex : 0;
}

Value CNode::ResolvedBasis() const
{
    if (m_style.flexBasis.unit != UNIT_UNDEFINED) return m_style.flexBasis;
    if (!IsUndefined(m_style.flex) && m_style.flex > 0) return Points(0);
    // Auto resolves to undefined, which sends LayoutChildren on to the styled size, then the
    // aspect ratio and finally to measuring the content.
    return AutoValue();
}

namespace {

void RoundSubtree(CNode* node, float scale, float absoluteLeft, float absoluteTop);

} // namespace

// Width and height are the space offered to this node and may be undefined. The node is treated as
// the root of the calculation even if it has a parent, whose layout is not consulted.
void CNode::CalculateLayout(float width, float height, int32_t ownerDirection)
{
    int32_t modes[2] = {MEASURE_UNDEFINED, MEASURE_UNDEFINED};
    float sizes[2] = {width, height};
    for (int32_t axis = kRow; axis <= kColumn; ++axis) {
        const float owner = sizes[axis];
        const float styled = Resolve(m_style.size[axis], owner);
        const float max = Resolve(m_style.maxSize[axis], owner);
        // All four margins resolve their percentages against the offered width, the vertical ones
        // too. The parameter is used because sizes[kRow] may already hold the node's own width by
        // the time the column axis is handled.
        const float margins = EdgeLength(m_style.margin, axis == kRow ? EDGE_LEFT : EDGE_TOP, ownerDirection, width) +
                              EdgeLength(m_style.margin, axis == kRow ? EDGE_RIGHT : EDGE_BOTTOM, ownerDirection, width);
        // A styled size wins, then the offer less the margins, then the maximum as an upper bound;
        // with none of them the axis is sized by its content. An offer of 200 with margins of 10
        // on both sides gives exactly 180. A percentage of an undefined offer is itself undefined
        // and falls through.
        if (!IsUndefined(styled)) {
            sizes[axis] = styled;
            modes[axis] = MEASURE_EXACTLY;
        } else if (!IsUndefined(owner)) {
            sizes[axis] = owner - margins;
            modes[axis] = MEASURE_EXACTLY;
        } else if (!IsUndefined(max)) {
            sizes[axis] = max;
            modes[axis] = MEASURE_AT_MOST;
        }
    }
    // A new generation puts results kept from earlier calculations out of use. When the counter
    // wraps, 0 is skipped because it marks a node without a kept result.
    if (++s_generation == 0) s_generation = 1;
    LayoutPass::Place(this, sizes[kRow], modes[kRow], sizes[kColumn], modes[kColumn], width, height, ownerDirection);
    // No parent positions the root, so it sits at its own margins.
    m_layout.left = m_layout.margin[EDGE_LEFT];
    m_layout.top = m_layout.margin[EDGE_TOP];
    // Rounding has to wait until the whole tree is placed, since it overwrites the exact values
    // that positions and sizes are worked out from. A scale factor of 0 leaves the layout
    // unrounded.
    if (m_config != nullptr && m_config->pointScaleFactor != 0) RoundSubtree(this, m_config->pointScaleFactor, 0, 0);
}

namespace {

void RoundSubtree(CNode* node, float scale, float absoluteLeft, float absoluteTop)
{
    Layout& layout = const_cast<Layout&>(node->GetLayout());
    // The exact edges are taken before the fields are overwritten, and the exact left and top are
    // what the children receive, so rounding errors do not add up with depth.
    const float left = absoluteLeft + layout.left, top = absoluteTop + layout.top;
    const float right = left + layout.width, bottom = top + layout.height;
    layout.left = RoundToGrid(layout.left, scale);
    layout.top = RoundToGrid(layout.top, scale);
    // Sizes come from the rounded absolute edges, not from rounding the size, so that neighbours
    // meet without gaps. At scale 1 a box at 10.4 with width 10.4 runs from 10 to 21 and becomes
    // 11 wide, although 10.4 alone would round to 10.
    layout.width = RoundToGrid(right, scale) - RoundToGrid(left, scale);
    layout.height = RoundToGrid(bottom, scale) - RoundToGrid(top, scale);
    for (int32_t i = 0; i < node->ChildCount(); ++i) RoundSubtree(node->GetChild(i), scale, left, top);
}

} // namespace

// Compares the inputs with those of the node's last layout. There is one entry per node, so a miss
// replaces the key at once and the caller must go on to do the layout and then stamp the
// generation.
bool LayoutPass::CacheHit(CNode* node, const float in[6], const int32_t modes[3])
{
    if (node->m_cacheGeneration == s_generation) {
        bool same = std::equal(modes, modes + 3, node->m_cacheModes);
        for (int i = 0; same && i < 6; ++i) {
            // Undefined inputs are compared separately, because an undefined value need not
            // compare equal to itself and such a layout would otherwise be repeated each time.
            same = in[i] == node->m_cacheIn[i] || (IsUndefined(in[i]) && IsUndefined(node->m_cacheIn[i]));
        }
        if (same) return true;
    }
    std::copy(in, in + 6, node->m_cacheIn);
    std::copy(modes, modes + 3, node->m_cacheModes);
    return false;
}

// Resolves margins, padding and borders to physical edges. Percentages use the owner's width on
// all four edges; margins may be negative, padding and borders may not.
void LayoutPass::SetPhysical(CNode* node, float ownerWidth, int32_t direction)
{
    const Style& style = node->m_style;
    Layout& layout = node->m_layout;
    layout.direction = direction;
    for (int32_t edge = EDGE_LEFT; edge <= EDGE_BOTTOM; ++edge) {
        layout.margin[edge] = EdgeLength(style.margin, edge, direction, ownerWidth);
        layout.padding[edge] = std::max(EdgeLength(style.padding, edge, direction, ownerWidth), 0.0f);
        layout.border[edge] = BorderOf(style, edge, direction);
    }
}

// Clamped to the node's limits, never below its padding and border.
float LayoutPass::Bound(const CNode* node, int32_t axis, float value, float ownerSize)
{
    const Style& style = node->m_style;
    const Layout& layout = node->m_layout;
    const float min = Resolve(style.minSize[axis], ownerSize);
    const float max = Resolve(style.maxSize[axis], ownerSize);
    // The maximum is applied before the minimum, so the minimum wins when they conflict: with a
    // maximum of 50 and a minimum of 80, a value of 60 becomes 50 and then 80. Negative limits are
    // ignored. Padding and border are read from the layout, so SetPhysical must have run for this
    // node.
    if (!IsUndefined(max) && max >= 0 && value > max) value = max;
    if (!IsUndefined(min) && min >= 0 && value < min) value = min;
    const int32_t lead = axis == kRow ? EDGE_LEFT : EDGE_TOP, trail = axis == kRow ? EDGE_RIGHT : EDGE_BOTTOM;
    const float paddingBorder = layout.padding[lead] + layout.padding[trail] + layout.border[lead] + layout.border[trail];
    return std::max(value, paddingBorder);
}

void LayoutPass::ZeroSubtree(CNode* node)
{
    node->m_layout = Layout{};
    node->m_layout.width = node->m_layout.height = 0;
    // The kept result goes too, as the zeroed layout no longer matches the inputs it was stored
    // under.
    node->m_cacheGeneration = 0;
    for (CNode* child : node->m_children) ZeroSubtree(child);
}

// The distance from the node's top to its baseline. It follows the first in-flow child aligned to
// the baseline, or else the first in-flow child, down to a node without such children, whose
// baseline is its bottom. A childless box of height 20 at top 5 gives its parent a baseline of 25.
// The children must already have their tops.
float LayoutPass::Baseline(const CNode* node)
{
    const CNode* first = nullptr;
    for (const CNode* child : node->m_children) {
        if (child->m_style.display == DISPLAY_NONE || child->m_style.positionType == POSITION_ABSOLUTE) continue;
        const int32_t align = child->m_style.alignSelf == ALIGN_AUTO ? node->m_style.alignItems : child->m_style.alignSelf;
        if (align == ALIGN_BASELINE) {
            first = child;
            break;
        }
        if (first == nullptr) first = child;
    }
    if (first == nullptr) return node->m_layout.height;
    return Baseline(first) + first->m_layout.top;
}

// Sizes the node and lays out its subtree, but leaves the node's own left and top to the caller,
// which alone knows where the box goes.
void LayoutPass::Place(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode, float ownerWidth,
                        float ownerHeight, int32_t parentDirection)
{
    const int32_t direction = node->m_style.direction != DIR_INHERIT ? node->m_style.direction
                              : parentDirection != DIR_INHERIT       ? parentDirection
                                                                     : DIR_LTR;
    // The key covers the offered sizes, their modes, the owner's sizes used for percentages, and
    // the direction; the last two slots are constant. A new input that affects the result has to
    // be added here.
    const float in[6] = {width, height, ownerWidth, ownerHeight, 0, 0};
    const int32_t modes[3] = {widthMode, heightMode, direction};
    if (CacheHit(node, in, modes)) return;
    SetPhysical(node, ownerWidth, direction);
    const float owner[2] = {ownerWidth, ownerHeight};
    // The measure callback is used only while the node has no children; otherwise its size comes
    // from the children.
    if (node->m_measure != nullptr && node->m_children.empty()) Measure(node, width, widthMode, height, heightMode, owner);
    else LayoutChildren(node, width, widthMode, height, heightMode, owner);
    // Stamped after the layout is complete, which makes the key stored by CacheHit valid for the
    // rest of this calculation.
    node->m_cacheGeneration = s_generation;
}

void LayoutPass::Measure(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode, const float owner[2])
{
    Layout& layout = node->m_layout;
    const float pbWidth = layout.padding[0] + layout.padding[2] + layout.border[0] + layout.border[2];
    const float pbHeight = layout.padding[1] + layout.padding[3] + layout.border[1] + layout.border[3];
    // The callback sees the content box only. An exact width of 100 with 10 of padding on both
    // sides is passed as 80, and an unbounded axis is passed as undefined.
    const float innerWidth = widthMode == MEASURE_UNDEFINED ? kUndefined : std::max(width - pbWidth, 0.0f);
    const float innerHeight = heightMode == MEASURE_UNDEFINED ? kUndefined : std::max(height - pbHeight, 0.0f);
    const Size measured = node->m_measure(node, innerWidth, widthMode, innerHeight, heightMode);
    // An exact size overrules whatever the callback returned; in the other modes the padding and
    // border are added back to the measured size.
    layout.width = Bound(node, kRow, widthMode == MEASURE_EXACTLY ? width : measured.width + pbWidth, owner[kRow]);
    layout.height = Bound(node, kColumn, heightMode == MEASURE_EXACTLY ? height : measured.height + pbHeight, owner[kColumn]);
    layout.hadOverflow = false;
}

void LayoutPass::AbsoluteChild(CNode* node, CNode* child, int32_t mainDirection, int32_t crossDirection, float innerWidth,
                               float innerHeight)
{
    const Style& cs = child->m_style;
    const int32_t direction = node->m_layout.direction;
    // The child's margins are needed for its size below and its padding for Bound, before Place
    // resolves them itself.
    SetPhysical(child, innerWidth, direction);
    const Layout& nl = node->m_layout;
    const float outer[2] = {nl.width, nl.height};
    const float inner[2] = {innerWidth, innerHeight};
    float size[2];
    int32_t mode[2];
    for (int32_t axis = kRow; axis <= kColumn; ++axis) {
        const int32_t lead = axis == kRow ? EDGE_LEFT : EDGE_TOP, trail = axis == kRow ? EDGE_RIGHT : EDGE_BOTTOM;
        size[axis] = Resolve(cs.size[axis], inner[axis]);
        const Value* a = EdgeOf(cs.position, lead, direction);
        const Value* b = EdgeOf(cs.position, trail, direction);
        if (IsUndefined(size[axis]) && a != nullptr && b != nullptr) {
            // With both insets set and no size, the child fills the space between them inside the
            // parent's borders. In a parent 200 wide with borders of 5, a left of 10 and a right
            // of 20 give 160, less the child's margins. Percentages are taken of the content box.
            size[axis] = outer[axis] - nl.border[lead] - nl.border[trail] - Or(Resolve(*a, inner[axis]), 0) -
                         Or(Resolve(*b, inner[axis]), 0) - child->m_layout.margin[lead] - child->m_layout.margin[trail];
        }
        mode[axis] = IsUndefined(size[axis]) ? MEASURE_UNDEFINED : MEASURE_EXACTLY;
    }
    // The ratio is width over height and fills in one missing axis: a width of 100 with ratio 2
    // gives a height of 50. When both axes are known, or neither is, it has no effect.
    if (!IsUndefined(cs.aspectRatio) && cs.aspectRatio > 0) {
        if (mode[kRow] == MEASURE_EXACTLY && mode[kColumn] != MEASURE_EXACTLY) size[kColumn] = size[kRow] / cs.aspectRatio, mode[kColumn] = MEASURE_EXACTLY;
        else if (mode[kColumn] == MEASURE_EXACTLY && mode[kRow] != MEASURE_EXACTLY) size[kRow] = size[kColumn] * cs.aspectRatio, mode[kRow] = MEASURE_EXACTLY;
    }
    // Text in an absolute child wraps at its parent's width.
    if (mode[kRow] == MEASURE_UNDEFINED && !IsUndefined(innerWidth)) {
        size[kRow] = std::max(innerWidth - child->m_layout.margin[0] - child->m_layout.margin[2], 0.0f);
        mode[kRow] = MEASURE_AT_MOST;
    }
    for (int32_t axis = kRow; axis <= kColumn; ++axis) {
        // Limits are applied after the ratio, so a clamped axis may depart from it.
        if (mode[axis] == MEASURE_EXACTLY) size[axis] = Bound(child, axis, size[axis], inner[axis]);
    }
    Place(child, size[kRow], mode[kRow], size[kColumn], mode[kColumn], innerWidth, innerHeight, direction);
    Layout& cl = child->m_layout;
    const float childSize[2] = {cl.width, cl.height};
    float* place[2] = {&cl.left, &cl.top};
    for (int32_t flexDirection : {mainDirection, crossDirection}) {
        const int32_t axis = AxisOf(flexDirection);
        const int32_t left = axis == kRow ? EDGE_LEFT : EDGE_TOP, right = axis == kRow ? EDGE_RIGHT : EDGE_BOTTOM;
        const Value* a = EdgeOf(cs.position, left, direction);
        const Value* b = EdgeOf(cs.position, right, direction);
        // A left or top inset wins over the opposite one, which then matters only for the size
        // worked out above.
        if (a != nullptr) {
            *place[axis] = nl.border[left] + cl.margin[left] + Or(Resolve(*a, inner[axis]), 0);
            continue;
        }
        if (b != nullptr) {
            *place[axis] = outer[axis] - nl.border[right] - childSize[axis] - cl.margin[right] - Or(Resolve(*b, inner[axis]), 0);
            continue;
        }
        // Without insets the parent's justify or align decides, from the
        // direction's start.
        int32_t where = 0; // 0 start, 1 centre, 2 end
        if (flexDirection == mainDirection) {
            if (node->m_style.justifyContent == JUSTIFY_CENTER) where = 1;
            else if (node->m_style.justifyContent == JUSTIFY_FLEX_END) where = 2;
        } else {
            const int32_t align = cs.alignSelf == ALIGN_AUTO ? node->m_style.alignItems : cs.alignSelf;
            if (align == ALIGN_CENTER) where = 1;
            else if (align == ALIGN_FLEX_END) where = 2;
            // Wrap-reverse swaps start and end on the cross axis; the centre stays where it is.
            if (node->m_style.flexWrap == WRAP_REVERSE && where != 1) where = 2 - where;
        }
        const int32_t lead = LeadingEdge(flexDirection), trail = TrailingEdge(flexDirection);
        // Centring uses the whole outer box, while the end position stays inside padding and
        // border. With an outer size of 100, a child of 20 and trailing padding of 10, free is 80,
        // so the centre is at 40 and the end at 70.
        const float free = outer[axis] - childSize[axis] - cl.margin[left] - cl.margin[right];
        float fromLead = nl.padding[lead] + nl.border[lead];
        if (where == 1) fromLead = free * 0.5f;
        else if (where == 2) fromLead = free - nl.padding[trail] - nl.border[trail];
        // In a reversed direction the distance counts from the right or bottom edge, so it is
        // turned into a left or top: 10 from the right in a box of 100 puts a child of 20 at 70.
        const bool reversed = lead != left;
        *place[axis] = reversed ? outer[axis] - fromLead - childSize[axis] - cl.margin[right] : fromLead + cl.margin[left];
    }
}

// Works in stages that depend on each other: bases, line breaking, flexing and main positions per
// line, the node's own size, then cross positions and absolute children. Until the last stage the
// children's main positions count from the leading content edge, not from the left or top.
void LayoutPass::LayoutChildren(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode, const float owner[2])
{
    const Style& style = node->m_style;
    Layout& layout = node->m_layout;
    const int32_t direction = layout.direction;
    const int32_t mainDirection = ResolveFlexDirection(style.flexDirection, direction);
    const int32_t crossDirection = CrossDirection(mainDirection, direction);
    const int32_t mainAxis = AxisOf(mainDirection), crossAxis = 1 - mainAxis;
    const float pb[2] = {layout.padding[0] + layout.padding[2] + layout.border[0] + layout.border[2],
                         layout.padding[1] + layout.padding[3] + layout.border[1] + layout.border[3]};
    const float given[2] = {width, height};
    const int32_t givenMode[2] = {widthMode, heightMode};
    // The content box offered, within the node's own limits.
    float inner[2];
    for (int32_t axis = kRow; axis <= kColumn; ++axis) {
        inner[axis] = givenMode[axis] == MEASURE_UNDEFINED ? kUndefined : std::max(given[axis] - pb[axis], 0.0f);
        // A node that may take at most the offer is also held to its own maximum here, so that its
        // children wrap and flex within it. An offer of 300 with a maximum of 200 and 20 of
        // padding leaves 180.
        if (givenMode[axis] == MEASURE_AT_MOST && !IsUndefined(inner[axis])) {
            const float max = Resolve(style.maxSize[axis], owner[axis]);
            if (!IsUndefined(max)) inner[axis] = std::min(inner[axis], std::max(max - pb[axis], 0.0f));
        }
    }
    const float innerMainOffered = inner[mainAxis], innerCrossOffered = inner[crossAxis];
    const int32_t mainMode = givenMode[mainAxis], crossMode = givenMode[crossAxis];
    // The gap between items of a row is the column gutter, and the gap between its lines the row
    // gutter; in a column the two trade places. Each falls back to the common gutter and then to
    // 0.
    const float mainGap = Or(style.gap[mainAxis == kRow ? GUTTER_COLUMN : GUTTER_ROW], Or(style.gap[GUTTER_ALL], 0));
    const float crossGap = Or(style.gap[mainAxis == kRow ? GUTTER_ROW : GUTTER_COLUMN], Or(style.gap[GUTTER_ALL], 0));
    const int32_t mainLead = LeadingEdge(mainDirection), mainTrail = TrailingEdge(mainDirection);
    const int32_t crossLead = LeadingEdge(crossDirection), crossTrail = TrailingEdge(crossDirection);
    const bool singleLine = style.flexWrap == WRAP_NONE;

    auto alignOf = [&](const CNode* child) {
        return child->m_style.alignSelf == ALIGN_AUTO ? style.alignItems : child->m_style.alignSelf;
    };
    auto crossAuto = [&](const CNode* child) {
        return IsAutoMargin(child->m_style, crossLead, direction) || IsAutoMargin(child->m_style, crossTrail, direction);
    };
    // Stretching needs a cross size that is neither points nor a percentage and no auto margin on
    // the cross axis, since an auto margin takes up the space instead.
    auto stretches = [&](const CNode* child) {
        return alignOf(child) == ALIGN_STRETCH && child->m_style.size[crossAxis].unit != UNIT_POINT &&
               child->m_style.size[crossAxis].unit != UNIT_PERCENT && !crossAuto(child);
    };
    // Lays a child out with the main size given (or measured when
    // undefined) and the cross size given, else offered at most.
    auto layChild = [&](Item& item, float mainSize, int32_t mainSizeMode, float crossSize, int32_t crossSizeMode) {
        float sizes[2], modesOut[2];
        sizes[mainAxis] = mainSize;
        modesOut[mainAxis] = float(mainSizeMode);
        sizes[crossAxis] = crossSize;
        modesOut[crossAxis] = float(crossSizeMode);
        Place(item.node, sizes[kRow], int32_t(modesOut[kRow]), sizes[kColumn], int32_t(modesOut[kColumn]), inner[kRow], inner[kColumn],
               direction);
    };
    auto margins = [](const Item& item, int32_t axis) {
        return axis == kRow ? item.margin[EDGE_LEFT] + item.margin[EDGE_RIGHT] : item.margin[EDGE_TOP] + item.margin[EDGE_BOTTOM];
    };
    // Picks the cross size and its mode for an item: its styled size, then the aspect ratio
    // applied to the target main size, then the line's size if it stretches and the line is known,
    // and last whatever is offered as an upper bound. The ratio reads item.target, so the target
    // must be set before the call.
    auto childCrossFor = [&](const Item& item, float lineCross, int32_t* mode) {
        const CNode* child = item.node;
        const float styled = Resolve(child->m_style.size[crossAxis], inner[crossAxis]);
        if (!IsUndefined(styled)) {
            *mode = MEASURE_EXACTLY;
            return Bound(child, crossAxis, styled, inner[crossAxis]);
        }
        const float ratio = child->m_style.aspectRatio;
        if (!IsUndefined(ratio) && ratio > 0) {
            *mode = MEASURE_EXACTLY;
            return Bound(child, crossAxis, crossAxis == kColumn ? item.target / ratio : item.target * ratio, inner[crossAxis]);
        }
        if (stretches(child) && !IsUndefined(lineCross)) {
            *mode = MEASURE_EXACTLY;
            return Bound(child, crossAxis, std::max(lineCross - margins(item, crossAxis), 0.0f), inner[crossAxis]);
        }
        if (!IsUndefined(innerCrossOffered)) {
            *mode = MEASURE_AT_MOST;
            return std::max(innerCrossOffered - margins(item, crossAxis), 0.0f);
        }
        *mode = MEASURE_UNDEFINED;
        return kUndefined;
    };

    // Flex items with their bases.
    std::vector<Item> items;
    std::vector<CNode*> absolutes;
    // The line's cross size is known in advance only for a node that does not wrap and has an
    // exact cross size. In other cases stretching items are first laid out unstretched and laid
    // out again once the lines are final.
    const float knownLineCross = singleLine && crossMode == MEASURE_EXACTLY ? innerCrossOffered : kUndefined;
    for (CNode* child : node->m_children) {
        if (child->m_style.display == DISPLAY_NONE) {
            ZeroSubtree(child);
            continue;
        }
        if (child->m_style.positionType == POSITION_ABSOLUTE) {
            // Set aside because absolute children take no part in flexing and need the node's
            // final size.
            absolutes.push_back(child);
            continue;
        }
        Item item{child, {}, 0, 0};
        for (int32_t edge = EDGE_LEFT; edge <= EDGE_BOTTOM; ++edge) {
            item.margin[edge] = EdgeLength(child->m_style.margin, edge, direction, inner[kRow]);
        }
        // Bound reads the child's padding and border from its layout, and items with a fixed basis
        // are not laid out before Bound is first called for them.
        SetPhysical(child, inner[kRow], direction);
        const Value basisValue = child->ResolvedBasis();
        float basis = Resolve(basisValue, innerMainOffered);
        if (IsUndefined(basis)) basis = Resolve(child->m_style.size[mainAxis], innerMainOffered);
        if (IsUndefined(basis) && !IsUndefined(child->m_style.aspectRatio) && child->m_style.aspectRatio > 0) {
            const float cross = Resolve(child->m_style.size[crossAxis], innerCrossOffered);
            // With a known cross size the ratio gives the main size without measuring: a height of
            // 50 with ratio 2 makes a basis of 100 in a row.
            if (!IsUndefined(cross)) basis = mainAxis == kRow ? cross * child->m_style.aspectRatio : cross / child->m_style.aspectRatio;
        }
        if (IsUndefined(basis)) {
            int32_t crossSizeMode = MEASURE_UNDEFINED;
            item.target = kUndefined;
            const float cross = childCrossFor(item, knownLineCross, &crossSizeMode);
            const float mainOffer = IsUndefined(innerMainOffered) ? kUndefined : std::max(innerMainOffered - margins(item, mainAxis), 0.0f);
            // As a last resort the content is measured, with the main size at most what is left
            // beside the margins. This layout only supplies the basis; the item is laid out again
            // at its flexed size.
            layChild(item, mainOffer, IsUndefined(mainOffer) ? MEASURE_UNDEFINED : MEASURE_AT_MOST, cross, crossSizeMode);
            basis = mainAxis == kRow ? child->m_layout.width : child->m_layout.height;
        }
        const float pbMain = mainAxis == kRow ? child->m_layout.padding[0] + child->m_layout.padding[2] + child->m_layout.border[0] + child->m_layout.border[2]
                                              : child->m_layout.padding[1] + child->m_layout.padding[3] + child->m_layout.border[1] + child->m_layout.border[3];
        item.basis = std::max(basis, pbMain);
        items.push_back(item);
    }

    // Lines.
    std::vector<Line> lines;
    // Lines break on the limited sizes, before flexing. With 100 offered, a gap of 10 and three
    // items of 40, the use grows to 40, 90 and then 140, so the third starts a new line. The first
    // item is accepted even if it is too wide, so lines are never empty and the loop advances.
    for (size_t i = 0; i < items.size();) {
        Line line{i, i};
        float used = 0;
        for (; i < items.size(); ++i) {
            const float outer = Bound(items[i].node, mainAxis, items[i].basis, innerMainOffered) + margins(items[i], mainAxis);
            const float gap = i > line.begin ? mainGap : 0;
            if (!singleLine && !IsUndefined(innerMainOffered) && i > line.begin && used + gap + outer > innerMainOffered) break;
            used += gap + outer;
        }
        line.end = i;
        lines.push_back(line);
    }

    // Flexible lengths, main positions and cross sizes per line.
    float maxLineMain = 0;
    const float ownGrow = node->ResolvedGrow();
    for (Line& line : lines) {
        float consumed = 0, totalGrow = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            consumed += Bound(item.node, mainAxis, item.basis, innerMainOffered) + margins(item, mainAxis);
            totalGrow += item.node->ResolvedGrow();
        }
        consumed += mainGap * float(line.end - line.begin - 1);
        float available = innerMainOffered;
        if (mainMode != MEASURE_EXACTLY) {
            // An undefined limit must stay undefined after the padding is subtracted; the tests
            // below rely on that.
            const float min = Resolve(style.minSize[mainAxis], owner[mainAxis]) - pb[mainAxis];
            const float max = Resolve(style.maxSize[mainAxis], owner[mainAxis]) - pb[mainAxis];
            if (!IsUndefined(min) && consumed < min) available = min;
            else if (!IsUndefined(max) && consumed > max) available = max;
            else if (IsUndefined(available) || totalGrow == 0 || ownGrow == 0) available = consumed;
        }
        // Items whose clamped size differs from what they ask for are frozen
        // at their limit, and the rest share what is left, until none moves.
        const bool growing = available - consumed > 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            const float factor = growing ? item.node->ResolvedGrow() : item.node->ResolvedShrink();
            item.frozen = factor == 0 || available - consumed == 0;
            item.target = Bound(item.node, mainAxis, item.basis, innerMainOffered);
        }
        for (;;) {
            // The free space is recomputed each round: frozen items count with their final size,
            // the others with their basis, so space given up at a limit goes back to the rest.
            float free = available - mainGap * float(line.end - line.begin - 1);
            float grow = 0, shrink = 0;
            for (size_t i = line.begin; i < line.end; ++i) {
                const Item& item = items[i];
                free -= margins(item, mainAxis) + (item.frozen ? item.target : item.basis);
                if (item.frozen) continue;
                grow += item.node->ResolvedGrow();
                // Shrinking is weighted by the basis, so large items give up more. Bases of 200
                // and 100 with equal factors and 60 too much lose 40 and 20.
                shrink += item.node->ResolvedShrink() * item.basis;
            }
            // A factor sum below 1 hands out only that part of the space: a lone item with grow
            // 0.5 and 100 free takes 50, not all of it.
            if (grow > 0 && grow < 1) grow = 1;
            float violation = 0;
            bool any = false;
            for (size_t i = line.begin; i < line.end; ++i) {
                Item& item = items[i];
                if (item.frozen) continue;
                any = true;
                float size = item.basis;
                if (free > 0 && grow > 0) size += free * item.node->ResolvedGrow() / grow;
                else if (free < 0 && shrink > 0) size += free * item.node->ResolvedShrink() * item.basis / shrink;
                const float clamped = Bound(item.node, mainAxis, size, innerMainOffered);
                // The sum of what the limits added or took away decides which items freeze this
                // round. With 300 for three items of basis 0 and grow 1, one limited to 50, the
                // shares are 100 and the sum is -50. The limited item freezes, and the others get
                // 125 each next round.
                violation += clamped - size;
                item.target = clamped;
            }
            if (!any) break;
            // A second pass is needed because the sign of the whole sum is known only after the
            // first. A sum of 0 freezes the rest; otherwise only items held by the prevailing kind
            // of limit freeze, at least one per round, which ends the loop.
            for (size_t i = line.begin; i < line.end; ++i) {
                Item& item = items[i];
                if (item.frozen) continue;
                float size = item.basis;
                if (free > 0 && grow > 0) size += free * item.node->ResolvedGrow() / grow;
                else if (free < 0 && shrink > 0) size += free * item.node->ResolvedShrink() * item.basis / shrink;
                if (violation == 0 || (violation > 0 && item.target > size) || (violation < 0 && item.target < size)) item.frozen = true;
            }
        }
        float remaining = available - mainGap * float(line.end - line.begin - 1);
        for (size_t i = line.begin; i < line.end; ++i) remaining -= items[i].target + margins(items[i], mainAxis);
        // Space still missing here means that the items could not shrink enough. The flag also
        // travels up from the children below.
        if (remaining < 0) layout.hadOverflow = true;
        // A node with an upper bound closes up around its content, so there is no spare room for
        // justification or auto margins to spread.
        if (mainMode == MEASURE_AT_MOST && remaining > 0) remaining = 0;

        // Final main sizes, cross sizes offered or stretched.
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            int32_t crossSizeMode;
            const float cross = childCrossFor(item, knownLineCross, &crossSizeMode);
            // Now the main size is exact. This layout gives the cross size that the line's height
            // or width is built from.
            layChild(item, item.target, MEASURE_EXACTLY, cross, crossSizeMode);
            item.cross = crossAxis == kRow ? item.node->m_layout.width : item.node->m_layout.height;
            if (item.node->m_layout.hadOverflow) layout.hadOverflow = true;
        }

        // Main positions: auto margins take the free space first, else the
        // justification spreads it.
        int32_t autoMargins = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            autoMargins += IsAutoMargin(items[i].node->m_style, mainLead, direction) + IsAutoMargin(items[i].node->m_style, mainTrail, direction);
        }
        const float count = float(line.end - line.begin);
        float leading = 0, between = 0;
        // Auto margins share only positive space. When present they also switch off justification,
        // even if nothing is left to share.
        const float autoShare = autoMargins > 0 && remaining > 0 ? remaining / float(autoMargins) : 0;
        if (autoMargins == 0) {
            // With 60 left over and three items, space-between puts 30 between them, space-around
            // 10 at the ends and 20 between, and space-evenly 15 everywhere. Centre and end accept
            // a negative remainder, so overflowing items stick out at the start as well.
            switch (style.justifyContent) {
            case JUSTIFY_CENTER: leading = remaining * 0.5f; break;
            case JUSTIFY_FLEX_END: leading = remaining; break;
            case JUSTIFY_SPACE_BETWEEN: between = count > 1 ? std::max(remaining, 0.0f) / (count - 1) : 0; break;
            case JUSTIFY_SPACE_AROUND:
                leading = remaining / count * 0.5f;
                between = remaining / count;
                break;
            case JUSTIFY_SPACE_EVENLY:
                leading = remaining / (count + 1);
                between = remaining / (count + 1);
                break;
            default: break;
            }
        }
        float cursor = leading;
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            const CNode* child = item.node;
            if (i > line.begin) cursor += between + mainGap;
            cursor += item.margin[mainLead] + (IsAutoMargin(child->m_style, mainLead, direction) ? autoShare : 0);
            float* mainPos = mainAxis == kRow ? &item.node->m_layout.left : &item.node->m_layout.top;
            *mainPos = cursor; // from the leading content edge, made physical below
            cursor += item.target + item.margin[mainTrail] + (IsAutoMargin(child->m_style, mainTrail, direction) ? autoShare : 0);
            line.cross = std::max(line.cross, item.cross + margins(item, crossAxis));
        }
        line.mainUsed = cursor;
        maxLineMain = std::max(maxLineMain, cursor);
        // Baselines are lined up in rows only. Baseline can be asked for here because the items
        // were laid out above and their children have their tops.
        if (mainAxis == kRow) {
            for (size_t i = line.begin; i < line.end; ++i) {
                if (alignOf(items[i].node) != ALIGN_BASELINE) continue;
                line.baseline = std::max(line.baseline, Baseline(items[i].node) + items[i].margin[EDGE_TOP]);
            }
            for (size_t i = line.begin; i < line.end; ++i) {
                if (alignOf(items[i].node) != ALIGN_BASELINE) continue;
                // The line must hold the deepest part above the baseline plus the deepest part
                // below it. Items of height 40 with baseline 30 and height 30 with baseline 10
                // need 30 + 20 = 50, more than either height.
                const float below = items[i].cross + items[i].margin[EDGE_TOP] + items[i].margin[EDGE_BOTTOM] - Baseline(items[i].node) -
                                    items[i].margin[EDGE_TOP];
                line.cross = std::max(line.cross, line.baseline + below);
            }
        }
        // A single line of known size keeps that size even if its items are larger or smaller.
        if (!IsUndefined(knownLineCross)) line.cross = knownLineCross;
    }

    // The node's own size.
    float totalCross = 0;
    for (const Line& line : lines) totalCross += line.cross;
    if (!lines.empty()) totalCross += crossGap * float(lines.size() - 1);
    float own[2];
    const float content[2] = {mainAxis == kRow ? maxLineMain : totalCross, mainAxis == kRow ? totalCross : maxLineMain};
    for (int32_t axis = kRow; axis <= kColumn; ++axis) {
        if (givenMode[axis] == MEASURE_EXACTLY) own[axis] = Bound(node, axis, given[axis], owner[axis]);
        else {
            own[axis] = Bound(node, axis, content[axis] + pb[axis], owner[axis]);
            // Content-based sizes are cut to the offer, but never below padding and border.
            if (givenMode[axis] == MEASURE_AT_MOST) own[axis] = std::max(std::min(own[axis], given[axis]), pb[axis]);
        }
    }
    layout.width = own[kRow];
    layout.height = own[kColumn];
    const float innerCross = own[crossAxis] - pb[crossAxis];
    const float innerMain = own[mainAxis] - pb[mainAxis];

    // Lines across the cross axis.
    float lineLead = 0, lineBetween = 0, lineExtra = 0;
    if (lines.size() > 1 || (!singleLine && !lines.empty())) {
        const float free = innerCross - totalCross;
        const float n = float(lines.size());
        switch (style.alignContent) {
        case ALIGN_FLEX_END: lineLead = free; break;
        case ALIGN_CENTER: lineLead = free * 0.5f; break;
        case ALIGN_STRETCH: lineExtra = free > 0 ? free / n : 0; break;
        case ALIGN_SPACE_BETWEEN: lineBetween = n > 1 && free > 0 ? free / (n - 1) : 0; break;
        case ALIGN_SPACE_AROUND:
            if (free > 0) lineLead = free / n * 0.5f, lineBetween = free / n;
            break;
        case ALIGN_SPACE_EVENLY:
            if (free > 0) lineLead = free / (n + 1), lineBetween = free / (n + 1);
            break;
        default: break;
        }
    } else if (lines.size() == 1) {
        // A node that does not wrap has one line filling its final content box, including room
        // added by its minimum size.
        lines[0].cross = singleLine ? innerCross : lines[0].cross;
    }
    float lineCursor = lineLead;
    const float ownMain = own[mainAxis], ownCross = own[crossAxis];
    for (Line& line : lines) {
        line.cross += lineExtra;
        for (size_t i = line.begin; i < line.end; ++i) {
            Item& item = items[i];
            CNode* child = item.node;
            // Items laid out before the line's size was known are laid out again at the full cross
            // size. With items of 20 and 50 high the line is 50, so the first is redone at 50. The
            // main size stays at the flexed target.
            if (stretches(child) && item.cross + margins(item, crossAxis) != line.cross) {
                const float cross = Bound(child, crossAxis, std::max(line.cross - margins(item, crossAxis), 0.0f), inner[crossAxis]);
                const float mainPos = mainAxis == kRow ? child->m_layout.left : child->m_layout.top;
                layChild(item, item.target, MEASURE_EXACTLY, cross, MEASURE_EXACTLY);
                (mainAxis == kRow ? child->m_layout.left : child->m_layout.top) = mainPos;
                item.cross = cross;
            }
            const float spare = line.cross - item.cross - margins(item, crossAxis);
            float offset = 0;
            const bool leadAuto = IsAutoMargin(child->m_style, crossLead, direction);
            const bool trailAuto = IsAutoMargin(child->m_style, crossTrail, direction);
            // Auto margins override the item's alignment: on both sides they centre it, at the
            // start alone they push it to the end, and at the end alone they leave it at the
            // start.
            if (leadAuto || trailAuto) offset = leadAuto && trailAuto ? spare * 0.5f : leadAuto ? std::max(spare, 0.0f) : 0;
            else {
                switch (alignOf(child)) {
                case ALIGN_CENTER: offset = spare * 0.5f; break;
                case ALIGN_FLEX_END: offset = spare; break;
                case ALIGN_BASELINE:
                    // The item is lowered until its baseline meets the line's. The top margin is
                    // subtracted here because it is added back in the cross position below.
                    if (mainAxis == kRow) offset = line.baseline - Baseline(child) - item.margin[EDGE_TOP];
                    break;
                default: break;
                }
            }
            float crossPos = lineCursor + offset + item.margin[crossLead];
            // Wrap-reverse mirrors the position within the content box, which reverses both the
            // order of the lines and the alignment inside them. With 100 inside, an item of 20 at
            // 0 moves to 80.
            if (style.flexWrap == WRAP_REVERSE) crossPos = innerCross - crossPos - item.cross;
            float mainPos = mainAxis == kRow ? child->m_layout.left : child->m_layout.top;
            // From leading content edges to the parent's left and top.
            const float childMain = item.target;
            // In a reversed direction the position counts from the right or bottom: in a node of
            // 100 without padding, an item of 30 at 0 ends up at 70.
            const float mainFromLeft = mainLead == EDGE_LEFT || mainLead == EDGE_TOP
                                           ? layout.padding[mainLead] + layout.border[mainLead] + mainPos
                                           : ownMain - layout.padding[mainLead] - layout.border[mainLead] - mainPos - childMain;
            const float crossFromLeft = crossLead == EDGE_LEFT || crossLead == EDGE_TOP
                                            ? layout.padding[crossLead] + layout.border[crossLead] + crossPos
                                            : ownCross - layout.padding[crossLead] - layout.border[crossLead] - crossPos - item.cross;
            // Relative insets shift the laid-out box; static boxes ignore them.
            float shift[2] = {0, 0};
            if (child->m_style.positionType != POSITION_STATIC) {
                for (int32_t axis = kRow; axis <= kColumn; ++axis) {
                    const Value* a = EdgeOf(child->m_style.position, axis == kRow ? EDGE_LEFT : EDGE_TOP, direction);
                    const Value* b = EdgeOf(child->m_style.position, axis == kRow ? EDGE_RIGHT : EDGE_BOTTOM, direction);
                    // The left or top inset wins if both are set, and a right or bottom inset
                    // moves the box the other way: right 10 shifts it by -10. The space reserved
                    // in the line does not change.
                    if (a != nullptr) shift[axis] = Or(Resolve(*a, inner[axis]), 0);
                    else if (b != nullptr) shift[axis] = -Or(Resolve(*b, inner[axis]), 0);
                }
            }
            (mainAxis == kRow ? child->m_layout.left : child->m_layout.top) = mainFromLeft + shift[mainAxis];
            (crossAxis == kRow ? child->m_layout.left : child->m_layout.top) = crossFromLeft + shift[crossAxis];
        }
        lineCursor += line.cross + crossGap + lineBetween;
    }
    (void)innerMain;
    // Runs last, because absolute children are placed against the node's final width and height,
    // stored in its layout above. They get the real content box, not the one offered.
    for (CNode* child : absolutes) AbsoluteChild(node, child, mainDirection, crossDirection, own[kRow] - pb[kRow], own[kColumn] - pb[kColumn]);
}

} // namespace qnflex
