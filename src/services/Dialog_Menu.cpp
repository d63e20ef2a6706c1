// Pop-up menus: parsing, accelerators, layout, composition and the modal loop.
#include "services/Dialog_Menu.h"

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"
#include "services/Dialog_Paint.h"
#include "services/Dialog_Replay.h"
#include "world/Input_Record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qx {

namespace {
constexpr size_t MaxShownText = 255; // characters of an item drawn; the rest of a longer one is cut
constexpr int PadX = theme::MenuPadX;
constexpr int PadY = theme::MenuPadY;
constexpr int SeparatorHeight = 9;
constexpr int MinWidth = 120;
constexpr int MaxSide = 8192; // the largest side of the menu, whatever the screen says

using namespace dialog;

bool IsAcceleratorChar(unsigned char c) {
    return std::isalnum(c) != 0;
}

char Upper(char c) {
    // The cast matters: std::toupper is undefined for negative values other than EOF, which bytes
    // above 127 become where char is signed.
    return char(std::toupper(static_cast<unsigned char>(c)));
}

// One item's text as shown, its explicit accelerator and that accelerator's position in the shown text.
void ShownItem(const std::string &raw, MenuEntry &e) {
    // "&Save && E&xit" becomes "Save & Exit" with accelerator S at position 0; the later mark
    // before x is dropped because the first one wins.
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '&' && i + 1 < raw.size()) {
            c = raw[++i];
            if (c != '&' && e.accelerator == 0) {
                e.accelerator = Upper(c);
                e.underline = int(e.text.size());
            }
        } else if (c == '&') {
            // A lone "&" at the very end marks nothing and is not shown.
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        // Scanning goes on past the length limit, so a mark in the cut part still sets the
        // accelerator.
        if (e.text.size() < MaxShownText) e.text += (u < 32 || u == 127) ? ' ' : c;
    }
    // The accelerator's character was cut off: the key still works but there is nothing to
    // underline.
    if (e.underline >= int(e.text.size())) e.underline = -1;
}

// The menu key of a window event; false when the event is not one for the menu. Of typed text, the
// first character that is some item's accelerator counts.
bool MenuKeyOf(const ModalEvent &e, const std::vector<MenuEntry> &entries, MenuKey &key) {
    switch (e.kind) {
    case ModalEvent::Up:
        key = {MenuKey::Up};
        return true;
    case ModalEvent::Down:
        key = {MenuKey::Down};
        return true;
    case ModalEvent::Tab:
        key = {e.shift ? MenuKey::Up : MenuKey::Down};
        return true;
    case ModalEvent::Home:
        key = {MenuKey::Home};
        return true;
    case ModalEvent::End:
        key = {MenuKey::End};
        return true;
    case ModalEvent::Enter:
    case ModalEvent::Space:
        key = {MenuKey::Enter};
        return true;
    case ModalEvent::Escape:
    case ModalEvent::Close:
        key = {MenuKey::Escape};
        return true;
    case ModalEvent::Alt:
        key = {MenuKey::Alt};
        return true;
    case ModalEvent::Text:
        // If no character matches, ch stays 0, which MenuAcceleratorEntry never finds, so the menu
        // simply stays open.
        key = {MenuKey::Char, 0};
        for (char ch : e.text)
            if (MenuAcceleratorEntry(entries, ch) >= 0) {
                key.ch = ch;
                break;
            }
        return true;
    default:
        return false;
    }
}
} // namespace

std::vector<MenuEntry> ParseMenuItems(const std::string &items) {
    std::vector<MenuEntry> entries;
    int choice = 0;
    size_t start = 0;
    // A trailing "|" ends the last item and adds no empty one; an empty text has no items.
    while (start < items.size()) {
        size_t end = items.find('|', start);
        if (end == std::string::npos) end = items.size();
        const std::string raw = items.substr(start, end - start);
        MenuEntry e;
        // Only an item that is exactly "-" separates. "Load|-|Quit" numbers Load 0 and Quit 1,
        // while an empty item between two bars is an ordinary one and takes a number.
        if (raw == "-") {
            e.separator = true;
        } else {
            ShownItem(raw, e);
            e.choice = choice++;
        }
        entries.push_back(std::move(e));
        start = end + 1;
    }
    // Items without an accelerator of their own take the first free letter or digit of their text.
    bool taken[256] = {};
    // Marked accelerators are all reserved before any is given out, so a later item's mark beats
    // an earlier item's first letter: in "Save|&Stop", Stop has S and Save gets A.
    for (const MenuEntry &e : entries)
        if (e.accelerator) taken[static_cast<unsigned char>(e.accelerator)] = true;
    for (MenuEntry &e : entries) {
        if (e.separator || e.accelerator) continue;
        // An item whose letters and digits are all taken ends the loop without an accelerator.
        for (size_t i = 0; i < e.text.size(); ++i) {
            const char c = Upper(e.text[i]);
            if (!IsAcceleratorChar(static_cast<unsigned char>(e.text[i])) ||
                taken[static_cast<unsigned char>(c)])
                continue;
            e.accelerator = c;
            e.underline = int(i);
            e.automatic = true;
            taken[static_cast<unsigned char>(c)] = true;
            break;
        }
    }
    return entries;
}

int MenuAcceleratorEntry(const std::vector<MenuEntry> &entries, char typed, int after) {
    const char want = Upper(typed);
    const int n = int(entries.size());
    // Entries without an accelerator hold 0, so a search for 0 would match them.
    if (want == 0 || n == 0) return -1;
    // Counting up to n tests the starting entry last: with 5 entries and after 3 the order is 4,
    // 0, 1, 2, 3. A sole holder of the key therefore finds itself again, which Key relies on.
    for (int k = 1; k <= n; ++k) {
        const int i = ((after < 0 ? -1 : after) + k) % n;
        if (!entries[size_t(i)].separator && entries[size_t(i)].accelerator == want) return i;
    }
    return -1;
}

// A separator or an index out of range clears the highlight, so the -1 of EntryAt can be passed
// straight in.
void MenuNavigator::Select(int entry) {
    if (entry < 0 || entry >= int(entries_.size()) || entries_[size_t(entry)].separator)
        selected_ = -1;
    else
        selected_ = entry;
}

// Walks from the given entry in one direction, going round at the ends and passing over
// separators. It gives up after n steps, returning -1 when there are only separators.
int MenuNavigator::Step(int from, int direction) const {
    const int n = int(entries_.size());
    int i = from;
    for (int tried = 0; tried < n; ++tried) {
        // Adding n keeps the remainder from going negative: from 0 upwards with 5 entries gives 4.
        i = (i + direction + n) % n;
        if (!entries_[size_t(i)].separator) return i;
    }
    return -1;
}

MenuNavigator::Outcome MenuNavigator::Key(const MenuKey &key, int &choice) {
    const int n = int(entries_.size());
    switch (key.kind) {
    case MenuKey::Escape:
        return Cancelled;
    case MenuKey::Enter:
        if (selected_ < 0) return Cancelled; // nothing highlighted: nothing chosen
        choice = entries_[size_t(selected_)].choice;
        return Chosen;
    case MenuKey::Up:
        // With nothing highlighted, starting from entry 0 makes Up wrap to the last selectable
        // entry; Down starts from the last one to reach the first.
        if (n > 0) selected_ = Step(selected_ < 0 ? 0 : selected_, -1);
        return Open;
    case MenuKey::Down:
        if (n > 0) selected_ = Step(selected_ < 0 ? n - 1 : selected_, 1);
        return Open;
    case MenuKey::Home:
        // Starting at the last entry and stepping forward wraps to the top, and skips a separator
        // that stands first.
        if (n > 0) selected_ = Step(n - 1, 1);
        return Open;
    case MenuKey::End:
        if (n > 0) selected_ = Step(0, -1);
        return Open;
    case MenuKey::Alt:
        cues_ = true;
        return Open;
    case MenuKey::Char: {
        // The search starts after the highlight. If entries 1 and 4 share S, repeated presses go
        // 1, 4, 1 and choose nothing; when the second search below comes back to the same entry,
        // it is the only holder and is chosen.
        const int e = MenuAcceleratorEntry(entries_, key.ch, selected_);
        if (e < 0) return Open;
        selected_ = e;
        // Items sharing the accelerator take turns in the highlight; Enter chooses.
        if (MenuAcceleratorEntry(entries_, key.ch, e) != e) return Open;
        choice = entries_[size_t(e)].choice;
        return Chosen;
    }
    }
    return Open;
}

int MenuLayout::EntryAt(int x, int y, int scroll) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return -1;
    // From window to content coordinates, in which tops is kept.
    const int at = y + scroll;
    // Entries lie in order: the last one starting at or above the point holds it.
    const auto it = std::upper_bound(tops.begin(), tops.end(), at);
    // The point is on the top border, above the first entry, or the menu has no entries.
    if (it == tops.begin()) return -1;
    const size_t i = size_t(it - tops.begin()) - 1;
    return at < tops[i] + heights[i] ? int(i) : -1;
}

// Stacks the entries from top to bottom, which gives tops the ascending order EntryAt's binary
// search needs. The window takes the size of the content, within the limits given.
MenuLayout LayoutMenu(const std::vector<MenuEntry> &entries, const FontFace *font, int max_width,
                      int max_height) {
    MenuLayout l;
    const int row = (font ? font->LineHeight() : 12) + 2 * PadY;
    int widest = 0, y = 1; // inside the one-pixel border
    for (const MenuEntry &e : entries) {
        const int h = e.separator ? SeparatorHeight : row;
        l.tops.push_back(y);
        l.heights.push_back(h);
        y += h;
        // Once the widest text reaches the limit, measuring more cannot change the clamped width.
        if (!e.separator && widest < max_width) widest = std::max(widest, TextWidth(font, e.text));
    }
    // The last pixel is the bottom border: two rows of 20 and a separator of 9 give 1 + 49 + 1 =
    // 51.
    l.content_height = y + 1;
    // The inner clamp keeps the upper bound at MinWidth or more, as std::clamp requires, so a
    // narrower screen still gets a menu 120 wide.
    l.width = std::clamp(widest + 2 * PadX, MinWidth, std::clamp(max_width, MinWidth, MaxSide));
    // At least one row and both border lines fit, whatever the screen height; content beyond the
    // height is reached by scrolling.
    l.height = std::min(l.content_height, std::clamp(max_height, row + 2, MaxSide));
    return l;
}

void FitOnScreen(int &x, int &y, int width, int height, int screen_width, int screen_height) {
    // Limiting to 0 comes last, so a window larger than the screen keeps its top left corner
    // visible. At x 1800, a width of 200 on 1920 moves to 1720.
    x = std::max(0, std::min(x, screen_width - width));
    y = std::max(0, std::min(y, screen_height - height));
}

TMenuForm::TMenuForm(const std::string &items) : entries_(ParseMenuItems(items)) {
    font_ = FontFace::Open(theme::FontName, theme::FontPoints, false, false);
    int sw = 0, sh = 0;
    ScreenSize(sw, sh);
    // The layout needs both the parsed entries and the font, so it comes last; Compose and Run
    // then use it unchanged.
    layout_ = LayoutMenu(entries_, font_.get(), sw, sh);
}

TMenuForm::~TMenuForm() = default;

CBitmap32 TMenuForm::Compose(int selected, int scroll, bool cues) const {
    const MenuLayout &l = layout_;
    const Rgb border = FromTheme(theme::WindowBorder);
    CBitmap32 frame(std::max(l.width, 1), std::max(l.height, 1));
    Fill(frame, 0, 0, l.width, l.height, border);
    // Filling one pixel further in leaves the border colour as a frame.
    Fill(frame, 1, 1, l.width - 2, l.height - 2, FromTheme(theme::Window));
    const FontFace *font = font_.get();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int top = l.tops[i] - scroll, h = l.heights[i];
        // Rows scrolled off the top are skipped, and the first one below the window ends the loop,
        // since the rows are in order.
        if (top + h <= 0) continue;
        if (top >= l.height) break;
        const MenuEntry &e = entries_[i];
        if (e.separator) {
            Fill(frame, 4, top + h / 2, l.width - 8, 1, FromTheme(theme::Separator));
            continue;
        }
        const bool lit = int(i) == selected;
        if (lit) Fill(frame, 2, top, l.width - 4, h, FromTheme(theme::Accent));
        // Without a font the highlight and separators are still drawn, only the texts are left
        // out.
        if (!font) continue;
        const Rgb color = FromTheme(lit ? theme::AccentText : theme::Text);
        DrawLine(frame, font, e.text, PadX, top + PadY, color, 1, l.width - 1);
        if (e.underline >= 0 && (cues || !e.automatic)) {
            // The underline starts after the width of the text before the character and is as wide
            // as that character alone.
            const int ux = PadX + TextWidth(font, e.text.substr(0, size_t(e.underline)));
            const int uw = TextWidth(font, e.text.substr(size_t(e.underline), 1));
            Fill(frame, ux, top + PadY + font->Ascent() + 1, uw, 1, color);
        }
    }
    // The border again over rows that scrolled onto it.
    Fill(frame, 0, 0, l.width, 1, border);
    Fill(frame, 0, l.height - 1, l.width, 1, border);
    return frame;
}

int TMenuForm::Replay(int default_choice) {
    MenuNavigator nav(entries_);
    ReplayedKeys keys;
    ModalEvent e;
    while (keys.Next(e)) {
        MenuKey key{MenuKey::Escape};
        // Events that are no menu keys, mouse events among them, are passed over.
        if (!MenuKeyOf(e, entries_, key)) continue;
        int choice = default_choice;
        const MenuNavigator::Outcome o = nav.Key(key, choice);
        if (o == MenuNavigator::Chosen) return choice;
        if (o == MenuNavigator::Cancelled) return default_choice;
    }
    return default_choice; // the file ended: the menu is cancelled
}

int TMenuForm::Run(int x, int y, int default_choice) {
    std::unique_ptr<FormWindow> window;
    if (!IsNonInteractive() && !Replaying() && StartVideo()) {
        int sw = 0, sh = 0;
        ScreenSize(sw, sh);
        FitOnScreen(x, y, layout_.width, layout_.height, sw, sh);
        FormPlacement place;
        place.positioned = true;
        place.x = x;
        place.y = y;
        place.on_top = true;
        window = FormWindow::Create(layout_.width, layout_.height, -1, 255, place);
    }
    // Also reached when the video does not start or no window could be made, so the caller gets an
    // answer in those cases too.
    if (!window) {
        std::string shown = "[menu]\n";
        for (const MenuEntry &e : entries_)
            shown += (e.separator ? std::string("-") : e.text) + "\n";
        std::fprintf(stderr, "%s", Cp1252ToUtf8(shown).c_str());
        std::fflush(stderr);
        return Replaying() ? Replay(default_choice) : default_choice;
    }

    MenuNavigator nav(entries_);
    int scroll = 0, pressed = -1;
    int result = default_choice;
    bool dirty = true, open = true;
    ModalTextInput(true);
    while (open) {
        if (dirty) {
            // Keep the highlighted entry in view.
            const int sel = nav.Selected();
            if (sel >= 0) {
                const int top = layout_.tops[size_t(sel)], bottom = top + layout_.heights[size_t(sel)];
                // The extra pixel on either side keeps the row clear of the border lines. In a
                // window 100 high, an entry from 181 to 201 sets scroll to 102 and shows at rows
                // 79 to 98, just above the border at 99.
                if (top - 1 < scroll) scroll = top - 1;
                if (bottom + 1 > scroll + layout_.height) scroll = bottom + 1 - layout_.height;
            }
            scroll = std::clamp(scroll, 0, std::max(0, layout_.content_height - layout_.height));
            window->Present(Compose(sel, scroll, nav.Cues()));
        }
        dirty = false;
        ModalEvent e;
        if (!WaitModalEvent(e, 50)) continue;
        if (e.kind == ModalEvent::MouseMove || e.kind == ModalEvent::MouseDown ||
            e.kind == ModalEvent::MouseUp) {
            const int at = layout_.EntryAt(e.x, e.y, scroll);
            // The highlight follows the mouse and is cleared over separators and outside the
            // entries.
            if (at != nav.Selected()) nav.Select(at), dirty = true;
            if (e.kind == ModalEvent::MouseDown) pressed = nav.Selected();
            // A release chooses only on the entry where the button went down, so the release of a
            // click that began before the menu opened does nothing.
            if (e.kind == ModalEvent::MouseUp && pressed >= 0 && pressed == nav.Selected()) {
                result = entries_[size_t(pressed)].choice;
                open = false;
            }
            continue;
        }
        MenuKey key{MenuKey::Escape};
        const bool is_key = MenuKeyOf(e, entries_, key);
        if (!is_key) continue;
        int choice = default_choice;
        const MenuNavigator::Outcome o = nav.Key(key, choice);
        if (o == MenuNavigator::Chosen) result = choice, open = false;
        if (o == MenuNavigator::Cancelled) result = default_choice, open = false;
        // Redrawn after every menu key, since Alt changes the underlines without moving the
        // highlight.
        dirty = true;
    }
    ModalTextInput(false);
    window->Hide();
    return result;
}

int ShowMenu(const std::string &items, int default_choice, bool at_mouse, int x, int y) {
    TMenuForm form(items);
    // The mouse position replaces the x and y passed in.
    if (at_mouse) MouseScreenPosition(x, y);
    const int choice = form.Run(x, y, default_choice);
    // Runs after Run has returned, when its window is already gone.
    AfterDialog();
    return choice;
}

} // namespace qx
