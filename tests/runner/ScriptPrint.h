// Bytecode pieces of the end-to-end tests whose events print what the
// built-ins answer: async_load and labelled lines.
#pragma once

#include <string>
#include <vector>

#include "runner/ScriptExpr.h"

inline Expr AsyncLoad() { return {"push.v $async_load$ {imm=-6 noindex}\n"}; }
// Prints the label, a space, each value space-separated and a line end.
inline std::string Print(const std::string& label, const std::vector<Expr>& values)
{
    std::string code = Do(Call("$PRINT", {Str(label)}));
    for (const Expr& value : values) code += Do(Call("$PRINT", {Str(" ")})) + Do(Call("$PRINT", {value}));
    return code + Do(Call("$PRINT", {Str("\\n")}));
}
