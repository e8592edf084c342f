// Bytecode for script expressions, built from calls by name: each
// expression leaves one value on the stack. Arguments are pushed last
// first, so argument 0 is on top when the call runs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct Expr {
    std::string code;
};

inline Expr Real(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "push.d %f\nconv.d.v\n", x);
    return {text};
}
inline Expr Int(int x) { return {"push.i " + std::to_string(x) + "\nconv.i.v\n"}; }
inline Expr Bool(bool b) { return {std::string("push.b ") + (b ? "true" : "false") + "\nconv.b.v\n"}; }
inline Expr Str(const std::string& text) { return {"push.s \"" + text + "\"\nconv.s.v\n"}; }

inline Expr Call(const std::string& name, const std::vector<Expr>& args)
{
    Expr e;
    for (auto it = args.rbegin(); it != args.rend(); ++it) e.code += it->code;
    e.code += "call.i " + name + " {imm=" + std::to_string(args.size()) + "}\n";
    return e;
}
// A call whose value is dropped, and one that shows a value on the console.
inline std::string Do(const Expr& call) { return call.code + "popz.v\n"; }
inline std::string Show(const Expr& value) { return Do(Call("show_debug_message", {value})); }
inline Expr Array(const std::vector<Expr>& items) { return Call("@@NewQNLArray@@", items); }
// A global variable, the code that stores a value in one, and the global
// object itself.
inline Expr Global(const std::string& name) { return {"push.g.v $" + name + "$ {imm=-5}\n"}; }
inline std::string Store(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-5 noindex}\n"; }
inline Expr Global() { return Call("@@Global@@", {}); }
// array_first of an empty array: undefined.
inline Expr Undefined() { return Call("array_first", {Array({})}); }

// A global script that stores the array of the values in the global
// "results" and throws the global object uncaught: the report's message
// shows its members, the array's elements among them.
// The values are computed in order, each pushed onto the array.
inline std::string ThrowValues(const std::vector<Expr>& values)
{
    std::string code = Array({}).code + "pop.v.v $results$ {imm=-5 noindex}\n";
    const Expr results{"push.g.v $results$ {imm=-5}\n"};
    for (const Expr& value : values) code += Call("array_push", {results, value}).code + "popz.v\n";
    return code + Call("@@throw@@", {Global()}).code + "popz.v\nexit.i\n";
}
