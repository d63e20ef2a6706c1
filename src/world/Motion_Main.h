// Motion of instances: friction and gravity, adding motion, and the moves the script functions
// make (towards a point, to contact, out of contact, bouncing, random places, snapping, wrapping)
// with the distances from an instance's box.
#pragma once
#include <cstdint>

namespace qx {

class CInstance;

// Adds a motion of that speed in that direction (degrees) to hspeed and vspeed.
void AddMotion(CInstance &inst, double speed, double dir);
// Friction lowers the speed towards 0 (never past it); gravity adds its motion.
void ApplyFrictionAndGravity(CInstance *inst);

// solid_only: free places (no solid instance) rather than empty ones (no instance at all).
void MoveContact(CInstance &inst, double dir, double maxdist, bool solid_only);
void MoveOutside(CInstance &inst, double dir, double maxdist, bool solid_only);
void MoveBounce(CInstance &inst, bool advanced, bool solid_only);
void MoveRandom(CInstance &inst, int32_t hsnap, int32_t vsnap);
void MoveSnap(CInstance &inst, double hsnap, double vsnap);
void MoveWrap(CInstance &inst, bool hor, bool vert, double margin);
void MoveTowardsPoint(CInstance &inst, double x, double y, double speed);
bool PlaceSnapped(const CInstance &inst, double hsnap, double vsnap);

double DistanceToPoint(const CInstance &inst, double x, double y);
// Between the two bounding boxes; 0 when they overlap.
double BoxDistance(const CInstance &inst, const CInstance &other);
// The smallest box distance to an instance obj names; 1000000 when none.
double DistanceToObject(CInstance &inst, CInstance *other, int32_t obj);

} // namespace qx
