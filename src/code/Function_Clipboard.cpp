// clipboard_has_text, clipboard_get_text and clipboard_set_text, and set_program_priority: the
// value functions that reach the machine.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Clipboard.h"
#include "platform/Platform_Text.h"

#include <sys/resource.h>

namespace qx {

namespace {

// Game text is Windows-1252 with CR LF line breaks; the host's clipboard holds UTF-8 with LF.
// A character that Windows-1252 cannot hold becomes "?".
std::string FromHost(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        if (i + n > utf8.size()) n = utf8.size() - i;
        std::optional<std::string> one = Utf8ToCp1252(utf8.substr(i, n));
        const std::string piece = one ? *one : "?";
        if (piece == "\n" && (out.empty() || out.back() != '\r')) out += '\r';
        out += piece;
        i += n;
    }
    return out;
}

std::string ToHost(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    return Cp1252ToUtf8(plain);
}

void clipboard_has_text(QX_ARGS) {
    result.SetReal(ClipboardHasText() ? 1.0 : 0.0);
}
void clipboard_get_text(QX_ARGS) {
    result.SetString(FromHost(ClipboardGetText()));
}
void clipboard_set_text(QX_ARGS) {
    ClipboardSetText(ToHost(ArgString(args[0])));
}

// The priority levels -3 (idle) to 3 (real-time) as nice values of the process; the game's one
// thread is the process. Raising the priority needs rights a player rarely has, and so does
// lowering the nice value again after it was raised: a refused change leaves things as they are.
void set_program_priority(QX_ARGS) {
    static const int nice_of[] = {19, 10, 5, 0, -5, -10, -20};
    const int64_t level = ArgInt(args[0]);
    const int nice = level >= -3 && level <= 3 ? nice_of[level + 3] : 0;
    setpriority(PRIO_PROCESS, 0, nice);
}

void Add() {
    AddFunction("clipboard_has_text", clipboard_has_text, 0);
    AddFunction("clipboard_get_text", clipboard_get_text, 0);
    AddFunction("clipboard_set_text", clipboard_set_text, 1);
    AddFunction("set_program_priority", set_program_priority, 1);
}

const FunctionRegistrar registrar(Add);

} // namespace

} // namespace qx
