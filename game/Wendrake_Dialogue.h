// The conversations' struct literals. Each node and choice of a tree is a
// literal of its own, compiled as a constructor under its own number: its
// members are constants, except those its tree hands over as arguments.
// A tree (Wendrake_Scripts.h) gives its first number, and its file the
// literals' stack-trace names, members and constructors in number order.
#pragma once

#include <cstdint>

#include "game/Wendrake_Code.h"

namespace wendrake::dialogue {

inline constexpr int32_t kAbsent = INT32_MIN;

// A literal's members; one left at its default is not in the struct.
struct Literal {
    const char* text = nullptr;
    int32_t sprite = kAbsent;
    int32_t nextNode = kAbsent;
    bool isEnd = false;
    int32_t choices[3] = {}; // numbers of the choice literals built inside it; 0 ends the list
    CompiledScriptFunction action = nullptr;          // declared inside the literal: bound to the node
    const NameSlotRecord* arguments[1] = {nullptr};   // members the tree hands over, in argument order
};

// Builds the struct under construction (self) from its literal.
RValue* BuildLiteral(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv, const Literal& literal,
                     const CompiledScriptFunction* constructors, int32_t first);

template <class Tree, int32_t N> RValue* LiteralConstructor(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    constexpr int32_t i = N - Tree::kFirst;
    StackFrameGuard frame(Tree::kNames[i], 1);
    return BuildLiteral(self, other, result, argc, argv, Tree::kLiterals[i], Tree::kConstructors, Tree::kFirst);
}

// `new` of literal n of the tree.
template <class Tree> Value New(int32_t n, CInstance* self, CInstance* other, std::initializer_list<Value> args = {})
{
    return Construct(Tree::kConstructors[n - Tree::kFirst], self, other, args);
}

// my_dialogue_data[index] = a new node of literal n (storing by index grows
// the array).
template <class Tree> void StoreNode(CInstance* self, CInstance* other, int32_t index, int32_t n, std::initializer_list<Value> args = {})
{
    Set(self, var::my_dialogue_data, New<Tree>(n, self, other, args), index);
}

} // namespace wendrake::dialogue
