// Pop-up menus: parsing, accelerators, layout, composition and the modal loop.
#include "services/Dialog_Menu.h"

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "services/Dialog_Message.h"
#include "world/Input_Record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qx {

namespace {
constexpr size_t MaxShownText = 255; // characters of an item drawn; the rest of a longer one is cut
constexpr int PadX = 20;             // left and right of the item texts
constexpr int PadY = 3;              // above and below each item text
constexpr int SeparatorHeight = 7;
constexpr int MinWidth = 80;
constexpr int MaxSide = 8192; // the largest side of the menu, whatever the screen says
constexpr int Background = 0xF2F2F2, Border = 0x808080, Text = 0x000000;
constexpr int Highlight = 0xC46A2F, HighlightText = 0xFFFFFF, SeparatorLine = 0xB4B4B4; // BGR

bool IsAcceleratorChar(unsigned char c) {
    return std::isalnum(c) != 0;
}

char Upper(char c) {
    return char(std::toupper(static_cast<unsigned char>(c)));
}

// One item's text as shown, its explicit accelerator and that accelerator's position in the shown text.
void ShownItem(const std::string &raw, MenuEntry &e) {
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '&' && i + 1 < raw.size()) {
            c = raw[++i];
            if (c != '&' && e.accelerator == 0) {
                e.accelerator = Upper(c);
                e.underline = int(e.text.size());
            }
        } else if (c == '&') {
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (e.text.size() < MaxShownText) e.text += (u < 32 || u == 127) ? ' ' : c;
    }
    if (e.underline >= int(e.text.size())) e.underline = -1;
}

void Fill(CBitmap32 &dst, int x0, int y0, int w, int h, int bgr) {
    const uint8_t b = uint8_t(bgr >> 16), g = uint8_t(bgr >> 8), r = uint8_t(bgr);
    for (int y = std::max(0, y0); y < std::min(dst.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(dst.width, x0 + w); ++x) {
            uint8_t *p = &dst.pixels[(size_t(y) * size_t(dst.width) + size_t(x)) * 4];
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
}

// Virtual-key codes of the keys a menu reacts to in recorded input.
enum VirtualKey : int32_t { VkEnter = 13, VkEscape = 27, VkEnd = 35, VkHome = 36, VkUp = 38, VkDown = 40 };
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
    for (const MenuEntry &e : entries)
        if (e.accelerator) taken[static_cast<unsigned char>(e.accelerator)] = true;
    for (MenuEntry &e : entries) {
        if (e.separator || e.accelerator) continue;
        for (size_t i = 0; i < e.text.size(); ++i) {
            const char c = Upper(e.text[i]);
            if (!IsAcceleratorChar(static_cast<unsigned char>(e.text[i])) ||
                taken[static_cast<unsigned char>(c)])
                continue;
            e.accelerator = c;
            e.underline = int(i);
            taken[static_cast<unsigned char>(c)] = true;
            break;
        }
    }
    return entries;
}

int MenuAcceleratorEntry(const std::vector<MenuEntry> &entries, char typed) {
    const char want = Upper(typed);
    if (want == 0) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].separator && entries[i].accelerator == want) return int(i);
    return -1;
}

void MenuNavigator::Select(int entry) {
    if (entry < 0 || entry >= int(entries_.size()) || entries_[size_t(entry)].separator)
        selected_ = -1;
    else
        selected_ = entry;
}

int MenuNavigator::Step(int from, int direction) const {
    const int n = int(entries_.size());
    int i = from;
    for (int tried = 0; tried < n; ++tried) {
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
        if (n > 0) selected_ = Step(selected_ < 0 ? 0 : selected_, -1);
        return Open;
    case MenuKey::Down:
        if (n > 0) selected_ = Step(selected_ < 0 ? n - 1 : selected_, 1);
        return Open;
    case MenuKey::Home:
        if (n > 0) selected_ = Step(n - 1, 1);
        return Open;
    case MenuKey::End:
        if (n > 0) selected_ = Step(0, -1);
        return Open;
    case MenuKey::Char: {
        const int e = MenuAcceleratorEntry(entries_, key.ch);
        if (e < 0) return Open;
        selected_ = e;
        choice = entries_[size_t(e)].choice;
        return Chosen;
    }
    }
    return Open;
}

int MenuLayout::EntryAt(int x, int y, int scroll) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return -1;
    const int at = y + scroll;
    // Entries lie in order: the last one starting at or above the point holds it.
    const auto it = std::upper_bound(tops.begin(), tops.end(), at);
    if (it == tops.begin()) return -1;
    const size_t i = size_t(it - tops.begin()) - 1;
    return at < tops[i] + heights[i] ? int(i) : -1;
}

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
        if (!e.separator && widest < max_width) widest = std::max(widest, FormTextWidth(font, e.text));
    }
    l.content_height = y + 1;
    l.width = std::clamp(widest + 2 * PadX, MinWidth, std::clamp(max_width, MinWidth, MaxSide));
    l.height = std::min(l.content_height, std::clamp(max_height, row + 2, MaxSide));
    return l;
}

void FitOnScreen(int &x, int &y, int width, int height, int screen_width, int screen_height) {
    x = std::max(0, std::min(x, screen_width - width));
    y = std::max(0, std::min(y, screen_height - height));
}

TMenuForm::TMenuForm(const std::string &items) : entries_(ParseMenuItems(items)) {
    font_ = FontFace::Open("Liberation Sans", 9, false, false);
    int sw = 0, sh = 0;
    ScreenSize(sw, sh);
    layout_ = LayoutMenu(entries_, font_.get(), sw, sh);
}

TMenuForm::~TMenuForm() = default;

CBitmap32 TMenuForm::Compose(int selected, int scroll) const {
    const MenuLayout &l = layout_;
    CBitmap32 frame(std::max(l.width, 1), std::max(l.height, 1));
    Fill(frame, 0, 0, l.width, l.height, Border);
    Fill(frame, 1, 1, l.width - 2, l.height - 2, Background);
    const FontFace *font = font_.get();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int top = l.tops[i] - scroll, h = l.heights[i];
        if (top + h <= 0) continue;
        if (top >= l.height) break;
        const MenuEntry &e = entries_[i];
        if (e.separator) {
            Fill(frame, 4, top + h / 2, l.width - 8, 1, SeparatorLine);
            continue;
        }
        const bool lit = int(i) == selected;
        if (lit) Fill(frame, 2, top, l.width - 4, h, Highlight);
        if (!font) continue;
        const int color = lit ? HighlightText : Text;
        DrawFormText(frame, font, e.text, PadX, top + PadY, color, 1, l.width - 1);
        if (e.underline >= 0) {
            const int ux = PadX + FormTextWidth(font, e.text.substr(0, size_t(e.underline)));
            const int uw = FormTextWidth(font, e.text.substr(size_t(e.underline), 1));
            Fill(frame, ux, top + PadY + font->Ascent() + 1, uw, 1, color);
        }
    }
    // The border again over rows that scrolled onto it.
    Fill(frame, 0, 0, l.width, 1, Border);
    Fill(frame, 0, l.height - 1, l.width, 1, Border);
    return frame;
}

int TMenuForm::Replay(int default_choice) {
    MenuNavigator nav(entries_);
    RInputEvent e;
    while (NextReplayedEventNow(e)) {
        MenuKey key{MenuKey::Escape};
        if (e.kind == InputEventKind::KeyDown) {
            switch (e.a) {
            case VkUp:
                key.kind = MenuKey::Up;
                break;
            case VkDown:
                key.kind = MenuKey::Down;
                break;
            case VkHome:
                key.kind = MenuKey::Home;
                break;
            case VkEnd:
                key.kind = MenuKey::End;
                break;
            case VkEnter:
                key.kind = MenuKey::Enter;
                break;
            case VkEscape:
                key.kind = MenuKey::Escape;
                break;
            default:
                continue;
            }
        } else if (e.kind == InputEventKind::Char) {
            key = {MenuKey::Char, char(e.a)};
        } else {
            continue;
        }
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
                if (top - 1 < scroll) scroll = top - 1;
                if (bottom + 1 > scroll + layout_.height) scroll = bottom + 1 - layout_.height;
            }
            scroll = std::clamp(scroll, 0, std::max(0, layout_.content_height - layout_.height));
            window->Present(Compose(sel, scroll));
        }
        dirty = false;
        ModalEvent e;
        if (!WaitModalEvent(e, 50)) continue;
        MenuKey key{MenuKey::Escape};
        bool is_key = true;
        switch (e.kind) {
        case ModalEvent::Up:
            key.kind = MenuKey::Up;
            break;
        case ModalEvent::Down:
            key.kind = MenuKey::Down;
            break;
        case ModalEvent::Home:
            key.kind = MenuKey::Home;
            break;
        case ModalEvent::End:
            key.kind = MenuKey::End;
            break;
        case ModalEvent::Enter:
        case ModalEvent::Space:
            key.kind = MenuKey::Enter;
            break;
        case ModalEvent::Escape:
        case ModalEvent::Close:
            key.kind = MenuKey::Escape;
            break;
        case ModalEvent::Text:
            // The first typed character that is some item's accelerator chooses it.
            key = {MenuKey::Char, 0};
            for (char ch : e.text)
                if (MenuAcceleratorEntry(entries_, ch) >= 0) {
                    key.ch = ch;
                    break;
                }
            break;
        case ModalEvent::MouseMove:
        case ModalEvent::MouseDown:
        case ModalEvent::MouseUp: {
            is_key = false;
            const int at = layout_.EntryAt(e.x, e.y, scroll);
            if (at != nav.Selected()) nav.Select(at), dirty = true;
            if (e.kind == ModalEvent::MouseDown) pressed = nav.Selected();
            if (e.kind == ModalEvent::MouseUp && pressed >= 0 && pressed == nav.Selected()) {
                result = entries_[size_t(pressed)].choice;
                open = false;
            }
            break;
        }
        case ModalEvent::None:
        case ModalEvent::Backspace:
        case ModalEvent::KeyCode:
            is_key = false;
            break;
        }
        if (!is_key) continue;
        int choice = default_choice;
        const MenuNavigator::Outcome o = nav.Key(key, choice);
        if (o == MenuNavigator::Chosen) result = choice, open = false;
        if (o == MenuNavigator::Cancelled) result = default_choice, open = false;
        dirty = true;
    }
    ModalTextInput(false);
    window->Hide();
    return result;
}

int ShowMenu(const std::string &items, int default_choice, bool at_mouse, int x, int y) {
    TMenuForm form(items);
    if (at_mouse) MouseScreenPosition(x, y);
    const int choice = form.Run(x, y, default_choice);
    AfterDialog();
    return choice;
}

} // namespace qx
