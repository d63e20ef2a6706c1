// Reference of the built-in functions: game state.
#include "code/Code_Reference.h"

namespace qx {
namespace {

const ReferenceTable
    table("Game state", ReferenceKind::Function,
          {
              {"game_save", "fname", "Saves the game state to a file."},
              {"game_load", "fname", "Loads the game state from a file at the end of the step."},
          });

} // namespace
} // namespace qx
