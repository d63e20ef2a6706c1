// Particle action functions: one particle system kept for the actions, made on first use, with
// sixteen particle-type slots and sixteen emitter slots named by the actions' first argument.
#include "code/Code_Error.h"
#include "graphics/Particle_Main.h"
#include "world/Function_Action.h"

#include <array>

namespace qx {

namespace {

using namespace action;

// Lets actions work with particles through small slot numbers instead of ids. The shared state
// holds ids and indices, not pointers, and looks them up again at each use, since the game may
// have destroyed what they named. System, MakeType and action_partemit_create make what is
// missing; the actions that only adjust a type do nothing when its slot is empty. A burst or a
// stream needs an emitter created earlier and reports an error without one.
constexpr int SlotCount = 16;

struct ActionParticles {
    // In all three fields -1 means nothing held. Types are held by id, emitters by their index in
    // the emitter list of this system, so emitter slots mean nothing for another system.
    int32_t system = -1;
    std::array<int32_t, SlotCount> types;
    std::array<int32_t, SlotCount> emitters;
    ActionParticles() { Forget(); }
    // Empties the slots and does not destroy what they named.
    void Forget() {
        types.fill(-1);
        emitters.fill(-1);
    }
};
ActionParticles state;

// The slot an action's argument names, or -1.
int Slot(const RValue &v) {
    // The 64-bit value is checked before it is narrowed, so a huge number cannot turn into a valid
    // slot. 15 is the last slot; 16 gives -1.
    const int64_t n = ArgInt(v);
    return n >= 0 && n < SlotCount ? int(n) : -1;
}

// Returns the system of the actions and makes a new one when there is none or the game has
// destroyed it.
RParticleSystem &System() {
    if (!GetParticleSystem(state.system)) {
        state.system = ParticleSystemCreate();
        // The old emitter indices belonged to the system that is gone and could name the wrong
        // emitter in the new one.
        state.Forget();
    }
    return *GetParticleSystem(state.system);
}

// The type of a slot, made on first use (or again when the game destroyed it); nullptr for no slot.
ParticleType *MakeType(const RValue &v) {
    const int slot = Slot(v);
    if (slot < 0) return nullptr;
    // A reference, so that the id of a newly made type is stored in the slot.
    int32_t &id = state.types[size_t(slot)];
    if (!GetParticleType(id)) id = ParticleTypeCreate();
    return GetParticleType(id);
}

// The type a slot holds, or nullptr.
ParticleType *TypeIn(const RValue &v) {
    const int slot = Slot(v);
    return slot < 0 ? nullptr : GetParticleType(state.types[size_t(slot)]);
}
// Gives the id as stored, without checking that the type still exists, and -1 for an empty or
// invalid slot.
int32_t TypeId(const RValue &v) {
    const int slot = Slot(v);
    return slot < 0 ? -1 : state.types[size_t(slot)];
}

// The emitter a slot holds in the system, or nullptr.
Emitter *EmitterIn(const RValue &v) {
    const int slot = Slot(v);
    if (slot < 0 || !GetParticleSystem(state.system)) return nullptr;
    const int32_t e = state.emitters[size_t(slot)];
    std::vector<Emitter> &list = GetParticleSystem(state.system)->emitters;
    // A destroyed emitter keeps its place in the list with used off, so being in range is not
    // enough.
    return e >= 0 && size_t(e) < list.size() && list[size_t(e)].used ? &list[size_t(e)] : nullptr;
}

// An existing system is emptied and used again instead of being replaced. The slots are emptied
// too, so types and emitters must be created anew after this.
void action_partsyst_create(QX_ARGS) {
    RParticleSystem &s = System();
    s.Clear();
    s.depth = ArgReal(args[0]);
    state.Forget();
}
void action_partsyst_destroy(QX_ARGS) {
    ParticleSystemDestroy(state.system);
    // With -1 here, the next call of System makes a new system.
    state.system = -1;
    state.Forget();
}
void action_partsyst_clear(QX_ARGS) {
    // Removes the particles but keeps emitters and slots; without a system there is nothing to
    // clear, and none is made.
    if (RParticleSystem *s = GetParticleSystem(state.system)) s->particles.clear();
}

void SetSize(ParticleType &t, double min, double max, double incr) {
    // The wiggle is reset because the type may be one that was set up before.
    t.size_min = min, t.size_max = max, t.size_incr = incr, t.size_wiggle = 0;
}

void action_parttype_create(QX_ARGS) {
    if (ParticleType *t = MakeType(args[0])) {
        t->shape = ArgInt32(args[1]);
        t->sprite = ArgInt32(args[2]);
        // Written out each time, as a slot that is already in use keeps its type and would
        // otherwise keep its old values.
        t->animate = true, t->stretch = false, t->random_frame = false;
        SetSize(*t, ArgReal(args[3]), ArgReal(args[4]), ArgReal(args[5]));
    }
}
// Sets a shape, a size range and two colours in one action. There is no sprite and no growth, and
// colour kind 1 is the two-colour kind below.
void action_parttype_create_old(QX_ARGS) {
    if (ParticleType *t = MakeType(args[0])) {
        t->shape = ArgInt32(args[1]);
        t->sprite = -1;
        SetSize(*t, ArgReal(args[2]), ArgReal(args[3]), 0);
        t->color_kind = 1;
        t->color[0] = ArgInt32(args[4]), t->color[1] = ArgInt32(args[5]);
    }
}

enum ColourKind : int32_t { ColourTwo = 1, ColourMix = 5 };

void action_parttype_color(QX_ARGS) {
    if (ParticleType *t = TypeIn(args[0])) {
        // Any value but 0 picks the two-colour kind; 0 picks the mix.
        t->color_kind = ArgInt(args[1]) != 0 ? ColourTwo : ColourMix;
        t->color[0] = ArgInt32(args[2]), t->color[1] = ArgInt32(args[3]);
        const double a1 = ArgReal(args[4]), a2 = ArgReal(args[5]);
        // A type has three alpha values and the action gives two, so the middle one is their
        // average: 1 and 0 give 1, 0.5 and 0.
        t->alpha1 = a1, t->alpha2 = (a1 + a2) / 2, t->alpha3 = a2;
    }
}
void action_parttype_life(QX_ARGS) {
    if (ParticleType *t = TypeIn(args[0])) t->life_min = ArgInt32(args[1]), t->life_max = ArgInt32(args[2]);
}
void action_parttype_speed(QX_ARGS) {
    if (ParticleType *t = TypeIn(args[0])) {
        t->speed_min = ArgReal(args[1]), t->speed_max = ArgReal(args[2]);
        // The argument is a slowing down, so its sign is changed: 0.1 lowers the speed by 0.1 per
        // step.
        t->speed_incr = -ArgReal(args[5]), t->speed_wiggle = 0;
        t->dir_min = ArgReal(args[3]), t->dir_max = ArgReal(args[4]), t->dir_incr = 0, t->dir_wiggle = 0;
    }
}
void action_parttype_gravity(QX_ARGS) {
    if (ParticleType *t = TypeIn(args[0])) t->grav_amount = ArgReal(args[1]), t->grav_dir = ArgReal(args[2]);
}
void action_parttype_secondary(QX_ARGS) {
    if (ParticleType *t = TypeIn(args[0])) {
        // The ids are copied now, so the secondary types must be created before this action; an
        // empty slot gives -1. Filling the slot later does not change this type.
        t->step_type = TypeId(args[1]), t->step_number = ArgInt32(args[2]);
        t->death_type = TypeId(args[3]), t->death_number = ArgInt32(args[4]);
    }
}

void action_partemit_create(QX_ARGS) {
    const int slot = Slot(args[0]);
    if (slot < 0) return;
    // Must come before EmitterIn, which finds nothing without a system, and a new system empties
    // the slots.
    RParticleSystem &s = System();
    Emitter *e = EmitterIn(args[0]);
    // An emitter already in the slot is kept with its stream, and just its region and shape
    // change.
    if (!e) {
        size_t i = 0;
        // Looks for the first free place, so that destroyed emitters are used again before the
        // list grows.
        while (i < s.emitters.size() && s.emitters[i].used)
            ++i;
        if (i == s.emitters.size()) s.emitters.emplace_back();
        // Resets a reused place to the defaults, so that no stream of the former emitter lives on.
        s.emitters[i] = Emitter();
        s.emitters[i].used = true;
        state.emitters[size_t(slot)] = int32_t(i);
        // Taken after the list has grown, because growing can move the emitters in memory.
        e = &s.emitters[i];
    }
    e->shape = ArgInt32(args[1]);
    e->xmin = ArgReal(args[2]), e->xmax = ArgReal(args[3]);
    e->ymin = ArgReal(args[4]), e->ymax = ArgReal(args[5]);
    e->distribution = 0;
}
void action_partemit_destroy(QX_ARGS) {
    // Marked as unused rather than erased: erasing would shift the later emitters and make the
    // indices in other slots wrong.
    if (Emitter *e = EmitterIn(args[0])) e->used = false;
    if (const int slot = Slot(args[0]); slot >= 0) state.emitters[size_t(slot)] = -1;
}

// The emitter of the slot for a burst or a stream; the message when there is none.
Emitter *EmitterFor(const RValue &v) {
    Emitter *e = EmitterIn(v);
    if (!e) ReportActionError("The particle emitter must first be created.", false);
    return e;
}
void action_partemit_burst(QX_ARGS) {
    if (!EmitterFor(args[0])) return;
    // EmitterFor has succeeded, so the slot is valid and System returns the existing system, the
    // one the index belongs to.
    EmitterBurst(System(), state.emitters[size_t(Slot(args[0]))], TypeId(args[1]), ArgInt(args[2]));
}
void action_partemit_stream(QX_ARGS) {
    // Just stores what to stream, while a burst acts at once.
    if (Emitter *e = EmitterFor(args[0]))
        e->stream_type = TypeId(args[1]), e->stream_number = ArgInt32(args[2]);
}

// The functions here use neither self nor other, just their arguments and the shared state.
const FunctionRegistrar registrar([] {
    AddFunction("action_partsyst_create", action_partsyst_create, 1);
    AddFunction("action_partsyst_destroy", action_partsyst_destroy, 0);
    AddFunction("action_partsyst_clear", action_partsyst_clear, 0);
    AddFunction("action_parttype_create", action_parttype_create, 6);
    AddFunction("action_parttype_create_old", action_parttype_create_old, 6);
    AddFunction("action_parttype_color", action_parttype_color, 6);
    AddFunction("action_parttype_life", action_parttype_life, 3);
    AddFunction("action_parttype_speed", action_parttype_speed, 6);
    AddFunction("action_parttype_gravity", action_parttype_gravity, 3);
    AddFunction("action_parttype_secondary", action_parttype_secondary, 5);
    AddFunction("action_partemit_create", action_partemit_create, 6);
    AddFunction("action_partemit_destroy", action_partemit_destroy, 1);
    AddFunction("action_partemit_burst", action_partemit_burst, 3);
    AddFunction("action_partemit_stream", action_partemit_stream, 3);
});

} // namespace

} // namespace qx
