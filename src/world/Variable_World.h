// Attaching the routines of the built-in variables whose state belongs to the world.
#pragma once

namespace qx {

// Gives the world's built-in variables their getters and setters (once the registry is filled).
void AttachWorldVariables();

} // namespace qx
