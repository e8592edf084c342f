// Bytecode pieces of the end-to-end tests whose events print what the
// built-ins answer: globals, async_load, statements and labelled lines.
#pragma once

#include <string>
#include <vector>

#include "runner/ScriptExpr.h"

inline Expr Global(const std::string& name) { return {"push.g.v $" + name + "$ {imm=-5}\n"}; }
inline Expr AsyncLoad() { return {"push.v $async_load$ {imm=-6 noindex}\n"}; }
inline std::string Store(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-5 noindex}\n"; }
inline std::string Do(const Expr& call) { return call.code + "popz.v\n"; }
// Prints the label, a space, each value space-separated and a line end.
inline std::string Print(const std::string& label, const std::vector<Expr>& values)
{
    std::string code = Do(Call("$PRINT", {Str(label)}));
    for (const Expr& value : values) code += Do(Call("$PRINT", {Str(" ")})) + Do(Call("$PRINT", {value}));
    return code + Do(Call("$PRINT", {Str("\\n")}));
}
