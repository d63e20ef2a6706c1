// The reference tables against the registry, and the generated function reference against them.
#include "Doc_Markdown.h"
#include "code/Code_Constant.h"
#include "code/Code_Function.h"
#include "code/Code_Reference.h"
#include "code/Variable_BuiltIn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qx {
namespace {

// One more than the number of commas: "x, y, z" gives 3, an empty list 0. Each comma counts, so an
// argument's name must not contain one.
size_t ArgumentNames(const std::string &args) {
    if (args.empty()) return 0;
    size_t n = 1;
    for (char c : args)
        n += c == ',';
    return n;
}

// Checks both directions: each registered function needs an entry, and each entry needs a
// registered function, so a removed or renamed function cannot leave its line behind.
TEST(Reference, EveryFunctionHasItsEntryWithItsArguments) {
    std::set<std::string> registered;
    for (int i = 0; i < FunctionCount(); ++i) {
        const RFunction &f = GetFunction(i);
        registered.insert(f.name);
        const RReference *r = FunctionReference(f.name);
        // Must be an ASSERT, as r is dereferenced right below.
        ASSERT_NE(r, nullptr) << f.name << " has no reference entry";
        EXPECT_FALSE(r->line.empty()) << f.name;
        // A negative argc marks a function with a variable number of arguments; its entry has to
        // show "..." instead of a fixed count.
        if (f.argc < 0)
            EXPECT_NE(r->args.find("..."), std::string::npos) << f.name << " takes any number of arguments";
        else
            EXPECT_EQ(ArgumentNames(r->args), size_t(f.argc)) << f.name << "(" << r->args << ")";
    }
    for (const RReference *r : ReferenceEntries(ReferenceKind::Function))
        EXPECT_TRUE(registered.count(r->name)) << r->name << " is not a registered function";
}

TEST(Reference, EveryBuiltinVariableAndConstantHasItsLine) {
    std::set<std::string> variables;
    for (int32_t id = 0; id < BuiltinVariableTableSize; ++id) {
        const std::string &name = BuiltinVariableTable[id].name;
        variables.insert(name);
        const RReference *r = VariableReference(name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_FALSE(r->line.empty()) << name;
    }
    for (const RReference *r : ReferenceEntries(ReferenceKind::Variable))
        EXPECT_TRUE(variables.count(r->name)) << r->name << " is not a built-in variable";

    // One entry may describe a group of constants, its name ending in '*'. covered_groups collects
    // the names of the entries the lookups really return, so that a group entry without a constant
    // is noticed below.
    std::set<std::string> constants, covered_groups;
    for (const auto &[name, value] : BuiltinConstants()) {
        constants.insert(name);
        const RReference *r = ConstantReference(name);
        ASSERT_NE(r, nullptr) << name;
        covered_groups.insert(r->name);
    }
    for (const RReference *r : ReferenceEntries(ReferenceKind::Constant)) {
        // A group's name is no constant itself, so it is checked against the entries found above;
        // other names must be constants.
        if (r->name.back() == '*')
            EXPECT_TRUE(covered_groups.count(r->name)) << r->name << " stands for no constant";
        else
            EXPECT_TRUE(constants.count(r->name)) << r->name << " is not a built-in constant";
    }
}

TEST(Reference, CommittedFunctionReferenceIsCurrent) {
    std::ifstream f(std::string(QX_SOURCE_DIR) + "/docs/functions.md", std::ios::binary);
    // A file that cannot be opened gives an empty string, which fails the comparison. EXPECT_TRUE
    // on the comparison keeps a mismatch from printing both documents in full.
    const std::string committed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Regenerate with: build/qxdoc > docs/functions.md
    EXPECT_TRUE(committed == FunctionReferenceMarkdown()) << "docs/functions.md is not what qxdoc writes now";
    // A known row, looked up separately: the comparison alone would also pass if the generator and
    // the file lacked the same entry.
    EXPECT_NE(
        committed.find("| `draw_sprite_ext(sprite, subimg, x, y, xscale, yscale, rot, color, alpha)` |"),
        std::string::npos);
}

} // namespace
} // namespace qx
