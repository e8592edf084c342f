// The bytecode twins of the fixture module's functions, in qnlasm's text
// form: code entry N does through the interpreter what compiled function N
// does through the runtime's calls, so a data file holding both runs to the
// same text in `quarnel` and in `wendrake_fixture`.
//
// Built-in variables of the instance group are read on self (target -1),
// those of the global group through the built-in target (-6).
#pragma once

#include <cstdint>
#include <string>

#include "fixturegame/FixtureGame.h"

namespace fixturegame {

namespace bytecode {

inline std::string Print(const std::string& pushValue) { return pushValue + "call.i $PRINT {imm=1}\npopz.v\n"; }
// Text as the listing writes it: newlines as "\n" inside the quotes.
inline std::string PrintText(const std::string& text) { return Print("push.s \"" + text + "\"\nconv.s.v\n"); }
inline std::string Self(const std::string& name) { return "push.v $" + name + "$ {imm=-1 noindex}\n"; }
inline std::string Builtin(const std::string& name) { return "push.v $" + name + "$ {imm=-6 noindex}\n"; }
inline std::string Real(int value) { return "push.d " + std::to_string(value) + ".000000\nconv.d.v\n"; }
inline std::string StoreSelf(const std::string& name, int value) { return Real(value) + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
inline std::string StoreBuiltin(const std::string& name, int value) { return Real(value) + "pop.v.v $" + name + "$ {imm=-6 noindex}\n"; }
inline std::string Fail(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\ncall.i $FAIL {imm=1}\npopz.v\n"; }

inline std::string TrailLine()
{
    return Print(Builtin("event_type")) + PrintText(",") + Print(Builtin("event_number")) + PrintText(" ") + Print(Self("object_index")) +
           PrintText(" ") + Print(Self("id")) + PrintText(" ") + Print(Builtin("event_object")) + PrintText("\\n");
}

inline std::string Targets()
{
    return
        // global.count = 5; obj 1's hp = 7; print (100002).hp
        Real(5) + "pop.v.v $count$ {imm=-5 noindex}\n" + Real(7) + "pop.v.v $hp$ {imm=1 noindex}\n" + PrintText("hp by id ") +
        Print("push.v $hp$ {imm=2 add noindex}\n") + PrintText("\\n") +
        // with (1) { hp = hp + global.count; other.seen = id; }
        "push.i 1\npushenv with_end\nwith_body: push.v $hp$ {imm=-1 noindex}\npush.g.v $count$ {imm=-5}\nadd.v.v\n"
        "pop.v.v $hp$ {imm=-1 noindex}\npush.v $id$ {imm=-1 noindex}\npop.v.v $seen$ {imm=-2 noindex}\nwith_end: popenv with_body\n" +
        // the instance id as a value on the stack
        PrintText("seen ") + Print(Self("seen")) + PrintText(" hp ") + Print(Real(100002) + "push.v $hp$ {imm=-9 noindex}\n") +
        PrintText("\\n") + StoreBuiltin("room_speed", 30) + PrintText("room_speed ") + Print(Builtin("room_speed")) + PrintText(" room ") +
        Print(Builtin("room")) + PrintText("\\n") +
        // scr_subtract(10, 3): argument 0 goes on top
        PrintText("subtract ") + Print(Real(3) + Real(10) + "call.i scr_subtract {imm=2}\n") + PrintText("\\n");
}

} // namespace bytecode

// The bytecode of a code index; empty for the functions without a twin.
inline std::string Bytecode(Code code)
{
    using namespace bytecode;
    switch (code) {
    case kTrailEvent: return TrailLine() + "exit.i\n";
    case kTrailCreate: return TrailLine() + Real(3) + "push.i 0\npop.v.v $alarm$ {imm=-1}\n" + PrintText("alarm ") +
                              Print("push.i 0\npush.v $alarm$ {imm=-1}\n") + PrintText("\\n") + "exit.i\n";
    case kTrailRoomChange: return TrailLine() + StoreBuiltin("room", 1) + "exit.i\n";
    case kTrailFail: return TrailLine() + Fail("stop") + "exit.i\n";
    case kTrailOwn: return PrintText("own ") + TrailLine() + "exit.i\n";
    case kMoverCreate:
        return StoreSelf("speed", 3) + StoreSelf("direction", 180) + PrintText("hspeed ") + Print(Self("hspeed")) + PrintText("\\n") +
               StoreSelf("hspeed", 4) + PrintText("speed ") + Print(Self("speed")) + PrintText(" direction ") + Print(Self("direction")) +
               PrintText("\\n") + "exit.i\n";
    case kMoverStep: return PrintText("at ") + Print(Self("x")) + PrintText(" ") + Print(Self("y")) + PrintText("\\n") + "exit.i\n";
    case kTargets: return Targets() + "exit.i\n";
    case kSubtractScript: return "push.i -13\npush.v $unknown$ {id=0 noindex}\npush.i -13\npush.v $unknown$ {id=1 noindex}\nsub.v.v\nret.v\n";
    case kFail: return Fail("stop") + "exit.i\n";
    case kCallFailingScript: return "call.i scr_fail {imm=0}\npopz.v\nexit.i\n";
    case kFailScript: return Fail("stop in script") + "exit.i\n";
    case kZeroRoomSpeed: return StoreBuiltin("room_speed", 0) + "exit.i\n";
    default: return "";
    }
}

// The script assets whose bodies are the script codes above, in SCPT order.
struct FixtureScript {
    const char* name;
    Code code;
    uint16_t arguments; // declared in the code entry's argument word
};
inline constexpr FixtureScript kFixtureScripts[] = {{"scr_subtract", kSubtractScript, 2}, {"scr_fail", kFailScript, 0}};

inline uint16_t DeclaredArguments(Code code)
{
    for (const FixtureScript& script : kFixtureScripts)
        if (script.code == code) return script.arguments;
    return 0;
}

} // namespace fixturegame
