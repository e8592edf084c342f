// Code whose paths multiply with its length, for the stack-layout pass and
// the unwinder: n two-way branches that rejoin (2^n paths to the end), the
// same with a swap at each join or over a deep stack, loops whose back
// edges bring other constants, and n nested try regions. Each program
// throws from inside its tries with every entry the shape left still on the
// stack, so the unwinder must release exactly the owning ones.
#pragma once

#include <string>

namespace qnlasm {

enum class LayoutShape { Diamonds, SwappedDiamonds, DeepDiamonds, BackEdges, NestedTries };

inline const char* LayoutShapeName(LayoutShape shape)
{
    switch (shape) {
    case LayoutShape::Diamonds: return "diamonds";
    case LayoutShape::SwappedDiamonds: return "swapped_diamonds";
    case LayoutShape::DeepDiamonds: return "deep_diamonds";
    case LayoutShape::BackEdges: return "back_edges";
    case LayoutShape::NestedTries: return "nested_tries";
    }
    return "";
}

namespace layout_shapes {

// Branch i: one side pushes an owning value and the number i, the other the
// same value and -i - 1, so the join gets two different constants. With a
// swap, the number goes under the value (dup.i's swap form, 4 bytes over 16).
inline std::string Diamond(int i, const std::string& owned, bool swapped, std::string* tail)
{
    const std::string n = std::to_string(i);
    std::string text = "push.i " + std::to_string(i & 1) + "\nbf L" + n + "\n" + owned + "push.i " + n + "\nb M" + n + "\nL" + n + ": " +
                       owned + "push.i " + std::to_string(-i - 1) + "\nM" + n + ": ";
    if (swapped) {
        *tail = "popz.v\npopz.i\n" + *tail;
        return text + "dup.i {imm=0xA001}\n";
    }
    *tail = "popz.i\npopz.v\n" + *tail;
    return text + "conv.i.i\n";
}

// An owning value, then a loop that counts a number on the stack from 2
// down to 0: its back edge brings the counter's head another number.
inline std::string Loop(int i, const std::string& owned, std::string* tail)
{
    const std::string n = std::to_string(i);
    *tail = "popz.v\n" + *tail;
    return owned + "push.i 2\nH" + n + ": push.i 1\nsub.i.i\ndup.i\npush.i 0\nset.i.i {cmp=gt}\nbt H" + n + "\npopz.i\n";
}

} // namespace layout_shapes

// The whole code entry: its catch handlers come first, 8 bytes each from
// offset 4, so their offsets are known before the code is assembled; the
// tries' handlers drop the exception and run `caught`, then the code exits.
// `owned` pushes one value that owns something.
inline std::string LayoutShapeText(LayoutShape shape, int n, const std::string& owned, const std::string& caught)
{
    const int tries = shape == LayoutShape::NestedTries ? n : 1;
    std::string text = "b body\n";
    for (int k = 0; k < tries; ++k) text += "popz.v\nb caught\n";
    text += "body: ";
    for (int k = 0; k < tries; ++k)
        text += "push.i -1\nconv.i.v\npush.i " + std::to_string(4 + 8 * k) + "\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\n";
    std::string tail;
    if (shape == LayoutShape::DeepDiamonds)
        for (int i = 0; i < n; ++i) {
            text += owned;
            tail = "popz.v\n" + tail;
        }
    for (int i = 0; i < n; ++i) {
        if (shape == LayoutShape::BackEdges) text += layout_shapes::Loop(i, owned, &tail);
        else text += layout_shapes::Diamond(i, owned, shape == LayoutShape::SwappedDiamonds, &tail);
    }
    text += "push.s \"thrown\"\nconv.s.v\ncall.i @@throw@@ {imm=1}\npopz.v\n" + tail + "exit.i\n";
    return text + "caught: " + caught + "exit.i\n";
}

} // namespace qnlasm
