// Built-in functions of the pop-up menus and the colour, file and folder choosers.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "services/Dialog_Color.h"
#include "services/Dialog_File.h"
#include "services/Dialog_Menu.h"

#include <string>

namespace qx {

namespace {

// Passes true and two zeros where show_menu_pos passes false and the coordinates it was given.
void show_menu(QX_ARGS) {
    result.SetReal(ShowMenu(std::string(ArgString(args[0])), ArgInt32(args[1]), true, 0, 0));
}

// The game gives the position first, but ShowMenu takes it last, so args[0] and args[1] go to the
// end of the call.
void show_menu_pos(QX_ARGS) {
    result.SetReal(ShowMenu(std::string(ArgString(args[2])), ArgInt32(args[3]), false, ArgInt32(args[0]),
                            ArgInt32(args[1])));
}

void get_color(QX_ARGS) {
    result.SetReal(ChooseColor(ArgInt32(args[0])));
}

// The four strings have the same type, so swapping two of them still compiles: the order is title,
// filter, name, folder. Callers leave those that do not apply empty.
std::string Chosen(FileChooserKind kind, std::string title, std::string filter, std::string name,
                   std::string folder) {
    FileChooserRequest r;
    r.kind = kind;
    r.title = std::move(title);
    r.filter = std::move(filter);
    r.name = std::move(name);
    r.start_folder = std::move(folder);
    return ChooseFile(r);
}

// The filter comes first and the name second, as in get_save_filename. No start folder is passed.
void get_open_filename(QX_ARGS) {
    result.SetString(Chosen(FileChooserKind::Open, "Open", std::string(ArgString(args[0])),
                            std::string(ArgString(args[1])), {}));
}

void get_save_filename(QX_ARGS) {
    result.SetString(Chosen(FileChooserKind::Save, "Save As", std::string(ArgString(args[0])),
                            std::string(ArgString(args[1])), {}));
}

// The argument goes into the start folder, not the name; the title is fixed, unlike in
// get_directory_alt.
void get_directory(QX_ARGS) {
    result.SetString(
        Chosen(FileChooserKind::Folder, "Select Folder", {}, {}, std::string(ArgString(args[0]))));
}

void get_directory_alt(QX_ARGS) {
    result.SetString(Chosen(FileChooserKind::Folder, std::string(ArgString(args[0])), {}, {},
                            std::string(ArgString(args[1]))));
}

// The number is the argument count of the function. The handlers index args without looking at
// argc, so it must be one more than the highest index they use: show_menu_pos reads args[3] and is
// added with 4.
const FunctionRegistrar registrar([] {
    AddFunction("show_menu", show_menu, 2);
    AddFunction("show_menu_pos", show_menu_pos, 4);
    AddFunction("get_color", get_color, 1);
    AddFunction("get_open_filename", get_open_filename, 2);
    AddFunction("get_save_filename", get_save_filename, 2);
    AddFunction("get_directory", get_directory, 1);
    AddFunction("get_directory_alt", get_directory_alt, 2);
});

} // namespace

} // namespace qx
