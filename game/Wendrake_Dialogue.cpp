/*
 * Fills the struct under construction from a constant Literal: members still at their defaults are
 * left out, nested choices are built through the tree's constructor table, and the last members
 * come from the call's arguments in order.
 */
#include "game/Wendrake_Dialogue.h"

#include "code/ObjectBase.h"

namespace wendrake::dialogue {

RValue* BuildLiteral(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv, const Literal& literal,
                     const CompiledScriptFunction* constructors, int32_t first)
{
    ResultUndefined(result);
    ZBObjectBase* object = AsObject(self);
    Constructor_Enter(object, object->m_prototype);
    if (literal.text != nullptr) Set(self, var::text, Value(StaticText{literal.text}));
    if (literal.sprite != kAbsent) Set(self, var::sprite, literal.sprite);
    if (literal.choices[0] != 0) {
        const Value choices = Array({});
        // A choice number becomes a table index by subtracting first: with first 40, choice 42 is
        // constructors[2]. A 0 is skipped.
        for (int32_t n : literal.choices)
            if (n != 0) Call(self, other, fn::array_push, {choices, Construct(constructors[n - first], self, other)});
        Set(self, var::choices, choices);
    }
    if (literal.nextNode != kAbsent) Set(self, var::next_node, literal.nextNode);
    if (literal.action != nullptr) Set(self, var::action, Method(literal.action, self));
    if (literal.isEnd) Set(self, var::is_end, true);
    int32_t i = 0;
    for (const NameSlotRecord* member : literal.arguments)
        if (member != nullptr) Set(self, *member, Value(Arg(argc, argv, i++)));
    return &result;
}

} // namespace wendrake::dialogue
