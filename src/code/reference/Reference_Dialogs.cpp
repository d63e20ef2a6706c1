// Reference of the built-in functions: dialogs.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Documents the functions that open menus, dialogs, message boxes and splash screens, together
// with the message_ functions that set how the message box looks. Button numbers are positions:
// show_message uses only button 2 and show_question uses 1 and 3, so a result has to be read
// against the layout of its own function. With show_message_ext an empty second caption leaves the
// same two places as show_question. The file name functions can return the empty string, which
// must be tested before the name is used.
const ReferenceTable table(
    "Dialogs", ReferenceKind::Function,
    {
        {"show_menu", "items, default",
         "A pop-up menu at the mouse position, whose items get automatic keyboard accelerators."},
        {"show_menu_pos", "x, y, items, default", "Shows a pop-up menu at (x, y); returns the chosen item."},
        {"get_color", "default", "The platform colour dialog."},
        {"get_open_filename", "filter, fname",
         "Asks for a file to open; returns its name or the empty string."},
        {"get_save_filename", "filter, fname",
         "Asks for a file name to save as; returns it or the empty string."},
        {"get_directory", "name", "A folder dialog starting at name."},
        {"get_directory_alt", "caption, root", "The shell's folder browser with that caption and root."},
        {"show_message", "text", "The text with only button 2, \"OK\"."},
        {"show_question", "text", "Button 1 \"Yes\" and button 3 \"No\"."},
        {"show_message_ext", "text, b1, b2, b3",
         "Up to three buttons with the given captions (an empty caption hides the button)."},
        {"show_error", "text, abort", "Shows an error message, ending the game when abort is true."},
        {"get_integer", "text, default",
         "The text with an input field holding the default (rounded, as an integer) and button 2 \"OK\"."},
        {"get_string", "text, default", "Asks for a string; returns it."},
        {"message_background", "back", "The background resource's picture becomes the message background."},
        {"message_button", "spr",
         "The sprite's first three images become the button pictures (a missing second image repeats the "
         "first, a missing third repeats the second)."},
        {"message_text_font", "name, size, color, style", "Sets the font of the message text."},
        {"message_button_font", "name, size, color, style", "Sets the font of the message buttons."},
        {"message_input_font", "name, size, color, style", "Sets the font of the input field."},
        {"message_mouse_color", "col", "Button text colour under the mouse."},
        {"message_input_color", "col", "Input field colour."},
        {"message_alpha", "alpha", "Sets the alpha of the message box."},
        {"message_size", "w, h", "Sets the size of the message box."},
        {"message_position", "x, y", "Fixed screen position."},
        {"message_caption", "show, text",
         "Sets whether the message box has a border with a caption, and its text."},
        {"show_info", "", "Shows the game information."},
        {"load_info", "name", "Replaces the information text with the rich-text file."},
        {"show_image", "fname, full, delay", "Shows a picture as a splash screen."},
        {"show_video", "fname, full, loop", "Plays a video as a splash screen."},
        {"show_text", "fname, full, backcol, delay", "Shows a text file as a splash screen."},
    });

} // namespace
} // namespace qx
