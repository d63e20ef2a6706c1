// The grammar: comments, strings in both quotes, numbers, keywords, operators, and the built-in
// functions, variables and constants by name.
#include "Doc_Grammar.h"

#include "code/Code_Constant.h"
#include "code/Code_Function.h"
#include "code/Variable_BuiltIn.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace qx {

namespace {

std::string Alternatives(std::set<std::string> names) {
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : "|") + n;
    return "\\b(?:" + out + ")\\b";
}

} // namespace

std::string QxsGrammar() {
    using Json = nlohmann::ordered_json;
    std::set<std::string> functions, variables, constants;
    for (int i = 0; i < FunctionCount(); ++i)
        functions.insert(GetFunction(i).name);
    for (int32_t id = 0; id < BuiltinVariableTableSize; ++id)
        variables.insert(BuiltinVariableTable[id].name);
    for (const auto &[name, value] : BuiltinConstants())
        constants.insert(name);
    for (const char *word : {"true", "false", "self", "other", "all", "noone", "global", "local"})
        constants.erase(word);
    Json g;
    g["name"] = "Quillex code";
    g["scopeName"] = "source.qxs";
    g["fileTypes"] = Json::array({"qxs"});
    g["patterns"] = Json::array({
        {{"name", "comment.line.double-slash.qxs"}, {"match", "//.*$"}},
        {{"name", "comment.block.qxs"}, {"begin", "/\\*"}, {"end", "\\*/"}},
        {{"name", "string.quoted.double.qxs"}, {"begin", "\""}, {"end", "\""}},
        {{"name", "string.quoted.single.qxs"}, {"begin", "'"}, {"end", "'"}},
        {{"name", "constant.numeric.hex.qxs"}, {"match", "\\$[0-9A-Fa-f]+"}},
        {{"name", "constant.numeric.qxs"}, {"match", "\\b[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+"}},
        {{"name", "keyword.control.qxs"},
         {"match",
          "\\b(?:begin|end|if|then|else|while|do|for|until|repeat|exit|break|continue|with|return|switch|"
          "case|default)\\b"}},
        {{"name", "storage.type.var.qxs"}, {"match", "\\bvar\\b"}},
        {{"name", "keyword.operator.word.qxs"}, {"match", "\\b(?:and|or|not|div|mod|xor)\\b"}},
        {{"name", "constant.language.qxs"},
         {"match", "\\b(?:true|false|self|other|all|noone|global|local)\\b"}},
        {{"name", "support.function.builtin.qxs"}, {"match", Alternatives(functions) + "(?=\\s*\\()"}},
        {{"name", "support.constant.builtin.qxs"}, {"match", Alternatives(constants)}},
        {{"name", "variable.language.builtin.qxs"}, {"match", Alternatives(variables)}},
        {{"name", "keyword.operator.qxs"},
         {"match", ":=|\\+=|-=|\\*=|/=|\\|=|&=|\\^=|&&|\\|\\||\\^\\^|<=|>=|==|!=|<>|<<|>>|[-+*/=<>!~|&^]"}},
        {{"name", "punctuation.qxs"}, {"match", "[{}()\\[\\];,.:]"}},
    });
    return g.dump(2) + "\n";
}

} // namespace qx
