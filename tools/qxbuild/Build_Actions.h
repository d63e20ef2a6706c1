// The action functions a project can name in the short form of an action, with what the stored
// action records about each: its argument kinds, and whether it is a question, has a relative box
// and an applies-to choice.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct ActionDefinition {
    const char *name;
    // One letter per argument: e expression, s string, b string or expression, f font string.
    const char *kinds;
    bool question;
    bool relative;
    bool apply_to;
    std::vector<int32_t> ArgKinds() const;
};

// The definition of an action function by name, or nullptr.
const ActionDefinition *FindActionDefinition(const std::string &name);

} // namespace qx
