// Editing of the one-line text fields and the form of the text a number field takes.
#include "services/Dialog_TextField.h"

#include "platform/Platform_Clipboard.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qx {

namespace {

// The result is a view into the caller's characters, valid only as long as they are.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads [sign] digits [. digits] [e [sign] digits] as far as it goes; complete is set when what was
// read is a whole number and nothing is missing (a mantissa digit, and exponent digits after "e").
bool ScanNumber(std::string_view s, bool &complete) {
    size_t i = 0;
    // Each part is optional while scanning, so the empty text, "-" and "." all get through as
    // beginnings of a number, but leave complete false.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false;
    while (i < s.size() && Digit(s[i]))
        ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && Digit(s[i]))
            ++i, digits = true;
    }
    // Up to here one digit on either side of the point is enough: "5." and ".5" are complete, "."
    // is not.
    complete = digits;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        if (!digits) return false; // an exponent needs a mantissa before it
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        bool exp_digits = false;
        while (i < s.size() && Digit(s[i]))
            ++i, exp_digits = true;
        // An exponent once begun must have digits of its own: "1e" and "1e-" are good prefixes but
        // not complete, "1e-3" is both.
        complete = exp_digits;
    }
    // Any character left over, such as a second point or a space in the middle, means the text
    // does not have the form of a number.
    return i == s.size();
}

} // namespace

bool IsNumberPrefix(std::string_view text) {
    bool complete = false;
    return ScanNumber(Trimmed(text), complete);
}

bool ParseNumberText(std::string_view text, double &value) {
    const std::string_view t = Trimmed(text);
    bool complete = false;
    // The scan comes first because strtod alone would also take forms such as "inf", "nan" or
    // hexadecimal, and would ignore trailing characters.
    if (!ScanNumber(t, complete) || !complete) return false;
    // strtod needs a terminating zero, which a view does not promise, so the text is copied.
    const std::string s(t);
    const double v = std::strtod(s.c_str(), nullptr);
    // A number too large, such as "1e999", comes back from strtod as infinity and is refused, with
    // value left untouched.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

TextField::TextField(std::string text, Accepts accepts) : text_(std::move(text)), accepts_(accepts) {
    anchor_ = 0;
    caret_ = int(text_.size());
}

// The caret may stand on either side of the anchor, depending on the direction of selecting, so
// the ends are ordered here. With no selection both equal the caret.
int TextField::SelectionStart() const {
    return std::min(caret_, anchor_);
}

int TextField::SelectionEnd() const {
    return std::max(caret_, anchor_);
}

std::string TextField::SelectedText() const {
    return text_.substr(size_t(SelectionStart()), size_t(SelectionEnd() - SelectionStart()));
}

void TextField::PlaceCaret(int position) {
    caret_ = anchor_ = std::clamp(position, 0, int(text_.size()));
}

bool TextField::Accepted(const std::string &text) const {
    return accepts_ == Accepts::Any || IsNumberPrefix(text);
}

// Caret and anchor must both move to the start of the gap, since their old positions may lie
// beyond the shortened text.
bool TextField::DeleteSelection() {
    if (!HasSelection()) return false;
    const int start = SelectionStart();
    text_.erase(size_t(start), size_t(SelectionEnd() - start));
    caret_ = anchor_ = start;
    return true;
}

// Builds the whole new text aside and checks that before storing it, so a refused insertion leaves
// text, caret and selection as they were. In a number field holding "12" with the caret at the
// end, "e" is taken, but "x" is refused.
bool TextField::Insert(std::string_view typed) {
    std::string clean;
    for (char c : typed) {
        // Read as unsigned, characters from 128 up count as printable. As a signed char they would
        // be negative and fail the test against 32.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || c == '\t')
            clean += ' ';
        else if (u >= 32 && u != 127)
            clean += c;
    }
    // Text made up only of dropped characters must not delete the selection.
    if (clean.empty()) return false;
    const int start = SelectionStart();
    std::string next = text_;
    next.replace(size_t(start), size_t(SelectionEnd() - start), clean);
    if (!Accepted(next)) return false;
    text_ = std::move(next);
    caret_ = anchor_ = start + int(clean.size());
    return true;
}

bool TextField::Key(const FieldKey &key) {
    const int before_caret = caret_, before_anchor = anchor_;
    const int size = int(text_.size());
    // Moves the caret; without shift a selection collapses (to its side when the move points there).
    const auto move = [&](int to, int collapse_to) {
        if (key.shift) {
            // The anchor stays where it is, so the selection grows or shrinks as the caret moves.
            caret_ = std::clamp(to, 0, size);
        } else {
            // With "abcdef" selected from 1 to 4, Left puts the caret at 1 and Right at 4, not one
            // step beyond. Without a selection the caret simply steps, held within the text.
            caret_ = anchor_ = std::clamp(HasSelection() ? collapse_to : to, 0, size);
        }
    };
    switch (key.kind) {
    case FieldKey::Left:
        move(caret_ - 1, SelectionStart());
        break;
    case FieldKey::Right:
        move(caret_ + 1, SelectionEnd());
        break;
    case FieldKey::Home:
        move(0, 0);
        break;
    case FieldKey::End:
        move(size, size);
        break;
    case FieldKey::SelectAll:
        anchor_ = 0;
        caret_ = size;
        break;
    case FieldKey::Backspace:
        // With a selection, Backspace and Delete do the same thing: they remove it and no further
        // character.
        if (DeleteSelection()) return true;
        if (caret_ == 0) return false;
        text_.erase(size_t(caret_ - 1), 1);
        caret_ = anchor_ = caret_ - 1;
        return true;
    case FieldKey::Delete:
        if (DeleteSelection()) return true;
        if (caret_ >= size) return false;
        text_.erase(size_t(caret_), 1);
        return true;
    }
    // Reached only by the moving and selecting keys. Home at the start of the text without a
    // selection, for example, changes nothing and gives false.
    return caret_ != before_caret || anchor_ != before_anchor;
}

FieldClipboard FieldClipboard::System() {
    // Clipboard text that cannot be converted is pasted as an empty string, which Insert turns
    // down without touching the selection.
    return {[] { return Utf8ToCp1252(ClipboardGetText()).value_or(std::string()); },
            [](const std::string &text) { ClipboardSetText(Cp1252ToUtf8(text)); }};
}

// True means that the event belonged to the field, not that it changed something: Backspace in an
// empty field still returns true. The results of Key and Insert are therefore not looked at.
bool EditField(TextField &field, const ModalEvent &e, const FieldClipboard &clipboard) {
    switch (e.kind) {
    case ModalEvent::Left:
        field.Key({FieldKey::Left, e.shift});
        return true;
    case ModalEvent::Right:
        field.Key({FieldKey::Right, e.shift});
        return true;
    case ModalEvent::Home:
        field.Key({FieldKey::Home, e.shift});
        return true;
    case ModalEvent::End:
        field.Key({FieldKey::End, e.shift});
        return true;
    case ModalEvent::Backspace:
        field.Key({FieldKey::Backspace});
        return true;
    case ModalEvent::Delete:
        field.Key({FieldKey::Delete});
        return true;
    case ModalEvent::Text:
        field.Insert(e.text);
        return true;
    case ModalEvent::KeyCode:
        if (!e.control) return false;
        // The codes are those of the keys, which for letters equal the capitals, so Shift makes no
        // difference here.
        switch (e.code) {
        case 'A':
            field.Key({FieldKey::SelectAll});
            return true;
        case 'C':
        case 'X':
            if (field.HasSelection() && clipboard.copy) clipboard.copy(field.SelectedText());
            if (e.code == 'X') field.DeleteSelection();
            return true;
        case 'V':
            if (clipboard.paste) field.Insert(clipboard.paste());
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace qx
