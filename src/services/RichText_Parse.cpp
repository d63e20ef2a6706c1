// The RTF reader: groups with their character and paragraph state, the font and colour tables,
// escapes in Windows-1252 and Unicode, and destinations that hold no text skipped. Every count the
// input controls (nesting, table entries, text) is limited, so damaged or hostile input ends in a
// truncated document instead of exhausting memory.
#include "services/RichText.h"

#include "code/Code_Limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace qx {

namespace {

// What the text of a group goes to.
enum class Destination { Text, FontTable, ColorTable, Skip };

// Character formatting as the input states it, with fonts and colours still as table numbers;
// CurrentRun looks them up when a run is started. The defaults are what \plain returns to, 24
// half-points being 12 points.
struct CharState {
    int font = -1; // -1: the default font (\deff)
    int half_points = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int color = 0, highlight = 0; // colour table indices; 0: automatic
    bool operator==(const CharState &) const = default;
};

// Paragraph formatting in the input's unit, limited when it is read and turned into pixels by
// EndParagraph.
struct ParaState {
    RichAlign align = RichAlign::Left;
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
};

// All that a group's end restores. Each "{" pushes a copy, so an inner group starts with the
// settings of the outer one and its own changes vanish at "}".
struct GroupState {
    Destination dest = Destination::Text;
    CharState chars;
    ParaState para;
    int uc = 1; // characters that stand in for each \u character
};

// Windows-1252 bytes 0x80 ... 0x9F as Unicode; the rest map to themselves.
constexpr std::array<uint16_t, 32> Cp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes outside 0x80 ... 0x9F have the same number in Unicode, for example 0xE9 is U+00E9.
uint32_t FromCp1252(uint8_t b) {
    return b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b;
}

// Writes one to four bytes by the size of the character: U+20AC takes the three-byte form E2 82
// AC.
void AppendUtf8(std::string &out, uint32_t c) {
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD; // a lone surrogate or no character
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Control words that start a destination whose text is not part of the document. The list texts
// (\pntext, \listtext) stay: they hold the bullets and numbers written out for readers like this one.
bool SkippedDestination(std::string_view w) {
    // Only the hidden half of a field (\fldinst) is listed; \fldrslt, its visible result, is not,
    // so that text stays in the document.
    static constexpr std::string_view Names[] = {"info",
                                                 "stylesheet",
                                                 "pict",
                                                 "header",
                                                 "headerl",
                                                 "headerr",
                                                 "headerf",
                                                 "footer",
                                                 "footerl",
                                                 "footerr",
                                                 "footerf",
                                                 "footnote",
                                                 "listtable",
                                                 "listoverridetable",
                                                 "rsidtbl",
                                                 "generator",
                                                 "fldinst",
                                                 "object",
                                                 "filetbl",
                                                 "revtbl",
                                                 "xmlnstbl",
                                                 "themedata",
                                                 "datastore",
                                                 "latentstyles",
                                                 "colorschememapping",
                                                 "pgdsctbl",
                                                 "author",
                                                 "title",
                                                 "subject",
                                                 "operator",
                                                 "keywords",
                                                 "comment",
                                                 "doccomm",
                                                 "company",
                                                 "bkmkstart",
                                                 "bkmkend",
                                                 "txe",
                                                 "xe",
                                                 "tc",
                                                 "nonshppict",
                                                 "userprops",
                                                 "private",
                                                 "mmathPr",
                                                 "pn",
                                                 "atnid",
                                                 "atnauthor",
                                                 "annotation"};
    return std::find(std::begin(Names), std::end(Names), w) != std::end(Names);
}

class RtfReader {
public:
    explicit RtfReader(std::string_view in) : in_(in) {}

    // Moves the finished document out at the end, so a reader is good for one call.
    RichDocument Read() {
        // A base state below the document's own group, so that State() has something to return
        // from the start. It is why the document's group sits at depth 2.
        stack_.push_back(GroupState{});
        bool closed_outer = false;
        while (pos_ < in_.size() && !stop_ && !closed_outer) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                skip_ = 0;
                if (stack_.size() >= MaxRichDepth) {
                    Stop();
                    break;
                }
                // Subgroups inherit the destination too: whatever is nested in a skipped group is
                // skipped without a check of its own.
                stack_.push_back(stack_.back());
                group_start_ = true;
                continue;
            }
            if (c == '}') {
                ++pos_;
                skip_ = 0;
                // Must come before the pop, because it looks at the destination of the group that
                // is closing.
                EndGroup();
                if (stack_.size() <= 2) { // the document's own group ended: the last paragraph too
                    // The group is still on the stack here, so the last paragraph gets the
                    // alignment and indents set inside it. The loop then ends and anything after
                    // the closing brace is ignored.
                    EndParagraph(false);
                    closed_outer = true;
                } else {
                    stack_.pop_back();
                }
                group_start_ = false;
                continue;
            }
            if (c == '\\') {
                ++pos_;
                ControlSequence();
                group_start_ = false;
                continue;
            }
            group_start_ = false;
            if (c == '\r' || c == '\n') {
                ++pos_;
                continue;
            }
            // Printable ASCII in the text is taken a stretch at a time. While replacements are
            // pending, or in another destination, each character has to pass through Char.
            if (skip_ == 0 && uint8_t(c) >= 0x20 && uint8_t(c) < 0x80 && State().dest == Destination::Text) {
                PlainStretch();
                continue;
            }
            ++pos_;
            Char(FromCp1252(uint8_t(c)));
        }
        // For input that ends, or is stopped, before its closing brace; after a normal end the
        // paragraph is already empty and this adds nothing.
        EndParagraph(false);
        return std::move(doc_);
    }

private:
    // The reference holds until the next push onto stack_, which may move the elements; nothing
    // called from Word pushes.
    GroupState &State() { return stack_.back(); }

    // Reads what follows a backslash: a single symbol, or a word with an optional signed number
    // and one optional space. "\fs28 Hi" gives Word "fs" with 28, and the text goes on at "Hi".
    void ControlSequence() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t start = pos_;
        // At most 32 letters make a word, so an overlong one is cut and its remaining letters are
        // read as text.
        while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32)
            ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool has_param = false;
        int32_t param = 0;
        bool negative = false;
        // The minus belongs to the word only when a digit follows; otherwise it stays in the input
        // as a text character.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        int64_t value = 0;
        size_t digits = 0;
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
            // Digits after the tenth are consumed but not added, so value cannot overflow: eleven
            // nines give 9999999999, which is then limited to INT32_MAX. The negated value also
            // fits an int32_t.
            if (digits < 10) value = value * 10 + (in_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (digits > 0) {
            has_param = true;
            value = std::min<int64_t>(value, INT32_MAX);
            param = int32_t(negative ? -value : value);
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_; // the delimiter belongs to the word
        Word(word, has_param, param);
    }

    void ControlSymbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Char(uint8_t(c));
            break;
        case '~':
            Char(0x00A0);
            break;
        case '_':
            Char(0x2011);
            break;
        case '-': // optional hyphen: not shown
            break;
        case '*':
            // Counts only as the first thing in a group and drops the whole group, whether or not
            // the word after it is one this reader knows.
            if (group_start_) State().dest = Destination::Skip;
            break;
        case '\'': {
            int v = 0, n = 0;
            // Takes up to two hexadecimal digits: \'e9 is 14 * 16 + 9 = 233. Without a digit
            // nothing is written.
            while (n < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
                v = v * 16 + HexValue(in_[pos_]);
                ++pos_;
                ++n;
            }
            if (n > 0) Char(FromCp1252(uint8_t(v)));
            break;
        }
        case '\r':
        // A backslash before a line break means the same as \par. For CR LF the LF left over is
        // skipped by Read as a raw line break.
        case '\n':
            Paragraph();
            break;
        case '\t':
            Char('\t');
            break;
        default:
            break;
        }
    }

    // Applies one control word to the innermost group. For a word without a number has is false
    // and p is 0, so each branch that needs another default tests has.
    void Word(std::string_view w, bool has, int32_t p) {
        GroupState &s = State();
        CharState &ch = s.chars;
        ParaState &pa = s.para;
        // A switch without a number turns on: \b and \b1 start bold, \b0 ends it.
        const bool on = !has || p != 0;
        // A word after \u stands in for the Unicode character, as a character does.
        if (skip_ > 0 && w != "u") {
            --skip_;
            // Even a swallowed \bin has to step over its raw bytes, or they would be read as
            // braces and control words.
            if (w == "bin") SkipBinary(has ? p : 0);
            return;
        }
        // Such a word names a destination only when it opens its group; later in a group it falls
        // through to the branches below.
        if (group_start_ && w != "rtf" && s.dest != Destination::Skip && SkippedDestination(w)) {
            s.dest = Destination::Skip;
            return;
        }
        if (w == "fonttbl") {
            s.dest = Destination::FontTable;
            font_number_ = -1;
            font_name_.clear();
        } else if (w == "colortbl") {
            s.dest = Destination::ColorTable;
            ResetColor();
        } else if (w == "bin") {
            SkipBinary(has ? p : 0);
        } else if (w == "u" && has) {
            if (skip_ > 0) skip_ = 0;
            Unicode(p < 0 ? uint32_t(p + 65536) : uint32_t(p));
            skip_ = std::max(0, s.uc);
        } else if (w == "uc") {
            s.uc = std::clamp(has ? p : 1, 0, 16);
        } else if (w == "deff") {
            default_font_ = p;
        } else if (w == "f") {
            // Inside the font table \f numbers the entry whose name follows; elsewhere it selects
            // a font for the text.
            if (s.dest == Destination::FontTable) {
                font_number_ = p;
                font_name_.clear();
            } else {
                ch.font = p;
            }
        } else if (w == "fs") {
            // The size is in half-points, hence the doubled limit; a missing, zero or negative
            // size falls back to 12 points.
            ch.half_points = has && p > 0 ? std::min<int32_t>(p, MaxFontPoints * 2) : 24;
        } else if (w == "b") {
            ch.bold = on;
        } else if (w == "i") {
            ch.italic = on;
        } else if (w == "ul") {
            ch.underline = on;
        } else if (w == "ulnone") {
            ch.underline = false;
        } else if (w == "strike") {
            ch.strike = on;
        } else if (w == "cf") {
            ch.color = std::max(0, p);
        } else if (w == "highlight" || w == "cb" || w == "chcbpat") {
            ch.highlight = std::max(0, p);
        } else if (w == "plain") {
            ch = CharState{};
        } else if (w == "pard") {
            pa = ParaState{};
        } else if (w == "ql") {
            pa.align = RichAlign::Left;
        } else if (w == "qc") {
            pa.align = RichAlign::Center;
        } else if (w == "qr") {
            pa.align = RichAlign::Right;
        } else if (w == "qj") {
            pa.align = RichAlign::Justify;
        } else if (w == "li") {
            pa.left = Twips(p);
        } else if (w == "ri") {
            pa.right = Twips(p);
        } else if (w == "fi") {
            // Unlike the other indents this one may be negative, which makes a hanging first line.
            pa.first = std::clamp(p, -MaxTwips, MaxTwips);
        } else if (w == "sb") {
            pa.before = Twips(p);
        } else if (w == "sa") {
            pa.after = Twips(p);
        } else if (w == "red" || w == "green" || w == "blue") {
            if (s.dest == Destination::ColorTable) {
                const uint32_t v = uint32_t(std::clamp(p, 0, 255));
                const int shift = w == "red" ? 16 : w == "green" ? 8 : 0;
                // Replaces one channel and leaves the other two, so red, green and blue may come
                // in any order.
                color_ = (color_ & ~(0xFFu << shift)) | (v << shift);
                color_set_ = true;
            }
        } else if (w == "par" || w == "sect" || w == "page" || w == "row") {
            Paragraph();
        } else if (w == "line") {
            // A line break inside the paragraph, kept as a character of the run; only Paragraph
            // starts a new one.
            Char('\n');
        } else if (w == "tab" || w == "cell") { // table cells read as tabbed columns
            Char('\t');
        } else if (w == "emdash") {
            Char(0x2014);
        } else if (w == "endash") {
            Char(0x2013);
        } else if (w == "bullet") {
            Char(0x2022);
        } else if (w == "lquote") {
            Char(0x2018);
        } else if (w == "rquote") {
            Char(0x2019);
        } else if (w == "ldblquote") {
            Char(0x201C);
        } else if (w == "rdblquote") {
            Char(0x201D);
        } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
            Char(' ');
        }
        // Any other word is a formatting this reader does not keep.
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // A pixel is 15 twips (1440 to the inch, at 96 pixels to the inch), so this limit is 16384
    // pixels.
    static constexpr int32_t MaxTwips = 15 * 16384; // the widest picture, in twips
    static int Twips(int32_t t) { return std::clamp(t, 0, MaxTwips); }

    void SkipBinary(int32_t n) {
        if (n <= 0) return;
        // Limited to what is left of the input, so a count that is too large ends at the end of
        // the input and not beyond it.
        pos_ += std::min(size_t(n), in_.size() - pos_);
    }

    // A character of the current destination; a \u replacement character is swallowed.
    void Char(uint32_t c) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        Unicode(c);
    }

    // Sends a character where the group's destination wants it: dropped, added to a font name,
    // taken as the end of a colour, or appended to the paragraph's text. It does not look at
    // skip_, which Char has dealt with.
    void Unicode(uint32_t c) {
        GroupState &s = State();
        switch (s.dest) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            if (c == ';') {
                EndFont();
            } else if (font_name_.size() < MaxRichFontName) {
                AppendUtf8(font_name_, c);
            }
            return;
        case Destination::ColorTable:
            // The numbers of a colour arrive through Word; here only the ";" that closes an entry
            // matters.
            if (c == ';') EndColor();
            return;
        case Destination::Text:
            break;
        }
        if (c >= 0xD800 && c < 0xDC00) { // first half of a pair: wait for the second
            high_surrogate_ = c;
            return;
        }
        if (c >= 0xDC00 && c < 0xE000 && high_surrogate_) {
            // Joins the two halves: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (c - 0xDC00);
        }
        high_surrogate_ = 0;
        // Other control characters have no place in the text; the tab comes from \tab or \cell,
        // the line break from \line.
        if (c < 0x20 && c != '\t' && c != '\n') return;
        if (text_bytes_ >= MaxRichTextBytes) {
            Stop();
            return;
        }
        std::vector<RichRun> &runs = paragraph_.runs;
        // A new run when the style changed since the last character (runs of equal style merge).
        if (runs.empty() || s.chars != run_chars_) {
            RichRun run = CurrentRun();
            run_chars_ = s.chars;
            if (runs.empty() || !SameStyle(runs.back(), run)) runs.push_back(std::move(run));
        }
        const size_t before = runs.back().text.size();
        AppendUtf8(runs.back().text, c);
        // Counts the UTF-8 bytes added, not characters, over all paragraphs together.
        text_bytes_ += runs.back().text.size() - before;
    }

    // A stretch of printable ASCII in the text, appended at once.
    void PlainStretch() {
        size_t end = pos_;
        while (end < in_.size() && uint8_t(in_[end]) >= 0x20 && uint8_t(in_[end]) < 0x80 &&
               in_[end] != '\\' && in_[end] != '{' && in_[end] != '}')
            ++end;
        size_t n = end - pos_;
        if (text_bytes_ + n > MaxRichTextBytes) n = MaxRichTextBytes - text_bytes_;
        if (n > 0) {
            // It also clears a waiting surrogate half. The rest of the stretch holds no control
            // word, so the style cannot change and the bytes can go straight into the same run.
            Unicode(uint8_t(in_[pos_])); // starts the run in the current style
            LastRunText().append(in_.substr(pos_ + 1, n - 1));
            text_bytes_ += n - 1;
        }
        pos_ += n;
        if (pos_ < end) Stop();
    }
    std::string &LastRunText() { return paragraph_.runs.back().text; }

    // Takes a copy so that its text can be made equal first; the defaulted comparison then covers
    // every style field, including ones added to RichRun later.
    static bool SameStyle(RichRun a, const RichRun &b) {
        a.text = b.text;
        return a == b;
    }

    void Stop() {
        stop_ = true;
        doc_.truncated = true;
    }

    // Turns the table numbers of the current state into a font name and colours. A number with no
    // entry leaves the default font or the automatic colour.
    RichRun CurrentRun() const {
        const CharState &c = stack_.back().chars;
        RichRun r;
        const int f = c.font >= 0 ? c.font : default_font_;
        if (auto it = fonts_.find(f); it != fonts_.end()) r.font = it->second;
        r.points = c.half_points / 2.0;
        r.bold = c.bold;
        r.italic = c.italic;
        r.underline = c.underline;
        r.strike = c.strike;
        // Index 0 is the automatic colour even if the table defines its first entry.
        if (c.color > 0 && size_t(c.color) < colors_.size() && colors_[size_t(c.color)] >= 0) {
            r.has_color = true;
            r.color = uint32_t(colors_[size_t(c.color)]);
        }
        if (c.highlight > 0 && size_t(c.highlight) < colors_.size() && colors_[size_t(c.highlight)] >= 0) {
            r.has_highlight = true;
            r.highlight = uint32_t(colors_[size_t(c.highlight)]);
        }
        return r;
    }

    void EndFont() {
        // Names may carry an alternative after them in the group; the name ends at ";".
        std::string name = font_name_;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        if (font_number_ >= 0 && !name.empty()) {
            // A full table still accepts a new name for a number it already holds, since that does
            // not make it grow.
            if (fonts_.size() < MaxRichFonts || fonts_.count(font_number_))
                fonts_[font_number_] = name;
            else
                doc_.truncated = true;
        }
        font_name_.clear();
    }

    void ResetColor() {
        color_ = 0;
        color_set_ = false;
    }
    void EndColor() {
        // An entry without any channel is the automatic colour, stored as -1:
        // "\colortbl;\red255\green0\blue0;" gives -1 and then 0xFF0000, which \cf1 selects. Every
        // entry must be stored, since \cf counts by position.
        if (colors_.size() < MaxRichColors)
            colors_.push_back(color_set_ ? int64_t(color_) : -1);
        else
            doc_.truncated = true;
        ResetColor();
    }

    // The end of a group: a font entry written without its ";" still counts.
    void EndGroup() {
        if (State().dest == Destination::FontTable && !font_name_.empty()) EndFont();
    }

    void Paragraph() {
        // Control words were already counted in Word, so this serves the backslash and line break
        // form, which arrives through ControlSymbol.
        if (skip_ > 0) {
            --skip_;
            return;
        }
        if (State().dest != Destination::Text) return;
        EndParagraph(true);
    }

    // Closes the current paragraph with the paragraph state now in force; an empty paragraph keeps
    // one empty run so that its line has the height of its font.
    void EndParagraph(bool explicit_end) {
        // The end of the document closes a paragraph only if it holds something, so "Hi\par}"
        // gives one paragraph and not an empty second one.
        if (!explicit_end && paragraph_.runs.empty()) return;
        if (doc_.paragraphs.size() >= MaxRichParagraphs) {
            Stop();
            return;
        }
        const ParaState &p = stack_.back().para;
        paragraph_.align = p.align;
        // Whole pixels, rounded toward zero: \li720 is 48 pixels and \fi-360 is -24.
        paragraph_.left_indent = p.left / 15;
        paragraph_.right_indent = p.right / 15;
        paragraph_.first_indent = p.first / 15;
        paragraph_.space_before = p.before / 15;
        paragraph_.space_after = p.after / 15;
        if (paragraph_.runs.empty()) paragraph_.runs.push_back(CurrentRun());
        doc_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = RichParagraph{};
        run_chars_ = CharState{};
    }

    // A view, not a copy: the input has to outlive the reader, as it does in ParseRtf.
    std::string_view in_;
    size_t pos_ = 0;
    std::vector<GroupState> stack_;
    bool group_start_ = false; // the last thing read opened a group
    bool stop_ = false;        // a limit was reached: the rest of the input is dropped
    int skip_ = 0;             // characters still to skip after a \u
    // The first half of a pair still waiting for its second, or 0.
    uint32_t high_surrogate_ = 0;
    // Looked up only when a run is made, so \deff may come before the font table.
    int default_font_ = 0;
    std::map<int, std::string> fonts_;
    // The entry being read, or -1 before its \f; EndFont drops a name that has no number.
    int font_number_ = -1;
    std::string font_name_;
    std::vector<int64_t> colors_; // 0xRRGGBB, or -1 for the automatic colour
    uint32_t color_ = 0;
    bool color_set_ = false;
    RichParagraph paragraph_;
    CharState run_chars_; // the state the last run of the paragraph was made from
    size_t text_bytes_ = 0;
    RichDocument doc_;
};

// Plain text: one paragraph per line, UTF-8 kept as it is, other bytes read as Windows-1252.
RichDocument ReadPlain(std::string_view in) {
    RichDocument doc;
    if (in.empty()) return doc;
    bool utf8 = true;
    // The text counts as UTF-8 only if all of it fits the pattern of lead and continuation bytes.
    // "caf" followed by the byte E9 does not: E9 announces three bytes and only one is left, so
    // the whole text is read as Windows-1252.
    for (size_t i = 0; i < in.size() && utf8;) {
        const uint8_t b = uint8_t(in[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > in.size()) utf8 = false;
        for (size_t k = 1; utf8 && k < n; ++k)
            if ((uint8_t(in[i + k]) & 0xC0) != 0x80) utf8 = false;
        i += n ? n : 1;
    }
    size_t bytes = 0;
    size_t start = 0;
    while (start <= in.size()) {
        size_t end = in.find('\n', start);
        if (end == std::string_view::npos) end = in.size();
        std::string_view line = in.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (end == in.size() && line.empty() && start > 0) break; // text ending with a line break
        if (doc.paragraphs.size() >= MaxRichParagraphs || bytes + line.size() > MaxRichTextBytes) {
            doc.truncated = true;
            break;
        }
        RichParagraph p;
        RichRun r;
        if (utf8) {
            r.text = std::string(line);
        } else {
            for (char c : line)
                AppendUtf8(r.text, FromCp1252(uint8_t(c)));
        }
        bytes += r.text.size();
        // A blank line gets its empty run as well, so it keeps a line's height as an empty RTF
        // paragraph does.
        p.runs.push_back(std::move(r));
        doc.paragraphs.push_back(std::move(p));
        start = end + 1;
    }
    return doc;
}

} // namespace

RichDocument ParseRtf(std::string_view input) {
    size_t lead = 0;
    // Blanks and line breaks before the "{" are passed over only to recognise RTF; plain text goes
    // to ReadPlain with them still in place.
    while (lead < input.size() && (input[lead] == ' ' || input[lead] == '\r' || input[lead] == '\n'))
        ++lead;
    if (input.substr(lead, 5) != "{\\rtf") return ReadPlain(input);
    input.remove_prefix(lead);
    return RtfReader(input).Read();
}

// A \line break is a "\n" within a run, so the result can have more lines than the document has
// paragraphs.
std::string RichPlainText(const RichDocument &doc) {
    std::string out;
    for (const RichParagraph &p : doc.paragraphs) {
        for (const RichRun &r : p.runs)
            out += r.text;
        out += '\n';
    }
    return out;
}

} // namespace qx
