// Writing the reference tables as one Markdown page.
#include "Doc_Markdown.h"

#include "code/Code_Constant.h"
#include "code/Code_Function.h"
#include "code/Code_Reference.h"
#include "code/Variable_BuiltIn.h"

#include <cctype>
#include <map>
#include <vector>

namespace qx {

namespace {

// GitHub's anchor of a heading.
std::string Anchor(const std::string &title) {
    std::string a;
    for (char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            a += char(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            a += '-';
    }
    return a;
}

std::string Cell(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string Number(double v) {
    std::string s = std::to_string(v);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

} // namespace

std::string FunctionReferenceMarkdown() {
    std::map<std::string, std::vector<const RReference *>> families;
    std::vector<std::string> order;
    for (const RReference *r : ReferenceEntries(ReferenceKind::Function)) {
        if (!families.count(r->family)) order.push_back(r->family);
        families[r->family].push_back(r);
    }
    std::string md =
        "# Function reference\n\n"
        "Every built-in function of the scripting language, with its arguments and what it does, "
        "grouped by family; then the built-in variables and constants. This page is generated "
        "by `qxdoc` from the player's own function registry (`qxdoc > docs/functions.md`); do "
        "not edit it by hand.\n\n"
        "A function whose arguments end in `...` takes any number of arguments up to 16.\n\n";
    md +=
        std::to_string(FunctionCount()) + " functions in " + std::to_string(order.size()) + " families:\n\n";
    for (const std::string &f : order)
        md += "- [" + f + "](#" + Anchor(f) + ") (" + std::to_string(families[f].size()) + ")\n";
    md += "- [Built-in variables](#built-in-variables)\n- [Built-in constants](#built-in-constants)\n";
    for (const std::string &f : order) {
        md += "\n## " + f + "\n\n| Function | What it does |\n|---|---|\n";
        for (const RReference *r : families[f])
            md += "| `" + Cell(ReferenceSignature(*r)) + "` | " + Cell(r->line) + " |\n";
    }
    md += "\n## Built-in variables\n\n| Variable | What it holds |\n|---|---|\n";
    for (const RReference *r : ReferenceEntries(ReferenceKind::Variable))
        md += "| `" + r->name + "` | " + Cell(r->line) + " |\n";
    md += "\n## Built-in constants\n\n| Constant | Value | What it is |\n|---|---|---|\n";
    for (const auto &[name, value] : BuiltinConstants()) {
        const RReference *r = ConstantReference(name);
        md +=
            "| `" + name + "` | " + Number(value.real) + " | " + (r ? Cell(r->line) : std::string()) + " |\n";
    }
    return md;
}

} // namespace qx
