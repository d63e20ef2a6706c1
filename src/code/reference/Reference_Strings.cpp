// Reference of the built-in functions: strings.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Documents the string functions, with the clipboard and process priority entries placed ahead of
// them. Positions count from 1, which lets string_pos use 0 for no match. Argument order differs:
// string_pos, string_insert and string_count take substr first, while the replace entries take str
// first. By the texts, chr keeps the low 8 bits, so 321 becomes 65 and gives "A"; string_count
// finds "aa" twice in "aaaa" because matches do not overlap; and replacing all "a" with "aa" in
// "aba" gives "aabaa", since replaced text is not scanned again.
const ReferenceTable table(
    "Strings", ReferenceKind::Function,
    {
        {"clipboard_has_text", "", "1 when the clipboard holds text, else 0."},
        {"clipboard_get_text", "", "The clipboard text, or an empty string."},
        {"clipboard_set_text", "str", "Puts s on the clipboard."},
        {"set_program_priority", "priority",
         "Sets the process priority from the rounded argument: -3 idle (process and thread)."},
        {"real", "x", "The number a string holds; a real unchanged."},
        {"string", "x", "A string argument unchanged."},
        {"string_format", "x, tot, dec", "A string x unchanged."},
        {"chr", "code", "The one-character string whose code is the low 8 bits of the rounded argument."},
        {"ord", "str", "The code (0 to 255) of the first character of s."},
        {"string_length", "str", "The number of characters."},
        {"string_pos", "substr, str",
         "The position of the first occurrence of substr in str, 0 if none (and for an empty substr)."},
        {"string_copy", "str, index, count", "Count characters of str from position index."},
        {"string_char_at", "str, index", "The character of str at index (1-based)."},
        {"string_delete", "str, index, count", "Str without count characters from position index."},
        {"string_insert", "substr, str, index", "Substr inserted into str before position index."},
        {"string_lower", "str", "A to Z changed to a to z, or the reverse."},
        {"string_upper", "str", "A to Z changed to a to z, or the reverse."},
        {"string_repeat", "str, count", "Str repeated count times."},
        {"string_letters", "str", "Only the characters A to Z and a to z, in order."},
        {"string_digits", "str", "Only the characters 0 to 9."},
        {"string_lettersdigits", "str", "Only letters and digits."},
        {"string_replace", "str, substr, newstr",
         "The first occurrence of substr replaced by newstr (case-sensitive)."},
        {"string_replace_all", "str, substr, newstr",
         "Every occurrence, scanning left to right without rescanning replaced text."},
        {"string_count", "substr, str",
         "The number of non-overlapping occurrences of substr in str, counted from the left."},
    });

} // namespace
} // namespace qx
