/*
 * Runs the callable under a console capture and turns the outcome into text: a thrown script
 * exception is read from its value, while a normal return is searched for the first logged marker.
 */
#include "common/ScriptErrorCapture.h"

#include "code/Code_Error.h"
#include "code/ObjectBase.h"
#include "common/ConsoleCapture.h"

std::string ScriptError_Capture(const std::function<void()>& code)
{
    static const std::string kLogMarker = "ERROR!!! :: ";
    ConsoleCapture capture;
    try {
        code();
    } catch (const ZBQNLException& e) {
        const RValue& value = e.Value();
        if (value.kind != VALUE_OBJECT || value.obj == nullptr) return Value_GetStringText(&value);
        RValue* message = value.obj->FindMember("message");
        // An object without this member gives an empty string, the same answer as no error.
        return message != nullptr ? Value_GetStringText(message) : std::string();
    }
    const std::string output = capture.Output();
    const size_t at = output.find(kLogMarker);
    return at == std::string::npos ? std::string() : output.substr(at + kLogMarker.size());
}
