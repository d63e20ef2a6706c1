/*
 * Maps a requested font name and style to a Liberation font file in FontFolder. Words found in the
 * lowercased name choose the family, and a stat call confirms that the file exists before its path
 * is returned.
 */
#include "platform/web/Web_Font.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace qx::web {

namespace {
bool Has(const std::string &lower, const char *word) {
    return lower.find(word) != std::string::npos;
}
} // namespace

// is_bold and is_italic report the style of the file found, not the one requested. The result is
// empty, with both flags false, when the regular face is missing too.
std::string MatchFontFile(const std::string &name, bool bold, bool italic, bool &is_bold, bool &is_italic) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const char *family = "Sans";
    // Mono words win over serif ones, and "MS Sans Serif" stays Sans because it also contains
    // "sans".
    if (Has(lower, "courier") || Has(lower, "mono") || Has(lower, "consol") || Has(lower, "fixed") ||
        Has(lower, "terminal") || Has(lower, "lucida console"))
        family = "Mono";
    else if (Has(lower, "times") || (Has(lower, "serif") && !Has(lower, "sans")) || Has(lower, "georgia") ||
             Has(lower, "roman") || Has(lower, "garamond") || Has(lower, "book"))
        family = "Serif";
    const char *style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    std::string file = std::string(FontFolder) + "Liberation" + family + "-" + style + ".ttf";
    struct stat st {};
    if (stat(file.c_str(), &st) == 0) {
        is_bold = bold;
        is_italic = italic;
        return file;
    }
    // A page that carries only the regular face draws the others from it.
    file = std::string(FontFolder) + "Liberation" + family + "-Regular.ttf";
    is_bold = is_italic = false;
    return stat(file.c_str(), &st) == 0 ? file : std::string();
}

} // namespace qx::web
