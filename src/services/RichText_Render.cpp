// Rich text drawn with Pango and cairo: one Pango layout per paragraph, stacked from the top, each
// with its alignment, indents and spacing; fonts fall back through fontconfig to any family that has
// the characters.
#include "services/RichText.h"

#include "code/Code_Limits.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qx {

namespace {

constexpr int TabStep = 48;      // pixels between default tab stops (half an inch)
constexpr int MaxTabStops = 512; // tab stops set on one layout
constexpr const char *DefaultFamily = "Sans";

struct Unref {
    void operator()(void *p) const {
        if (p) g_object_unref(p);
    }
};
using ContextPtr = std::unique_ptr<PangoContext, Unref>;
using LayoutPtr = std::unique_ptr<PangoLayout, Unref>;

// A context at 96 pixels per inch with grey antialiasing and no hinting, so that a text looks the
// same on every machine with the same fonts.
ContextPtr NewContext() {
    // One font map for the run, made on first use and kept (with its font caches) until the program
    // ends; nothing is released at exit, where Pango's font loading thread may still be at work.
    static PangoFontMap *const fonts = pango_cairo_font_map_new();
    ContextPtr ctx(pango_font_map_create_context(fonts));
    pango_cairo_context_set_resolution(ctx.get(), 96.0);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx.get(), options);
    cairo_font_options_destroy(options);
    return ctx;
}

// The family list of a run: its own font, then the default (commas would split the name).
std::string Families(const RichRun &r) {
    std::string name = r.font;
    std::replace(name.begin(), name.end(), ',', ' ');
    return name.empty() ? DefaultFamily : name + "," + DefaultFamily;
}

PangoFontDescription *Describe(const RichRun &r) {
    PangoFontDescription *d = pango_font_description_new();
    pango_font_description_set_family(d, Families(r).c_str());
    pango_font_description_set_size(d, int(std::clamp(r.points, 1.0, double(MaxFontPoints)) * PANGO_SCALE));
    pango_font_description_set_weight(d, r.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, r.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

guint16 Channel(uint32_t rgb, int shift) {
    return guint16(((rgb >> shift) & 0xFF) * 257);
}

void Insert(PangoAttrList *list, PangoAttribute *a, size_t start, size_t end) {
    a->start_index = guint(start);
    a->end_index = guint(end);
    pango_attr_list_insert(list, a);
}

// One paragraph laid out at a text width; its height includes the space before and after.
struct ParagraphLayout {
    LayoutPtr layout;
    int x = 0, height = 0, top_space = 0;
};

ParagraphLayout LayOut(PangoContext *ctx, const RichParagraph &p, int text_width) {
    ParagraphLayout out;
    out.layout.reset(pango_layout_new(ctx));
    PangoLayout *l = out.layout.get();

    std::string text;
    PangoAttrList *attrs = pango_attr_list_new();
    for (const RichRun &r : p.runs) {
        const size_t start = text.size();
        text += r.text;
        const size_t end = text.size();
        if (start == end) continue;
        Insert(attrs, pango_attr_font_desc_new(Describe(r)), start, end);
        if (r.underline) Insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        if (r.strike) Insert(attrs, pango_attr_strikethrough_new(true), start, end);
        const uint32_t fg = r.has_color ? r.color : 0;
        Insert(attrs, pango_attr_foreground_new(Channel(fg, 16), Channel(fg, 8), Channel(fg, 0)), start, end);
        if (r.has_highlight)
            Insert(attrs,
                   pango_attr_background_new(Channel(r.highlight, 16), Channel(r.highlight, 8),
                                             Channel(r.highlight, 0)),
                   start, end);
    }
    // The paragraph's font (that of its first run) sets the height of an empty line.
    if (!p.runs.empty()) {
        PangoFontDescription *d = Describe(p.runs.front());
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
    }
    pango_layout_set_text(l, text.data(), int(text.size()));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);

    const int width = std::max(1, text_width - p.left_indent - p.right_indent);
    pango_layout_set_width(l, width * PANGO_SCALE);
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_indent(l, p.first_indent * PANGO_SCALE);
    switch (p.align) {
    case RichAlign::Left:
        pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
        break;
    case RichAlign::Center:
        pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
        break;
    case RichAlign::Right:
        pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
        break;
    case RichAlign::Justify:
        pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
        pango_layout_set_justify(l, true);
        break;
    }
    if (text.find('\t') != std::string::npos) {
        const int stops = std::clamp(width / TabStep + 1, 1, MaxTabStops);
        PangoTabArray *tabs = pango_tab_array_new(stops, true);
        for (int i = 0; i < stops; ++i)
            pango_tab_array_set_tab(tabs, i, PANGO_TAB_LEFT, (i + 1) * TabStep);
        pango_layout_set_tabs(l, tabs);
        pango_tab_array_free(tabs);
    }

    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    out.x = p.left_indent;
    out.top_space = p.space_before;
    out.height = p.space_before + h + p.space_after;
    return out;
}

int TextWidth(int width, int margin) {
    return std::max(1, width - 2 * std::max(0, margin));
}

} // namespace

RichMeasure MeasureRichText(const RichDocument &doc, int width, int margin, int stop_after) {
    ContextPtr ctx = NewContext();
    const int text_width = TextWidth(std::clamp(width, 1, int(MaxImageSide)), margin);
    RichMeasure m;
    m.heights.reserve(doc.paragraphs.size());
    int64_t height = 2 * int64_t(std::max(0, margin));
    for (const RichParagraph &p : doc.paragraphs) {
        if (height > stop_after || height > INT32_MAX / 2) {
            m.complete = false;
            break;
        }
        m.heights.push_back(LayOut(ctx.get(), p, text_width).height);
        height += m.heights.back();
    }
    m.height = int(std::min<int64_t>(height, INT32_MAX / 2));
    return m;
}

int RichTextHeight(const RichDocument &doc, int width, int margin) {
    return MeasureRichText(doc, width, margin).height;
}

RichImage RenderRichText(const RichDocument &doc, int width, int height, uint32_t background, int margin,
                         int scroll_y, const std::vector<int> *heights) {
    RichImage image;
    if (width < 1) return image;
    width = std::min(width, int(MaxImageSide));
    margin = std::max(0, margin);
    if (height <= 0) height = RichTextHeight(doc, width, margin);
    height = std::clamp(height, 1, int(std::min<int64_t>(MaxImageSide, MaxImagePixels / width)));

    image.width = width;
    image.height = height;
    const uint32_t fill =
        0xFF000000u | (background & 0xFF) << 16 | (background & 0xFF00) | (background >> 16 & 0xFF);
    image.pixels.assign(size_t(width) * size_t(height), fill);

    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride != width * 4) return image; // never for 32-bit pixels; kept as the plain background
    cairo_surface_t *surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char *>(image.pixels.data()), CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t *cr = cairo_create(surface);

    ContextPtr ctx = NewContext();
    PangoContext *pc = ctx.get();
    pango_cairo_update_context(cr, pc);
    const int text_width = TextWidth(width, margin);
    int64_t y = int64_t(margin) - scroll_y;
    size_t first = 0;
    if (heights && heights->size() == doc.paragraphs.size())
        for (; first < heights->size() && y + (*heights)[first] <= 0; ++first)
            y += (*heights)[first];
    for (size_t i = first; i < doc.paragraphs.size(); ++i) {
        const RichParagraph &p = doc.paragraphs[i];
        if (y >= height) break;
        ParagraphLayout pl = LayOut(pc, p, text_width);
        if (y + pl.height > 0) {
            cairo_move_to(cr, margin + pl.x, double(y + pl.top_space));
            pango_cairo_show_layout(cr, pl.layout.get());
        }
        y += pl.height;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}

} // namespace qx
