// The high-score window: composition, the modal loop and the answers of runs without a player.
#include "services/Dialog_Highscore.h"

#include "code/Code_Limits.h"
#include "graphics/Background_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Data.h"
#include "services/Dialog_Paint.h"
#include "services/Dialog_Replay.h"
#include "world/Input_Record.h"

#include <algorithm>
#include <cstdio>

namespace qx {

namespace {

using namespace dialog;

// Shows the score list as a picture and lets the player type a name into the new place. Compose
// paints the whole table into a bitmap, and Run presents it again after events that may have
// changed the name. Every key goes through TypeKey, from the player as well as from a replay, so
// both edit the name by the same rules. When there is no window, the table is written to standard
// error instead. Places count from 0, and a negative new place means that no name is asked for.
constexpr int FirstRow = 48; // the top of place 1's labels
constexpr int RowStep = 32;  // from one place to the next
constexpr int LabelHeight = 25;
constexpr int EscapeLeft = 112; // the closing text
constexpr int EscapeTop = 376;
constexpr char TextCursor = '|'; // after the name being typed

// Places count from 0 but are shown from 1: place 0 gives "1.".
std::string RankText(int place) {
    return std::to_string(place + 1) + ".";
}

// The name label of a place: the new place shows the name being typed with the cursor at the caret.
std::string NameText(const HighscoreList &list, int place, int new_place, const TextField *new_name) {
    if (place != new_place) return list[size_t(place)].name;
    // Without a text field, as in the written table, the new place shows the cursor alone.
    if (!new_name) return std::string(1, TextCursor);
    std::string shown = new_name->Text();
    // The caret is the number of characters before the cursor: "Ann" with the caret at 1 shows as
    // "A|nn".
    shown.insert(size_t(new_name->Caret()), 1, TextCursor);
    return shown;
}

// Applies a key to the name; true when the key closes the table.
bool TypeKey(TextField &name, const ModalEvent &e, const FieldClipboard &clipboard) {
    switch (e.kind) {
    case ModalEvent::Escape:
    case ModalEvent::Enter:
    case ModalEvent::Close:
        // All three keep what was typed; none of them discards the name.
        return true;
    default:
        EditField(name, e, clipboard);
        return false;
    }
}

} // namespace

ScoreLabel ScoreLabelAt(ScoreColumn column, int place) {
    // Place 3 starts at 48 + 32 * 3 = 144. Labels are 25 high in steps of 32, which leaves 7
    // between rows.
    const int top = FirstRow + RowStep * place;
    switch (column) {
    case ScoreColumn::Rank:
        return {8, 42, top, LabelHeight};
    case ScoreColumn::Name:
        return {48, 258, top, LabelHeight};
    case ScoreColumn::Score:
        return {264, 338, top, LabelHeight};
    }
    return {};
}

TScoreForm::TScoreForm(HighscoreList list, int new_place) : list_(std::move(list)), new_place_(new_place) {
    const HighscoreSettings &s = HighscoreOptions();
    // The size is brought into the range from 1 to MaxFontPoints before the font is opened.
    // Compose copes with a font that is missing.
    font_ = FontFace::Open(s.font_name, std::clamp(s.font_size, 1, int(MaxFontPoints)), s.bold, s.italic);
}

TScoreForm::~TScoreForm() = default;

CBitmap32 TScoreForm::Compose(const TextField &new_name) const {
    const HighscoreSettings &s = HighscoreOptions();
    CBitmap32 frame(ScoreFormWidth, ScoreFormHeight);
    // Painted first, so the plain colour remains when the background does not exist.
    Fill(frame, 0, 0, frame.width, frame.height, FromGame(s.back_color));
    if (const CBackground *b = Game().backgrounds.Get(s.background))
        Stretch(frame, b->image, 0, 0, frame.width, frame.height, false);
    const FontFace *font = font_.get();
    // Without a font the table is only its backdrop; the code below needs the font's measures.
    if (!font) return frame;
    const auto draw = [&](ScoreColumn column, int place, const std::string &text, bool right, Rgb color) {
        const ScoreLabel l = ScoreLabelAt(column, place);
        // Right-aligned text ends at the label's right edge: 20 wide in the rank label, it starts
        // at 42 - 20 = 22.
        const int x = right ? l.right - TextWidth(font, text) : l.left;
        // Centres the line in the label: with a line height of 15, place 0 is drawn at 48 + (25 -
        // 15) / 2 = 53.
        const int y = l.top + (l.height - font->LineHeight()) / 2;
        DrawLine(frame, font, text, x, y, color, l.left, l.right);
    };
    for (int i = 0; i < HighscorePlaces; ++i) {
        const Rgb color = FromGame(i == new_place_ ? s.new_color : s.other_color);
        draw(ScoreColumn::Rank, i, RankText(i), true, color);
        draw(ScoreColumn::Name, i, NameText(list_, i, new_place_, &new_name), false, color);
        draw(ScoreColumn::Score, i, std::to_string(list_[size_t(i)].score), true, color);
    }
    DrawLine(frame, font, s.escape, EscapeLeft, EscapeTop, FromGame(s.other_color));
    return frame;
}

void TScoreForm::WriteToStderr() const {
    const HighscoreSettings &s = HighscoreOptions();
    std::string shown = s.caption + "\n";
    for (int i = 0; i < HighscorePlaces; ++i)
        shown += RankText(i) + " " + NameText(list_, i, new_place_, nullptr) + " " +
                 std::to_string(list_[size_t(i)].score) + "\n";
    shown += s.escape;
    std::fprintf(stderr, "%s\n", Cp1252ToUtf8(shown).c_str());
    std::fflush(stderr);
}

std::string TScoreForm::Replay() {
    TextField name;
    ReplayedKeys keys;
    ModalEvent e;
    // Ends at the first closing key or when the replay has no more keys, and then keeps the name
    // typed so far. The clipboard passed is an empty one, not the system's.
    while (keys.Next(e))
        if (TypeKey(name, e, {})) break;
    return new_place_ >= 0 ? name.Text() : std::string();
}

std::string TScoreForm::Run() {
    const HighscoreSettings &s = HighscoreOptions();
    // Stays empty when nobody can answer, without video, or when the window cannot be created; all
    // of these take the same way out below.
    std::unique_ptr<FormWindow> window;
    if (!IsNonInteractive() && !Replaying() && StartVideo()) {
        FormPlacement place;
        place.bordered = s.border;
        place.caption_utf8 = Cp1252ToUtf8(s.caption);
        window = FormWindow::Create(ScoreFormWidth, ScoreFormHeight, -1, 255, place);
    }
    if (!window) {
        // No player to answer: show what the table holds; a replay types from its file.
        WriteToStderr();
        return Replaying() ? Replay() : std::string();
    }
    TextField name;
    const FieldClipboard clipboard = FieldClipboard::System();
    bool dirty = true;
    // Switched off again after the loop, which is left only by its break.
    ModalTextInput(true);
    for (;;) {
        if (dirty) window->Present(Compose(name));
        ModalEvent e;
        if (!WaitModalEvent(e, 50)) {
            // Nothing arrived, so the picture already presented is still right and is not composed
            // again.
            dirty = false;
            continue;
        }
        if (TypeKey(name, e, clipboard)) break;
        // Only the new place takes typed text.
        if (new_place_ < 0) name = TextField();
        // Without a new place no key changes the picture, so it is presented only once.
        dirty = e.kind != ModalEvent::None && new_place_ >= 0;
    }
    ModalTextInput(false);
    window->Hide();
    return name.Text();
}

// The form works on its own copy of the list, so the caller has to enter the returned name.
// AfterDialog follows in each case, even when no window was shown.
std::string ShowHighscoreTable(const HighscoreList &list, int new_place) {
    TScoreForm form(list, new_place);
    std::string name = form.Run();
    AfterDialog();
    return name;
}

} // namespace qx
