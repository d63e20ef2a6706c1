// The INI functions: one INI file at a time, in the current folder.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "services/File_Path.h"
#include "services/Ini_File.h"
#include "services/Secure_Mode.h"
#include "services/Write_Failure.h"

#include <cerrno>

#include <memory>

namespace qx {

namespace {

// Gives game code access to the values of one open INI file. Ini() holds that file in a static
// pointer: ini_open fills it, ini_close empties it, and the other functions reach it directly or
// through ForReading and ForChange. With no file open they report an action error and leave the
// result unset. Writes and deletions pass their outcome to Written, which reports a failure.
std::unique_ptr<CIniFile> &Ini() {
    static std::unique_ptr<CIniFile> ini;
    return ini;
}

std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// A change that could not be written is reported; the INI file keeps it in memory all the same.
void Written(const CIniFile &ini, bool ok) {
    // The reason is taken from errno, so no call that may change errno should come between the
    // failed write and this line.
    if (!ok) ReportWriteFailure(MsgWriteFailed, ini.path(), errno);
}

// Reports a missing file itself, so a caller only has to test for null. Ini() keeps ownership, and
// the pointer is dead after the next ini_open or ini_close.
CIniFile *ForReading() {
    if (!Ini()) ReportActionError("Trying to read from undefined INI file", false);
    return Ini().get();
}

void ini_open(QX_ARGS) {
    const std::string name = Text(args[0]);
    // The previous file is let go before the new name is checked, so a refused name leaves no file
    // open.
    Ini().reset();
    if (!PlainFileName(name)) {
        ReportActionError("INI files must be located in the same directory as the program", false);
        return;
    }
    Ini() = std::make_unique<CIniFile>(GamePathToHost(name));
}

void ini_close(QX_ARGS) {
    Ini().reset();
}

void ini_read_string(QX_ARGS) {
    CIniFile *ini = ForReading();
    if (!ini) return;
    result.SetString(ini->Read(Text(args[0]), Text(args[1])).value_or(Text(args[2])));
}

void ini_read_real(QX_ARGS) {
    CIniFile *ini = ForReading();
    if (!ini) return;
    const auto stored = ini->Read(Text(args[0]), Text(args[1]));
    // The default goes the same way as a stored number, through text and back, so a missing key
    // reads like one that ini_write_real had written with that default.
    result.SetReal(IniReadNumber(stored ? *stored : IniFormatReal(ArgReal(args[2]))));
}

void ini_write_string(QX_ARGS) {
    if (!Ini()) {
        ReportActionError("Trying to write to undefined INI file", false);
        return;
    }
    Written(*Ini(), Ini()->Write(Text(args[0]), Text(args[1]), Text(args[2])));
}

void ini_write_real(QX_ARGS) {
    if (!Ini()) {
        ReportActionError("Trying to write to undefined INI file", false);
        return;
    }
    Written(*Ini(), Ini()->Write(Text(args[0]), Text(args[1]), IniFormatReal(ArgReal(args[2]))));
}

void ini_key_exists(QX_ARGS) {
    if (CIniFile *ini = ForReading()) result.SetReal(ini->KeyExists(Text(args[0]), Text(args[1])) ? 1 : 0);
}

void ini_section_exists(QX_ARGS) {
    if (CIniFile *ini = ForReading()) result.SetReal(ini->SectionExists(Text(args[0])) ? 1 : 0);
}

// Differs from ForReading only in the message, so that the game's author sees which kind of call
// lacked an open file.
CIniFile *ForChange() {
    if (!Ini()) ReportActionError("Trying to change undefined INI file", false);
    return Ini().get();
}

void ini_key_delete(QX_ARGS) {
    if (CIniFile *ini = ForChange()) Written(*ini, ini->DeleteKey(Text(args[0]), Text(args[1])));
}

void ini_section_delete(QX_ARGS) {
    if (CIniFile *ini = ForChange()) Written(*ini, ini->DeleteSection(Text(args[0])));
}

const FunctionRegistrar registrar([] {
    AddFunction("ini_open", ini_open, 1);
    AddFunction("ini_close", ini_close, 0);
    AddFunction("ini_read_string", ini_read_string, 3);
    AddFunction("ini_read_real", ini_read_real, 3);
    AddFunction("ini_write_string", ini_write_string, 3);
    AddFunction("ini_write_real", ini_write_real, 3);
    AddFunction("ini_key_exists", ini_key_exists, 2);
    AddFunction("ini_section_exists", ini_section_exists, 1);
    AddFunction("ini_key_delete", ini_key_delete, 2);
    AddFunction("ini_section_delete", ini_section_delete, 1);
});

} // namespace

} // namespace qx
