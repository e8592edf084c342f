// Our flexbox layout kit: nodes with styles, laid out by the CSS flexbox
// rules with the non-web defaults (column direction, shrink 0, content
// aligned to the start), results relative to the parent node.
//
// What always holds: a node is the child of at most one parent, and a node
// with children has no measure function. A node's last layout is kept with
// the inputs it was computed for; editing a style, inserting or removing a
// child or marking a node dirty clears that cache up to the root, so a
// repeated calculation of an unchanged tree reuses every node's result.
//
// The integer codes are those the flex-panel built-ins and the data file use:
// units 0 undefined, 1 points, 2 percent, 3 auto; edges 0 left, 1 top,
// 2 right, 3 bottom, 4 start, 5 end, 6 horizontal, 7 vertical, 8 all;
// gutters 0 column, 1 row, 2 all; measure modes 0 undefined, 1 exactly,
// 2 at most.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qnflex {

enum Unit : int32_t { UNIT_UNDEFINED = 0, UNIT_POINT = 1, UNIT_PERCENT = 2, UNIT_AUTO = 3 };
enum Edge : int32_t { EDGE_LEFT, EDGE_TOP, EDGE_RIGHT, EDGE_BOTTOM, EDGE_START, EDGE_END, EDGE_HORIZONTAL, EDGE_VERTICAL, EDGE_ALL, EDGE_COUNT };
enum Gutter : int32_t { GUTTER_COLUMN, GUTTER_ROW, GUTTER_ALL, GUTTER_COUNT };
enum MeasureMode : int32_t { MEASURE_UNDEFINED = 0, MEASURE_EXACTLY = 1, MEASURE_AT_MOST = 2 };
enum Align : int32_t {
    ALIGN_AUTO, ALIGN_FLEX_START, ALIGN_CENTER, ALIGN_FLEX_END, ALIGN_STRETCH, ALIGN_BASELINE,
    ALIGN_SPACE_BETWEEN, ALIGN_SPACE_AROUND, ALIGN_SPACE_EVENLY,
};
enum Justify : int32_t { JUSTIFY_FLEX_START, JUSTIFY_CENTER, JUSTIFY_FLEX_END, JUSTIFY_SPACE_BETWEEN, JUSTIFY_SPACE_AROUND, JUSTIFY_SPACE_EVENLY };
enum FlexDirection : int32_t { DIRECTION_COLUMN, DIRECTION_COLUMN_REVERSE, DIRECTION_ROW, DIRECTION_ROW_REVERSE };
enum Wrap : int32_t { WRAP_NONE, WRAP_WRAP, WRAP_REVERSE };
enum Direction : int32_t { DIR_INHERIT, DIR_LTR, DIR_RTL };
enum PositionType : int32_t { POSITION_STATIC, POSITION_RELATIVE, POSITION_ABSOLUTE };
enum Display : int32_t { DISPLAY_FLEX, DISPLAY_NONE };

inline constexpr float kUndefined = NAN;
inline bool IsUndefined(float v) { return std::isnan(v); }

struct Value {
    float value = kUndefined;
    int32_t unit = UNIT_UNDEFINED;
    bool operator==(const Value&) const = default;
};
inline Value Points(float v) { return {v, UNIT_POINT}; }
inline Value Percent(float v) { return {v, UNIT_PERCENT}; }
inline Value AutoValue() { return {kUndefined, UNIT_AUTO}; }

// Every field defaults to what a fresh node reads back.
struct Style {
    int32_t direction = DIR_INHERIT;
    int32_t flexDirection = DIRECTION_COLUMN;
    int32_t justifyContent = JUSTIFY_FLEX_START;
    int32_t alignContent = ALIGN_FLEX_START;
    int32_t alignItems = ALIGN_STRETCH;
    int32_t alignSelf = ALIGN_AUTO;
    int32_t positionType = POSITION_RELATIVE;
    int32_t flexWrap = WRAP_NONE;
    int32_t display = DISPLAY_FLEX;
    float flex = kUndefined;
    float flexGrow = kUndefined;
    float flexShrink = kUndefined;
    Value flexBasis;
    float aspectRatio = kUndefined;
    Value margin[EDGE_COUNT];
    Value position[EDGE_COUNT];
    Value padding[EDGE_COUNT];
    float border[EDGE_COUNT] = {kUndefined, kUndefined, kUndefined, kUndefined, kUndefined,
                                kUndefined, kUndefined, kUndefined, kUndefined};
    float gap[GUTTER_COUNT] = {kUndefined, kUndefined, kUndefined};
    Value size[2];    // width, height
    Value minSize[2]; // minWidth, minHeight
    Value maxSize[2]; // maxWidth, maxHeight
};

// Physical edges only (left, top, right, bottom).
struct Layout {
    float left = 0, top = 0, width = kUndefined, height = kUndefined;
    int32_t direction = DIR_INHERIT;
    bool hadOverflow = false;
    float margin[4] = {0, 0, 0, 0};
    float padding[4] = {0, 0, 0, 0};
    float border[4] = {0, 0, 0, 0};
};

struct Size {
    float width = 0, height = 0;
};

class CNode;
using MeasureFunc = Size (*)(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode);

// Shared by the nodes made with it. A point scale factor of 0 turns rounding
// off; otherwise edges are rounded to multiples of 1 / factor.
struct CConfig {
    float pointScaleFactor = 1.0f;
};

class CNode {
public:
    explicit CNode(const CConfig* config) : m_config(config) {}
    // Detaches the node from its parent; its children become roots.
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    void* GetContext() const { return m_context; }
    void SetContext(void* context) { m_context = context; }

    int32_t ChildCount() const { return int32_t(m_children.size()); }
    CNode* GetChild(int32_t index) const;
    CNode* GetParent() const { return m_parent; }
    // The child must have no parent and the index lie in 0 ... ChildCount().
    void InsertChild(CNode* child, int32_t index);
    void RemoveChild(CNode* child);
    void RemoveAllChildren();

    void SetMeasureFunc(MeasureFunc measure);
    bool HasMeasureFunc() const { return m_measure != nullptr; }
    void MarkDirty();

    const Style& GetStyle() const { return m_style; }
    // For changing styles: the layout is marked dirty.
    Style& EditStyle()
    {
        MarkDirty();
        return m_style;
    }
    const Layout& GetLayout() const { return m_layout; }
    // Parent's width (or 0 for a root) less left and width.
    float LayoutRight() const;
    float LayoutBottom() const;

    // Width or height undefined: sized by content (or the style's size).
    void CalculateLayout(float width, float height, int32_t ownerDirection);

    // The effective flex factors and basis of the style's fields and the
    // flex shorthand.
    float ResolvedGrow() const;
    float ResolvedShrink() const;
    Value ResolvedBasis() const;

private:
    friend struct LayoutPass;

    const CConfig* m_config;
    void* m_context = nullptr;
    CNode* m_parent = nullptr;
    std::vector<CNode*> m_children;
    MeasureFunc m_measure = nullptr;
    Style m_style;
    Layout m_layout;
    // The inputs of the last layout in calculation m_cacheGeneration, for
    // which m_layout holds.
    uint32_t m_cacheGeneration = 0;
    float m_cacheIn[6] = {};
    int32_t m_cacheModes[3] = {};
};

} // namespace qnflex
