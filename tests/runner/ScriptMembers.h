// Bytecode pieces that read and write members of a struct value: a member,
// one entry of an array member, and their stores (each store evaluates to
// undefined after it, so it can stand where a value is expected).
#pragma once

#include <string>

#include "runner/ScriptExpr.h"

inline Expr Member(const Expr& object, const std::string& name) { return {object.code + "push.v $" + name + "$ {imm=-9 noindex}\n"}; }
inline Expr Element(const Expr& object, const std::string& name, int index)
{
    return {object.code + "push.i " + std::to_string(index) + "\npush.v $" + name + "$ {imm=-9}\n"};
}
inline Expr SetMember(const Expr& object, const std::string& name, const Expr& value)
{
    return {object.code + value.code + "pop.v.v $" + name + "$ {imm=-9 noindex}\n" + Undefined().code};
}
inline Expr SetElement(const Expr& object, const std::string& name, int index, const Expr& value)
{
    return {object.code + value.code + "push.i " + std::to_string(index) + "\npop.v.v $" + name + "$ {imm=-9}\n" + Undefined().code};
}
// Whether two values are equal (the same object for object values).
inline Expr Same(const Expr& a, const Expr& b) { return {a.code + b.code + "set.v.v {cmp=eq}\nconv.b.v\n"}; }
