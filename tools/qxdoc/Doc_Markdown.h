// The function reference as Markdown, made from the registry and its reference tables.
#pragma once
#include <string>

namespace qx {

// docs/functions.md: every built-in function by family with its arguments and line, then the
// built-in variables and constants.
std::string FunctionReferenceMarkdown();

} // namespace qx
