// font_ functions, the text settings, measuring and the draw_text family.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Limits.h"
#include "code/Function_Args.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"

#include <algorithm>
#include <memory>

namespace qx {

namespace {

// Builds a separate std::string from what ArgString gives, the form in which SystemFont hands the
// font name on.
std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// A font's field, or -1 when it does not exist.
template <typename F> void FontField(const RValue &id, RValue &result, F field) {
    // One lookup serves both the existence test and the read, so field is called only with a font
    // that was found.
    const CFont *f = FontGet(ArgInt32(id));
    // The field is widened to double whatever its own type, so a size of 12 gives 12.0 and a set
    // bold flag, turned into int by its getter, gives 1.0.
    result = RValue(f ? double(field(*f)) : -1.0);
}

// The size argument of font_add and font_replace; outside the font size limits (NaN included) it is
// reported and nothing is made.
bool SizeAllowed(const char *function, const RValue &size) {
    // The test uses the real value of the argument, before SystemFont cuts it down to an integer,
    // so NaN and fractions are judged as the script passed them.
    if (FontSizeAllowed(ArgReal(size))) return true;
    ReportActionError(std::string("Error in function ") + function + "(): the font size must be from 1 to " +
                          std::to_string(MaxFontPoints) + ".",
                      false);
    // Each caller picks its own result after false: font_add answers -1, while font_replace leaves
    // the result as it was.
    return false;
}

// Reads six arguments in a row starting at args, so font_add passes args itself and font_replace
// passes args + 1 to step over the font id. The size is not checked here; callers must have it
// accepted by SizeAllowed first.
std::unique_ptr<CFont> SystemFont(const RValue *args) {
    auto f = std::make_unique<CFont>();
    f->CreateFromSystemFont(Text(args[0]), ArgInt32(args[1]), ArgFlag(args[2]), ArgFlag(args[3]),
                            ArgInt32(args[4]), ArgInt32(args[5]));
    return f;
}

// args: sprite, first, proportional, separation; the sprite exists.
std::unique_ptr<CFont> SpriteFont(const RValue *args) {
    auto f = std::make_unique<CFont>();
    // The sprite is passed twice, as the object looked up and as its index. The lookup is not
    // tested for null, which is why callers must check that the sprite exists.
    f->CreateFromSprite(Game().sprites.Get(ArgInt32(args[0])), ArgInt32(args[0]), ArgInt32(args[1]),
                        ArgFlag(args[2]), ArgInt32(args[3]));
    return f;
}

// Puts a new font under an id that must already exist, since the pointer from Get is used without
// a test. The new font is complete before this runs, because building it is part of the call's
// arguments; the old font stays in place until then.
void Replace(int32_t id, std::unique_ptr<CFont> font) {
    // The texture has to be freed first: after Set the slot holds the new font and the old one can
    // no longer be reached through its id.
    Game().fonts.Get(id)->FreeTexture();
    Game().fonts.Set(id, std::move(font));
}

void AddFontFunctions() {
    AddFunction(
        "font_exists", [](QX_ARGS) { result = RValue(FontExists(ArgInt32(args[0])) ? 1.0 : 0.0); }, 1);
    // Both names get the same handler. It captures nothing, so it does not depend on the loop
    // variable after the loop ends.
    for (const char *name : {"font_get_name", "font_name"})
        AddFunction(
            name,
            [](QX_ARGS) {
                const int32_t id = ArgInt32(args[0]);
                // A missing font gives a text here rather than the -1 of the numeric getters, so a
                // script receives a string in both cases.
                result = RValue(FontExists(id) ? Game().fonts.Name(id) : std::string("<undefined>"));
            },
            1);
    AddFunction(
        "font_get_fontname",
        [](QX_ARGS) {
            // Reads the name kept in the font object itself, whereas font_get_name reads the name
            // of the entry in the resource list. A missing font gives an empty string.
            const CFont *f = FontGet(ArgInt32(args[0]));
            result = RValue(f ? f->name : std::string());
        },
        1);
    AddFunction(
        "font_get_size", [](QX_ARGS) { FontField(args[0], result, [](const CFont &f) { return f.size; }); },
        1);
    AddFunction(
        "font_get_bold",
        [](QX_ARGS) { FontField(args[0], result, [](const CFont &f) { return int(f.bold); }); }, 1);
    AddFunction(
        "font_get_italic",
        [](QX_ARGS) { FontField(args[0], result, [](const CFont &f) { return int(f.italic); }); }, 1);
    AddFunction(
        "font_get_first", [](QX_ARGS) { FontField(args[0], result, [](const CFont &f) { return f.first; }); },
        1);
    AddFunction(
        "font_get_last", [](QX_ARGS) { FontField(args[0], result, [](const CFont &f) { return f.last; }); },
        1);

    AddFunction(
        "font_add",
        [](QX_ARGS) {
            // Sets the result and leaves in one statement. The check comes before the font is
            // built, so a refused size adds nothing to the font list.
            if (!SizeAllowed("font_add", args[1])) return void(result = RValue(-1.0));
            // The new font is passed on as a unique_ptr, so ownership moves to FontAdd, and the
            // index it returns becomes the result.
            result = RValue(double(FontAdd(SystemFont(args))));
        },
        6);
    // A font needs its sprite: without one nothing is added and the result is -1.
    AddFunction(
        "font_add_sprite",
        [](QX_ARGS) {
            // This must come before SpriteFont, which uses the sprite without testing it.
            if (!Game().sprites.Exists(ArgInt32(args[0]))) {
                ReportActionError("Trying to create font from non-existing sprite.", false);
                result = RValue(-1.0);
                return;
            }
            result = RValue(double(FontAdd(SpriteFont(args))));
        },
        4);
    AddFunction(
        "font_replace",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            // After either error the handler returns without writing the result; only a finished
            // replacement sets it to 1.
            if (!FontExists(id)) {
                ReportActionError("Trying to replace non-existing font.", false);
                return;
            }
            // The id takes the first place here, so the size is args[2] and not args[1] as in
            // font_add.
            if (!SizeAllowed("font_replace", args[2])) return;
            // With args + 1, SystemFont sees the name in its args[0] and its last value in args[6]
            // of this call, which accounts for the seven arguments.
            Replace(id, SystemFont(args + 1));
            result = RValue(1.0);
        },
        7);
    AddFunction(
        "font_replace_sprite",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            if (!FontExists(id)) {
                ReportActionError("Trying to replace non-existing font.", false);
                return;
            }
            // The font is tested before the sprite, so when both are missing only the font error
            // is reported.
            if (!Game().sprites.Exists(ArgInt32(args[1]))) {
                ReportActionError("Trying to replace font from non-existing sprite.", false);
                return;
            }
            // Replace relies on the font test above and SpriteFont on the sprite test; the sprite
            // index is args[1] of this call.
            Replace(id, SpriteFont(args + 1));
            result = RValue(1.0);
        },
        5);
    AddFunction(
        "font_delete",
        [](QX_ARGS) {
            // FontDelete tells by its return value whether there was a font to delete, so no
            // separate existence test is needed.
            if (!FontDelete(ArgInt32(args[0]))) {
                ReportActionError("Trying to delete non-existing font.", false);
                return;
            }
            result = RValue(1.0);
        },
        1);
}

void AddTextFunctions() {
    // These three setters pass the number straight on; no check is made here that it names a font
    // or a known alignment.
    AddFunction(
        "draw_set_font", [](QX_ARGS) { SetTextFont(ArgInt32(args[0])); }, 1);
    AddFunction(
        "draw_set_halign", [](QX_ARGS) { SetTextHAlign(ArgInt32(args[0])); }, 1);
    AddFunction(
        "draw_set_valign", [](QX_ARGS) { SetTextVAlign(ArgInt32(args[0])); }, 1);
    // Measures with the current text font. The -1 stands where string_width_ext passes its own
    // last argument, so both go through the same StringWidth.
    AddFunction(
        "string_width",
        [](QX_ARGS) { result = RValue(double(StringWidth(TextFont(), TextOfValue(args[0]), -1))); }, 1);
    AddFunction(
        "string_height",
        [](QX_ARGS) { result = RValue(double(StringHeight(TextFont(), TextOfValue(args[0]), -1, -1))); }, 1);
    AddFunction(
        "string_width_ext",
        [](QX_ARGS) {
            // Takes the same three arguments as string_height_ext, but only the text and args[2]
            // go to StringWidth; StringHeight is given args[1] as well.
            result = RValue(double(StringWidth(TextFont(), TextOfValue(args[0]), ArgInt(args[2]))));
        },
        3);
    AddFunction(
        "string_height_ext",
        [](QX_ARGS) {
            result = RValue(
                double(StringHeight(TextFont(), TextOfValue(args[0]), ArgInt(args[1]), ArgInt(args[2]))));
        },
        3);

    // The plain draw functions pass -1, -1 in the two places that the _ext forms fill from args[3]
    // and args[4]. Keep the pairs in step when changing either.
    AddFunction(
        "draw_text",
        [](QX_ARGS) { DrawText(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), -1, -1); }, 3);
    AddFunction(
        "draw_text_ext",
        [](QX_ARGS) {
            DrawText(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), ArgInt(args[3]),
                     ArgInt(args[4]));
        },
        5);
    AddFunction(
        "draw_text_transformed",
        [](QX_ARGS) {
            DrawTextTransformed(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), -1, -1,
                                ArgReal(args[3]), ArgReal(args[4]), ArgReal(args[5]));
        },
        6);
    AddFunction(
        "draw_text_ext_transformed",
        [](QX_ARGS) {
            // The two extra values push the last three reals from args[3] to args[5] of the plain
            // form to args[5] to args[7] here.
            DrawTextTransformed(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), ArgInt(args[3]),
                                ArgInt(args[4]), ArgReal(args[5]), ArgReal(args[6]), ArgReal(args[7]));
        },
        8);
    AddFunction(
        "draw_text_color",
        [](QX_ARGS) {
            // Four colours are read as integers, then one real closes the list, which gives 3 + 4
            // + 1 = 8 arguments.
            DrawTextColour(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), -1, -1,
                           ArgInt32(args[3]), ArgInt32(args[4]), ArgInt32(args[5]), ArgInt32(args[6]),
                           ArgReal(args[7]));
        },
        8);
    AddFunction(
        "draw_text_ext_color",
        [](QX_ARGS) {
            DrawTextColour(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), ArgInt(args[3]),
                           ArgInt(args[4]), ArgInt32(args[5]), ArgInt32(args[6]), ArgInt32(args[7]),
                           ArgInt32(args[8]), ArgReal(args[9]));
        },
        10);
    AddFunction(
        "draw_text_transformed_color",
        [](QX_ARGS) {
            DrawTextTransformedColour(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]), -1, -1,
                                      ArgReal(args[3]), ArgReal(args[4]), ArgReal(args[5]), ArgInt32(args[6]),
                                      ArgInt32(args[7]), ArgInt32(args[8]), ArgInt32(args[9]),
                                      ArgReal(args[10]));
        },
        11);
    AddFunction(
        "draw_text_ext_transformed_color",
        [](QX_ARGS) {
            // The longest form: position and text, two layout values, three reals, four colours
            // and a last real make 3 + 2 + 3 + 4 + 1 = 13. The registered count must match the
            // highest index read, args[12].
            DrawTextTransformedColour(ArgReal(args[0]), ArgReal(args[1]), TextOfValue(args[2]),
                                      ArgInt(args[3]), ArgInt(args[4]), ArgReal(args[5]), ArgReal(args[6]),
                                      ArgReal(args[7]), ArgInt32(args[8]), ArgInt32(args[9]),
                                      ArgInt32(args[10]), ArgInt32(args[11]), ArgReal(args[12]));
        },
        13);
}

void AddFontAndTextFunctions() {
    AddFontFunctions();
    AddTextFunctions();
}

// This object exists only to hand the function above to the registrar. Nothing else here refers to
// AddFontAndTextFunctions, so without the object none of these script functions would be
// registered.
const FunctionRegistrar registrar(AddFontAndTextFunctions);

} // namespace

} // namespace qx
