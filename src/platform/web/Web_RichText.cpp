// Rich text in the browser build, laid out and drawn with the player's own FreeType faces instead
// of Pango and cairo (not part of the web build): runs keep their face, size, bold and italic,
// colour, highlight, underline and strike-out; paragraphs wrap at word boundaries and keep their
// alignment (justified text is set left), indents and spacing. Characters outside Windows-1252
// show as '?'.
#include "services/RichText.h"

#include "platform/Platform_Font.h"
#include "platform/Platform_Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace qx {

namespace {

// Limit in pixels for either side of a rendered picture; measuring is not held to it.
constexpr int MaxRichPicture = 16384;

// Style and size are part of the key, so the bold form of a face does not collide with the regular
// one in the map.
struct FaceKey {
    std::string name;
    int points;
    bool bold, italic;
    bool operator<(const FaceKey &o) const {
        return std::tie(name, points, bold, italic) < std::tie(o.name, o.points, o.bold, o.italic);
    }
};

// Opens a run's face on first use and keeps it in a static map. Entries are not erased, so the
// returned pointer stays good for later layouts. A null face is kept too, so a failed open is not
// repeated, and callers must check for null. Sizes round to whole points, at least 1: 10.5 becomes
// 11.
const FontFace *Face(const RichRun &r) {
    static std::map<FaceKey, std::unique_ptr<FontFace>> faces;
    FaceKey key{r.font.empty() ? "Arial" : r.font, std::max(1, int(std::lround(r.points))), r.bold, r.italic};
    auto it = faces.find(key);
    if (it == faces.end()) it = faces.emplace(key, FontFace::Open(key.name, key.points, key.bold, key.italic)).first;
    return it->second.get();
}

// One character placed on a line.
struct Placed {
    uint8_t ch;
    // Points into the document's own runs, so the document must outlive the laid-out lines.
    const RichRun *run;
    const FontFace *face;
    // Both in pixels, x counted from the start of the line before indent and alignment are
    // applied.
    int x, advance;
};

// The ascent and height are the largest among the line's faces, so runs of mixed sizes share one
// baseline.
struct Line {
    std::vector<Placed> glyphs;
    int width = 0, ascent = 0, height = 0;
};

// Converts the whole text at once if it can. Otherwise it goes character by character, taking the
// length from the lead byte, so that one foreign character costs a single '?' and not the whole
// run: E2 98 83 is passed as three bytes and gives one '?'. A sequence cut off at the end is
// harmless, as substr stops at the end of the text.
std::string Cp1252Text(const std::string &utf8) {
    if (auto t = Utf8ToCp1252(utf8)) return *t;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t len = 1;
        const unsigned char c = utf8[i];
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        auto one = Utf8ToCp1252(utf8.substr(i, len));
        out += one && one->size() == 1 ? *one : std::string("?");
        i += len;
    }
    return out;
}

// A tab is as wide as four spaces wherever it stands; there are no tab stops. A missing face or
// glyph takes no room.
int Advance(const FontFace *f, uint8_t ch) {
    GlyphBitmap g;
    if (!f || !f->Glyph(ch == '\t' ? ' ' : ch, g)) return 0;
    return ch == '\t' ? g.advance * 4 : g.advance;
}

// Breaks a paragraph into lines no wider than width.
std::vector<Line> LayOut(const RichParagraph &p, int width) {
    // The runs are flattened into one list first, so a line can break inside a run or span
    // several.
    std::vector<Placed> all;
    for (const RichRun &r : p.runs) {
        const FontFace *f = Face(r);
        for (char c : Cp1252Text(r.text)) all.push_back({uint8_t(c), &r, f, 0, Advance(f, uint8_t(c))});
    }
    std::vector<Line> lines;
    size_t i = 0;
    bool first = true;
    // The body runs at least once, so an empty paragraph still yields one line and keeps its
    // height.
    do {
        // With width 300, indents 20 and 10 and a first indent of 15, the first line has 255
        // pixels and later ones 270.
        const int avail = std::max(1, width - p.left_indent - p.right_indent - (first ? p.first_indent : 0));
        size_t end = i, last_break = std::string::npos;
        int w = 0;
        // The first character is taken even when it is too wide; otherwise the loop would make no
        // progress in a very narrow column.
        while (end < all.size() && (w + all[end].advance <= avail || end == i)) {
            if (all[end].ch == ' ') last_break = end;
            w += all[end].advance;
            ++end;
        }
        // When text is left over, the line goes back to just after its last space. With 10-pixel
        // characters and 40 pixels, "ab cd" first takes "ab c", then ends as "ab " and leaves
        // "cd". A word with no space before it on the line is cut where the room ends.
        if (end < all.size() && last_break != std::string::npos && last_break > i) end = last_break + 1;
        Line line;
        int x = 0;
        for (size_t k = i; k < end; ++k) {
            Placed g = all[k];
            g.x = x;
            x += g.advance;
            line.glyphs.push_back(g);
        }
        // Trailing blanks take no room at the line's end.
        line.width = x;
        // The blanks stay among the glyphs, so their highlight and underline are still drawn;
        // leaving them out of the width keeps centred and right-aligned text in place.
        for (size_t k = line.glyphs.size(); k > 0 && line.glyphs[k - 1].ch == ' '; --k)
            line.width -= line.glyphs[k - 1].advance;
        for (size_t k = i; k < std::max(end, i + 1) && k < all.size(); ++k)
            if (all[k].face) {
                line.ascent = std::max(line.ascent, all[k].face->Ascent());
                line.height = std::max(line.height, all[k].face->LineHeight());
            }
        // No character gave a height, as in an empty paragraph: the last run's face, or that of a
        // default run, sets it.
        if (line.height == 0) {
            const RichRun empty = p.runs.empty() ? RichRun{} : p.runs.back();
            if (const FontFace *f = Face(empty)) {
                line.ascent = f->Ascent();
                line.height = f->LineHeight();
            }
        }
        lines.push_back(std::move(line));
        i = end;
        first = false;
    } while (i < all.size());
    return lines;
}

// Uses the same LayOut as drawing does, so measured and drawn heights agree for the same width.
int ParagraphHeight(const RichParagraph &p, int width) {
    int h = p.space_before + p.space_after;
    for (const Line &l : LayOut(p, width)) h += l.height;
    return h;
}

// x1 and y1 are exclusive; the rectangle is clipped to the picture, so callers may pass positions
// outside it.
void Fill(RichImage &img, int x0, int y0, int x1, int y1, uint32_t argb) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.pixels[size_t(y) * size_t(img.width) + size_t(x)] = argb;
}

// Mixes the channels by coverage from 0 to 255, rounding to nearest: black at coverage 128 over
// white gives (255 * 127 + 127) / 255 = 127. The result is opaque.
uint32_t Blend(uint32_t dst, uint32_t rgb, int coverage) {
    auto mix = [&](int shift) {
        const int d = int(dst >> shift) & 0xFF, s = int(rgb >> shift) & 0xFF;
        return uint32_t((d * (255 - coverage) + s * coverage + 127) / 255) << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

} // namespace

// The limit is tested before a paragraph is laid out, so the height may pass it by one paragraph.
// With margin 5, stop_after 100 and paragraphs of 40, the height runs 10, 50, 90, 130 and the
// fourth is not measured; heights then holds three entries.
RichMeasure MeasureRichText(const RichDocument &doc, int width, int margin, int stop_after) {
    RichMeasure m;
    m.height = 2 * margin;
    for (const RichParagraph &p : doc.paragraphs) {
        if (m.height > stop_after) {
            m.complete = false;
            break;
        }
        const int h = ParagraphHeight(p, width - 2 * margin);
        m.heights.push_back(h);
        m.height += h;
    }
    return m;
}

int RichTextHeight(const RichDocument &doc, int width, int margin) {
    return MeasureRichText(doc, width, margin).height;
}

RichImage RenderRichText(const RichDocument &doc, int width, int height, uint32_t background, int margin,
                         int scroll_y, const std::vector<int> *) {
    RichImage img;
    if (width < 1) return img;
    // A height of zero or less asks for the whole document.
    if (height <= 0) height = RichTextHeight(doc, width, margin);
    img.width = std::min(width, MaxRichPicture);
    img.height = std::clamp(height, 1, MaxRichPicture);
    // The game colour 0xBBGGRR as 0xAARRGGBB.
    const auto argb = [](uint32_t bgr) {
        return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    };
    img.pixels.assign(size_t(img.width) * size_t(img.height), argb(background));
    // Taken from the width asked for, not the capped picture width, so lines break as they did
    // when measured.
    const int text_width = width - 2 * margin;
    // Scrolling starts the text above the picture: margin 10 and scroll_y 50 give y = -40.
    int y = margin - scroll_y;
    for (const RichParagraph &p : doc.paragraphs) {
        if (y >= img.height) break;
        y += p.space_before;
        bool first = true;
        for (const Line &l : LayOut(p, text_width)) {
            const int indent = p.left_indent + (first ? p.first_indent : 0);
            const int avail = text_width - indent - p.right_indent;
            int x = margin + indent;
            if (p.align == RichAlign::Center) x += (avail - l.width) / 2;
            else if (p.align == RichAlign::Right) x += avail - l.width;
            const int base = y + l.ascent;
            // Lines outside the picture are skipped, but y still moves past them so that later
            // lines land correctly.
            if (y + l.height > 0 && y < img.height)
                for (const Placed &g : l.glyphs) {
                    const RichRun &r = *g.run;
                    // Run colours are used as 0xRRGGBB without the swap the background needs; a
                    // run without one is black.
                    const uint32_t colour = r.has_color ? r.color : 0;
                    if (r.has_highlight) Fill(img, x + g.x, y, x + g.x + g.advance, y + l.height, 0xFF000000u | r.highlight);
                    GlyphBitmap gb;
                    if (g.face && g.ch != ' ' && g.ch != '\t' && g.face->Glyph(g.ch, gb))
                        for (int row = 0; row < gb.height; ++row)
                            for (int col = 0; col < gb.width; ++col) {
                                // The glyph's top is counted upwards from the baseline, hence the
                                // subtraction.
                                const int px = x + g.x + gb.left + col, py = base - gb.top + row;
                                const int c = gb.coverage[size_t(row) * size_t(gb.width) + size_t(col)];
                                if (c && px >= 0 && py >= 0 && px < img.width && py < img.height) {
                                    uint32_t &d = img.pixels[size_t(py) * size_t(img.width) + size_t(px)];
                                    d = Blend(d, colour, c);
                                }
                            }
                    // One pixel below 24 points, two from 24, three from 36.
                    const int thick = std::max(1, int(r.points) / 12);
                    if (r.underline) Fill(img, x + g.x, base + 1, x + g.x + g.advance, base + 1 + thick, 0xFF000000u | colour);
                    if (r.strike)
                        Fill(img, x + g.x, base - l.ascent / 3, x + g.x + g.advance, base - l.ascent / 3 + thick,
                             0xFF000000u | colour);
                }
            y += l.height;
            first = false;
        }
        y += p.space_after;
    }
    return img;
}

} // namespace qx
