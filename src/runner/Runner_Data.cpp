// The game being run.
#include "runner/Runner_Data.h"

namespace qx {

GameData &Game() {
    static GameData game;
    return game;
}

} // namespace qx
