/*
 * Writes trees of interface nodes, one per present root. Node handles one record and calls itself
 * for the children, handing each a label whose offset the parent has already written. Panels and
 * roots put their own values in a separate properties block, whereas elements keep theirs in the
 * record itself.
 */
#include "datafile/UILayers.h"

namespace datafile {

namespace {

void Value(Chunk& c, const UIFlexValue& v) { c.F32(v.value).I32(v.unit); }

void Container(Chunk& c, const UIContainerFlex& p)
{
    c.I32(p.alignItems).I32(p.flexDirection).I32(p.flexWrap).I32(p.alignContent).F32(p.gapRow).F32(p.gapColumn);
    for (const UIFlexValue& v : p.padding) Value(c, v);
    c.I32(p.justifyContent).I32(p.direction);
}

void ElementFlex(Chunk& c, const UIElementFlex& f)
{
    c.Bool32(f.visible).I32(f.anchor).Bool32(f.stretchWidth).Bool32(f.stretchHeight).Bool32(f.tileHorizontal).Bool32(f.tileVertical);
    c.Bool32(f.keepAspect);
}

void Element(Chunk& c, const UINode& n)
{
    // Elements start with the same three words as a panel, but the properties offset and the child
    // count are both 0.
    c.I32(n.kind).U32(0).U32(0);
    if (n.kind == 3) {
        c.I32(n.x).I32(n.y).I32(n.asset).I32(n.instanceId).I32(n.creationCode).F32(n.scaleX).F32(n.scaleY).F32(n.imageSpeed);
        // An instance stores its frame as an integer, so 2.7 is written as 2, and it has no name
        // field. The other elements store a name, and kinds 4 and 5 keep the frame as a float.
        c.I32(int32_t(n.frame)).U32(n.colour).F32(n.angle).I32(n.variablesCode);
    } else if (n.kind == 4 || n.kind == 5) {
        c.OptionalString(n.name).I32(n.asset).I32(n.x).I32(n.y).F32(n.scaleX).F32(n.scaleY).U32(n.colour).F32(n.imageSpeed);
        c.I32(n.speedType).F32(n.frame).F32(n.angle);
    } else {
        c.OptionalString(n.name).I32(n.x).I32(n.y).I32(n.asset).F32(n.scaleX).F32(n.scaleY).F32(n.angle).U32(n.colour);
        c.F32(n.originX).F32(n.originY).String(n.text).I32(n.alignment).F32(n.characterSpacing).F32(n.lineSpacing);
        c.F32(n.paragraphSpacing).F32(n.frameWidth).F32(n.frameHeight).Bool32(n.wrap).Bool32(n.wrapMode).I32(n.origin);
    }
    ElementFlex(c, n.flex);
}

void Node(DataFile& file, Chunk& c, const UINode& n, Label self)
{
    // The label is marked before any word is written, so self refers to the kind word. The caller
    // makes the label and must not mark it itself.
    c.Mark(self);
    if (n.kind >= 3 && n.kind <= 6) return Element(c, n);
    // A kind with no known layout is written as its three leading words alone, with no properties
    // and no children.
    if (n.kind != 0 && n.kind != 1) {
        c.I32(n.kind).U32(0).U32(0);
        return;
    }
    const Label properties = file.NewLabel();
    std::vector<Label> children;
    // The count has to cover the extra self reference: two children plus containsItself give 3,
    // followed by three offsets, the last of them to this same record.
    c.I32(n.kind).Offset(properties).U32(uint32_t(n.children.size() + (n.containsItself ? 1 : 0)));
    for (size_t i = 0; i < n.children.size(); ++i) {
        children.push_back(file.NewLabel());
        c.Offset(children.back());
    }
    if (n.containsItself) c.Offset(self);
    // The properties come after the child offsets, so this label can be marked only once those are
    // all written.
    c.Mark(properties);
    c.OptionalString(n.name);
    if (n.kind == 0) {
        c.I32(n.displayKind).Bool32(n.visible);
    } else {
        for (const UIFlexValue* v : {&n.width, &n.height, &n.minWidth, &n.minHeight, &n.maxWidth, &n.maxHeight, &n.left, &n.right, &n.top, &n.bottom}) {
            Value(c, *v);
        }
        c.Bool32(n.clipContent).I32(n.positionType).I32(n.alignSelf);
        for (const UIFlexValue& v : n.margin) Value(c, v);
        c.F32(n.flexGrow).F32(n.flexShrink);
    }
    Container(c, n.container);
    // Children are written depth first, each whole subtree before the next sibling. The self
    // reference is not followed here, so the recursion ends with the real children.
    for (size_t i = 0; i < n.children.size(); ++i) Node(file, c, n.children[i], children[i]);
}

} // namespace

void UILayers_AddChunk(DataFile& file, const std::vector<std::optional<UINode>>& roots)
{
    Chunk& chunk = file.Add("UILR");
    chunk.U32(uint32_t(roots.size()));
    WriteRecordTable(file, chunk, roots, [&](const UINode& root) { Node(file, chunk, root, file.NewLabel()); });
}

} // namespace datafile
