// A one-line text field of our own windows: a caret, a selection, the usual editing keys and
// clipboard paste; a number field takes only what can still become a number.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace qx {

struct ModalEvent;

// An editing key of a field. Shift extends the selection with the moving keys.
struct FieldKey {
    enum Kind { Left, Right, Home, End, Backspace, Delete, SelectAll } kind;
    bool shift = false;
};

class TextField {
public:
    enum class Accepts { Any, Number };
    // The field opens with its whole text selected, so that typing replaces it.
    explicit TextField(std::string text = {}, Accepts accepts = Accepts::Any);

    const std::string &Text() const { return text_; }
    int Caret() const { return caret_; }
    int SelectionStart() const;
    int SelectionEnd() const;
    bool HasSelection() const { return caret_ != anchor_; }
    std::string SelectedText() const;

    // Applies an editing key; false when it changed nothing.
    bool Key(const FieldKey &key);
    // Types or pastes text over the selection (Windows-1252; line breaks become spaces, other control
    // characters are dropped); false when the field refuses it.
    bool Insert(std::string_view typed);
    // Removes the selection (cut); false when there is none.
    bool DeleteSelection();
    // Puts the caret at a character position without a selection.
    void PlaceCaret(int position);

private:
    bool Accepted(const std::string &text) const;
    std::string text_;
    Accepts accepts_;
    int caret_ = 0, anchor_ = 0; // the selection lies between them
};

// The clipboard as a field sees it: paste gives its text, copy puts text on it (Windows-1252).
struct FieldClipboard {
    std::function<std::string()> paste;
    std::function<void(const std::string &)> copy;
    // The system clipboard.
    static FieldClipboard System();
};

// Applies a window event to the field: the moving and deleting keys (Shift selects), Control+A, C, X
// and V, and typed text. False when the event is not one of these.
bool EditField(TextField &field, const ModalEvent &e, const FieldClipboard &clipboard);

// True when text, with surrounding spaces, may still grow into a number: a sign, digits, one
// decimal point and an exponent with its own sign and digits.
bool IsNumberPrefix(std::string_view text);
// The whole text (surrounding spaces allowed) as a number of that form; false when it is not one
// or does not fit a double.
bool ParseNumberText(std::string_view text, double &value);

} // namespace qx
