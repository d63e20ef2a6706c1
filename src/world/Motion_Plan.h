// Motion planning by steps: linear steps straight towards a goal that stop at obstacles,
// potential-field steps that turn within a limited angle to go around them, and the paths both
// kinds of step trace.
#pragma once
#include <cstdint>

namespace qx {

class CInstance;
class CPath;

// The potential-field settings of mp_potential_settings.
struct PotentialSettings {
    double MaxRotation = 30;  // largest change of direction in one step, degrees
    double RotationStep = 10; // angle step of the search for a free direction, degrees
    double LookAhead = 3;     // step lengths ahead that a direction must be free
    bool RotateOnSpot = true; // turn on the spot when no direction is free
};
PotentialSettings &Potential();

// What a planned step must keep clear of: obj all (-3) means any instance (checkall) or solid ones
// only; any other obj means the instances it names.
struct StepTarget {
    int32_t obj = -3;
    bool checkall = false;
};

// Whether the place (x, y) is free for the instance against the target.
bool FreeFor(CInstance &inst, CInstance *other, StepTarget target, double x, double y);

// One step towards (x, y); true when the goal is reached or within reach. A goal or a step size
// that is not a finite number is never reached and moves nothing.
bool LinearStep(CInstance &inst, CInstance *other, StepTarget target, double x, double y, double stepsize);
bool PotentialStep(CInstance &inst, CInstance *other, StepTarget target, double x, double y, double stepsize);

// The path the steps would trace from the instance's place to the goal, the instance left where
// it was; true when the goal was reached. A search that cannot end (a step too small to move the
// instance, no way round for ever) gives up and returns false.
bool LinearPath(CInstance &inst, CInstance *other, CPath &path, StepTarget target, double xg, double yg,
                double stepsize);
bool PotentialPath(CInstance &inst, CInstance *other, CPath &path, StepTarget target, double xg, double yg,
                   double stepsize, double factor);

} // namespace qx
