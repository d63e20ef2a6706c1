// Reference of the built-in constants; a name ending in * stands for every constant it begins.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Fills the reference with the names of constants, under ReferenceKind::Constant instead of the
// Function kind. The parameter entry is nullptr here, where a function without parameters has an
// empty string, so a reader of the rows must allow for a null pointer. Entries without a star are
// whole names; the others are prefixes, and none of them begins another, so a name such as cr_x
// matches cr_* but not c_*. The special instance codes are negative and skip -6, and fa_* covers
// two unrelated groups under one prefix.
const ReferenceTable
    table("Built-in constants", ReferenceKind::Constant,
          {
              {"self", nullptr, "The instance running the code (-1)."},
              {"other", nullptr, "The other instance of the event (-2)."},
              {"all", nullptr, "Every instance (-3)."},
              {"noone", nullptr, "No instance (-4)."},
              {"global", nullptr, "The global variables (-5)."},
              {"local", nullptr, "The local variables of the code (-7)."},
              {"true", nullptr, "1."},
              {"false", nullptr, "0."},
              {"pi", nullptr, "The ratio of a circle's circumference to its diameter."},
              {"ty_*", nullptr, "Value kinds of external function arguments and results: real or string."},
              {"dll_*", nullptr, "Calling conventions of external functions."},
              {"ev_*", nullptr, "Event types and event numbers, as event_perform takes them."},
              {"vk_*", nullptr, "Key codes of the keyboard."},
              {"cr_*", nullptr, "Mouse cursor shapes."},
              {"c_*", nullptr, "Colours."},
              {"bm_*", nullptr, "Blend modes of drawing."},
              {"pt_*", nullptr, "Built-in particle shapes."},
              {"ps_*", nullptr,
               "Particle emitter shapes, distributions, deflector and changer kinds, and draw orders."},
              {"fa_*", nullptr, "Text alignments and file attributes."},
              {"ef_*", nullptr, "Kinds of built-in effects."},
              {"se_*", nullptr, "Sound effects."},
              {"pr_*", nullptr, "Kinds of primitives."},
              {"mb_*", nullptr, "Mouse buttons."},
          });

} // namespace
} // namespace qx
