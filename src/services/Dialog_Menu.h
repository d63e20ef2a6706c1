// Pop-up menus: the items of a "|"-separated text with keyboard accelerators, shown at a screen
// position until the player picks one or cancels.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Font.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

struct MenuEntry {
    std::string text;       // as shown: "&" marks removed, control characters as spaces
    bool separator = false; // an item "-"
    int choice = -1;        // the number the menu returns for it, from 0, separators not counted
    char accelerator = 0;   // upper case; 0 when it has none
    int underline = -1;     // the accelerator's position in text, -1 when not shown there
    bool automatic = false; // the accelerator was given by the menu, not marked with "&"
};

// The entries of the items text. "&x" in an item makes x its accelerator ("&&" is a literal "&");
// every other item gets the first letter or digit of its text that no item has yet.
std::vector<MenuEntry> ParseMenuItems(const std::string &items);
// The first entry after entry "after" (-1: from the top, going round) whose accelerator is the typed
// character (either case), -1 when none has it.
int MenuAcceleratorEntry(const std::vector<MenuEntry> &entries, char typed, int after = -1);

// A key an open menu receives.
struct MenuKey {
    enum Kind { Up, Down, Home, End, Enter, Escape, Char, Alt } kind;
    char ch = 0; // Char: the typed character
};

// The highlighted entry of an open menu and what keys do to it.
class MenuNavigator {
public:
    explicit MenuNavigator(const std::vector<MenuEntry> &entries) : entries_(entries) {}
    enum Outcome { Open, Chosen, Cancelled };
    // Moves the highlight or closes the menu; choice is set when an item was chosen. A typed
    // accelerator chooses its item, or moves the highlight when several items share it.
    Outcome Key(const MenuKey &key, int &choice);
    int Selected() const { return selected_; }
    // Whether every accelerator is underlined: the ones marked with "&" always are, the ones the menu
    // gave once the player pressed Alt.
    bool Cues() const { return cues_; }
    void Select(int entry); // -1: none; separators cannot be selected

private:
    int Step(int from, int direction) const;
    const std::vector<MenuEntry> &entries_;
    int selected_ = -1;
    bool cues_ = false;
};

// The menu's size and the place of each entry in it.
struct MenuLayout {
    int width = 0, height = 0; // the window (at most the screen's size)
    int content_height = 0;    // all entries; more than height when the menu scrolls
    std::vector<int> tops;     // each entry's top within the content
    std::vector<int> heights;  // each entry's height
    // The entry at a point of the window when the content is scrolled by scroll pixels; -1 none.
    int EntryAt(int x, int y, int scroll) const;
};
MenuLayout LayoutMenu(const std::vector<MenuEntry> &entries, const FontFace *font, int max_width,
                      int max_height);
// A window of that size at (x, y) moved to lie on a screen of that size.
void FitOnScreen(int &x, int &y, int width, int height, int screen_width, int screen_height);

class TMenuForm {
public:
    explicit TMenuForm(const std::string &items);
    ~TMenuForm();
    const std::vector<MenuEntry> &Entries() const { return entries_; }
    const MenuLayout &Layout() const { return layout_; }
    // The menu with that entry highlighted (-1 none), its content scrolled by scroll pixels; cues
    // underlines the accelerators the menu gave as well.
    CBitmap32 Compose(int selected, int scroll, bool cues = false) const;
    // Shows the menu with its top left at (x, y) on the screen until an item is chosen; the chosen
    // item's number, or default_choice when the menu is cancelled. Non-interactive runs write the items
    // to standard error and return default_choice; a replay answers from the recorded keys.
    int Run(int x, int y, int default_choice);

private:
    int Replay(int default_choice);
    std::vector<MenuEntry> entries_;
    std::unique_ptr<FontFace> font_;
    MenuLayout layout_;
};

// Shows a pop-up menu at (x, y), or at the mouse when at_mouse, and clears the keyboard and mouse
// state afterwards.
int ShowMenu(const std::string &items, int default_choice, bool at_mouse, int x, int y);

} // namespace qx
