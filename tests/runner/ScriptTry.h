// A try around bytecode: the catch offset of a try record is counted from
// the start of the code, so the code before it is part of the reckoning.
#pragma once

#include <string>

#include "common/AssembledCode.h"
#include "runner/ScriptPrint.h"

// before, then try { body } catch { handler }: the handler starts with the
// thrown value on the stack; `end` labels the code after both, unique
// within the script.
inline std::string TryCatch(const std::string& before, const std::string& body, const std::string& handler, const std::string& end)
{
    const std::string head = before + "push.i -1\nconv.i.v\npush.i CATCH\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\n" + body + "b " + end + "\n";
    std::string probe = head;
    probe.replace(probe.find("CATCH"), 5, "0");
    qnlasm::Names names;
    names.bindAtLoad = true;
    const int32_t catchAt = int32_t(qnlasm::Assemble(probe + end + ": exit.i\n", names).code.size()) - 4;
    std::string text = head + handler + end + ": ";
    text.replace(text.find("CATCH"), 5, std::to_string(catchAt));
    return text;
}

// before, then `body` in a try that prints "<label> <what>": "none" when
// the body ends normally, the message of the error it raised otherwise.
// The try record is taken off on both paths, so tries follow one another.
inline std::string PrintCaughtMessage(const std::string& before, const std::string& body, const std::string& label, const std::string& end)
{
    const std::string unhook = Do(Call("@@try_unhook@@", {}));
    const std::string handler = "pop.v.v $caught$ {imm=-5 noindex}\n" + unhook + Do(Call("@@finish_catch@@", {})) +
                                Print(label, {Call("struct_get", {Global("caught"), Str("message")})});
    return TryCatch(before, body + unhook + Print(label, {Str("none")}), handler, end);
}
