// part_ functions: particle types, particle systems and their particles, emitters, attractors,
// destroyers, deflectors and changers. None of them reports an error: an index that names nothing
// in use makes a function do nothing.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "graphics/Particle_Main.h"

#include <vector>

namespace qx {

namespace {

// Taking a double lets handlers pass an index, a count or a plain 1 or 0 alike and still store a
// real number in the result.
void SetReal(RValue &result, double v) {
    result = RValue(v);
}

// Finds the type named by the first argument. Handlers test the pointer and skip their work when
// it is null, which is how a wrong index comes to have no effect.
ParticleType *TypeArg(const RValue *args) {
    return GetParticleType(ArgInt(args[0]));
}
// The same lookup for systems. Element functions use it too, since their first argument is the
// system and not the element.
RParticleSystem *SystemArg(const RValue *args) {
    return GetParticleSystem(ArgInt(args[0]));
}

// Gives the element at index, or null when the index is out of range or its slot is not in use.
// The pointer points into the vector, so it must not be kept over a create or destroy_all, which
// can move or remove the elements.
template <typename E> E *Element(std::vector<E> &list, int64_t index) {
    // The range tests must come before the look at used, because operator[] checks nothing. With
    // three elements, index 3 stops at the size test and index -1 at the first one.
    if (index < 0 || uint64_t(index) >= list.size() || !list[size_t(index)].used) return nullptr;
    return &list[size_t(index)];
}

// The element of the list named by (ps, ind) in the first two arguments.
template <typename E, std::vector<E> RParticleSystem::*List> E *ElementArg(const RValue *args) {
    RParticleSystem *s = SystemArg(args);
    // List is a pointer to member fixed at compile time, so s->*List picks, say, the emitters of
    // this system. A missing system gives null just as a missing element does.
    return s ? Element(s->*List, ArgInt(args[1])) : nullptr;
}

// The five slot functions every kind of element has.
template <typename E, std::vector<E> RParticleSystem::*List>
void AddElementFunctions(const std::string &kind) {
    // Kind is the word inside the script names: "emitter" gives part_emitter_create,
    // part_emitter_destroy and so on.
    const std::string prefix = "part_" + kind + "_";
    AddFunction(
        prefix + "create",
        [](QX_ARGS) {
            RParticleSystem *s = SystemArg(args);
            // Create is the one slot function that answers -1 for a missing system, since 0 is a
            // valid element index.
            if (!s) return SetReal(result, -1);
            std::vector<E> &list = s->*List;
            // Looks for the lowest slot not in use. With slots 0 and 2 in use and 1 destroyed the
            // new element gets 1; with all three in use it gets 3.
            size_t i = 0;
            while (i < list.size() && list[i].used)
                ++i;
            // Reaching the end means that no slot was free, so the list grows by one and i now
            // names the new last element.
            if (i == list.size()) list.emplace_back();
            // A reused slot still holds the values of the destroyed element, so it is overwritten
            // with defaults. The used flag must be set after this, as the assignment replaces the
            // whole element.
            list[i] = E();
            list[i].used = true;
            SetReal(result, double(i));
        },
        1);
    AddFunction(
        prefix + "destroy",
        [](QX_ARGS) {
            // Only the flag is cleared and the slot stays in the list, so the indexes of the other
            // elements do not shift.
            if (E *e = ElementArg<E, List>(args)) e->used = false;
        },
        2);
    AddFunction(
        prefix + "destroy_all",
        [](QX_ARGS) {
            // Empties the list itself instead of clearing flags, so earlier indexes become invalid
            // and the next create starts again at 0.
            if (RParticleSystem *s = SystemArg(args)) (s->*List).clear();
        },
        1);
    AddFunction(
        prefix + "exists", [](QX_ARGS) { SetReal(result, ElementArg<E, List>(args) ? 1 : 0); }, 2);
    AddFunction(
        prefix + "clear",
        [](QX_ARGS) {
            // Brings the element back to its defaults under the same index. The flag is set again
            // afterwards because E() has overwritten it along with the rest.
            if (E *e = ElementArg<E, List>(args)) {
                *e = E();
                e->used = true;
            }
        },
        2);
}

// Stores how the colours are to be read and then count colours from args[1] on. With kind 2 and
// count 3, args[1] to args[3] go to color[0] to color[2]; entries past count keep what they held
// before.
void SetColours(ParticleType &t, int32_t kind, const RValue *args, int count) {
    t.color_kind = kind;
    for (int i = 0; i < count; ++i)
        t.color[i] = ArgInt32(args[i + 1]);
}

void AddTypeFunctions() {
    AddFunction(
        "part_type_create", [](QX_ARGS) { SetReal(result, ParticleTypeCreate()); }, 0);
    // The index goes straight to ParticleTypeDestroy without the TypeArg test the other handlers
    // make, so dealing with a wrong index is left to that function.
    AddFunction(
        "part_type_destroy", [](QX_ARGS) { ParticleTypeDestroy(ArgInt(args[0])); }, 1);
    AddFunction(
        "part_type_exists", [](QX_ARGS) { SetReal(result, TypeArg(args) ? 1 : 0); }, 1);
    AddFunction(
        "part_type_clear",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) t->Reset();
        },
        1);
    AddFunction(
        "part_type_shape",
        [](QX_ARGS) {
            // Choosing a shape also drops a sprite set earlier. The reverse does not hold:
            // part_type_sprite leaves the shape field alone.
            if (ParticleType *t = TypeArg(args)) t->shape = ArgInt32(args[1]), t->sprite = -1;
        },
        2);
    AddFunction(
        "part_type_sprite",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                // The sprite index is stored as given, without a check here that such a sprite
                // exists.
                t->sprite = ArgInt32(args[1]);
                t->animate = ArgFlag(args[2]);
                t->stretch = ArgFlag(args[3]);
                t->random_frame = ArgFlag(args[4]);
            }
        },
        5);
    AddFunction(
        "part_type_size",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                // Both limits are stored in the order given; a minimum above the maximum is not
                // swapped. The same goes for the speed, direction, orientation and life setters.
                t->size_min = ArgReal(args[1]), t->size_max = ArgReal(args[2]);
                t->size_incr = ArgReal(args[3]), t->size_wiggle = ArgReal(args[4]);
            }
        },
        5);
    AddFunction(
        "part_type_scale",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) t->xscale = ArgReal(args[1]), t->yscale = ArgReal(args[2]);
        },
        3);
    AddFunction(
        "part_type_life",
        [](QX_ARGS) {
            // Life is read as whole numbers, unlike the real limits of size and speed.
            if (ParticleType *t = TypeArg(args))
                t->life_min = ArgInt32(args[1]), t->life_max = ArgInt32(args[2]);
        },
        3);
    AddFunction(
        "part_type_step",
        [](QX_ARGS) {
            // Argument order is number first, then type, for both step and death. The type index
            // is not checked at this point.
            if (ParticleType *t = TypeArg(args))
                t->step_number = ArgInt32(args[1]), t->step_type = ArgInt32(args[2]);
        },
        3);
    AddFunction(
        "part_type_death",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args))
                t->death_number = ArgInt32(args[1]), t->death_type = ArgInt32(args[2]);
        },
        3);
    AddFunction(
        "part_type_speed",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                t->speed_min = ArgReal(args[1]), t->speed_max = ArgReal(args[2]);
                t->speed_incr = ArgReal(args[3]), t->speed_wiggle = ArgReal(args[4]);
            }
        },
        5);
    AddFunction(
        "part_type_direction",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                t->dir_min = ArgReal(args[1]), t->dir_max = ArgReal(args[2]);
                t->dir_incr = ArgReal(args[3]), t->dir_wiggle = ArgReal(args[4]);
            }
        },
        5);
    AddFunction(
        "part_type_orientation",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                t->ang_min = ArgReal(args[1]), t->ang_max = ArgReal(args[2]);
                t->ang_incr = ArgReal(args[3]), t->ang_wiggle = ArgReal(args[4]);
                // Orientation has one more argument than direction: a flag after the four reals.
                t->ang_relative = ArgFlag(args[5]);
            }
        },
        6);
    AddFunction(
        "part_type_gravity",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args))
                t->grav_amount = ArgReal(args[1]), t->grav_dir = ArgReal(args[2]);
        },
        3);
    AddFunction(
        "part_type_color1",
        [](QX_ARGS) {
            // The second argument of SetColours is the colour kind. The handlers use 0, 1 and 2
            // for one, two and three colours, 3 and 4 for the six-number forms and 5 for the mix;
            // code reading color has to go by the same numbers.
            if (ParticleType *t = TypeArg(args)) SetColours(*t, 0, args, 1);
        },
        2);
    AddFunction(
        "part_type_color2",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) SetColours(*t, 1, args, 2);
        },
        3);
    // One handler serves two names, so part_type_color needs three colours just like
    // part_type_color3.
    const FunctionHandler colour3 = [](QX_ARGS) {
        if (ParticleType *t = TypeArg(args)) SetColours(*t, 2, args, 3);
    };
    AddFunction("part_type_color3", colour3, 4);
    AddFunction("part_type_color", colour3, 4);
    AddFunction(
        "part_type_color_mix",
        [](QX_ARGS) {
            // Stores two colours exactly as part_type_color2 does; only the kind, 5 instead of 1,
            // tells the two apart later.
            if (ParticleType *t = TypeArg(args)) SetColours(*t, 5, args, 2);
        },
        3);
    AddFunction(
        "part_type_color_rgb",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                // Fills six entries of color from args[1] to args[6]. SetColours is not used
                // because it reads integers, while these values are read as reals.
                t->color_kind = 3;
                for (int i = 0; i < 6; ++i)
                    t->color[i] = ArgReal(args[i + 1]);
            }
        },
        7);
    AddFunction(
        "part_type_color_hsv",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                // The same six-entry layout as the rgb form, so the kind must be set with the
                // values or they would be read in the wrong way.
                t->color_kind = 4;
                for (int i = 0; i < 6; ++i)
                    t->color[i] = ArgReal(args[i + 1]);
            }
        },
        7);
    AddFunction(
        "part_type_alpha1",
        [](QX_ARGS) {
            // The chain sets the three fields to one value, so the type needs no separate mark for
            // a constant alpha.
            if (ParticleType *t = TypeArg(args)) t->alpha1 = t->alpha2 = t->alpha3 = ArgReal(args[1]);
        },
        2);
    AddFunction(
        "part_type_alpha2",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) {
                // Two values are spread over three fields by putting their average in the middle:
                // 1 and 0 give 1, 0.5 and 0. The alpha functions therefore differ only in how they
                // fill the same fields.
                const double a1 = ArgReal(args[1]), a2 = ArgReal(args[2]);
                t->alpha1 = a1, t->alpha2 = (a1 + a2) / 2, t->alpha3 = a2;
            }
        },
        3);
    // Shared by part_type_alpha3 and part_type_alpha, which both take the three values as they
    // are.
    const FunctionHandler alpha3 = [](QX_ARGS) {
        if (ParticleType *t = TypeArg(args))
            t->alpha1 = ArgReal(args[1]), t->alpha2 = ArgReal(args[2]), t->alpha3 = ArgReal(args[3]);
    };
    AddFunction("part_type_alpha3", alpha3, 4);
    AddFunction("part_type_alpha", alpha3, 4);
    AddFunction(
        "part_type_blend",
        [](QX_ARGS) {
            if (ParticleType *t = TypeArg(args)) t->additive = ArgFlag(args[1]);
        },
        2);
}

void AddSystemFunctions() {
    AddFunction(
        "part_system_create", [](QX_ARGS) { SetReal(result, ParticleSystemCreate()); }, 0);
    // As with types, the index is passed on unchecked and ParticleSystemDestroy has to deal with
    // one that is not in use.
    AddFunction(
        "part_system_destroy", [](QX_ARGS) { ParticleSystemDestroy(ArgInt(args[0])); }, 1);
    AddFunction(
        "part_system_exists", [](QX_ARGS) { SetReal(result, SystemArg(args) ? 1 : 0); }, 1);
    AddFunction(
        "part_system_clear",
        [](QX_ARGS) {
            if (RParticleSystem *s = SystemArg(args)) s->Clear();
        },
        1);
    AddFunction(
        "part_system_draw_order",
        [](QX_ARGS) {
            if (RParticleSystem *s = SystemArg(args)) s->old_to_new = ArgFlag(args[1]);
        },
        2);
    AddFunction(
        "part_system_depth",
        [](QX_ARGS) {
            if (RParticleSystem *s = SystemArg(args)) s->depth = ArgReal(args[1]);
        },
        2);
    AddFunction(
        "part_system_position",
        [](QX_ARGS) {
            // Only the position of the system is set; the particles it holds are not touched by
            // this call.
            if (RParticleSystem *s = SystemArg(args)) s->x = ArgReal(args[1]), s->y = ArgReal(args[2]);
        },
        3);
    AddFunction(
        "part_system_automatic_update",
        [](QX_ARGS) {
            if (RParticleSystem *s = SystemArg(args)) s->automatic_update = ArgFlag(args[1]);
        },
        2);
    AddFunction(
        "part_system_automatic_draw",
        [](QX_ARGS) {
            if (RParticleSystem *s = SystemArg(args)) s->automatic_draw = ArgFlag(args[1]);
        },
        2);
    AddFunction(
        "part_system_update",
        [](QX_ARGS) {
            // Updates the system whenever it is called, without looking at automatic_update. A
            // script that leaves the flag on gets this update on top of the automatic ones.
            if (RParticleSystem *s = SystemArg(args)) UpdateSystem(*s);
        },
        1);
    AddFunction(
        "part_system_drawit",
        [](QX_ARGS) {
            // Likewise draws at once whatever automatic_draw says.
            if (RParticleSystem *s = SystemArg(args)) DrawSystem(*s);
        },
        1);
    AddFunction(
        "part_particles_create",
        [](QX_ARGS) {
            RParticleSystem *s = SystemArg(args);
            const int64_t n = ArgInt(args[4]);
            // A count of zero or less creates nothing. The count stays 64 bits wide, while the
            // particle type is cut to 32.
            if (s && n > 0) CreateParticles(*s, ArgReal(args[1]), ArgReal(args[2]), ArgInt32(args[3]), n);
        },
        5);
    AddFunction(
        "part_particles_create_color",
        [](QX_ARGS) {
            RParticleSystem *s = SystemArg(args);
            const int64_t n = ArgInt(args[5]);
            if (!s || n <= 0) return;
            // The size before the call marks where the new particles begin, which relies on
            // CreateParticles appending at the end. An index is kept and not a pointer, because
            // growing the vector can move its elements.
            const size_t first = s->particles.size();
            CreateParticles(*s, ArgReal(args[1]), ArgReal(args[2]), ArgInt32(args[3]), n);
            const int32_t colour = ArgInt32(args[4]);
            // Runs to the size found now and not to first + n, so it fits however many were really
            // added. With 10 particles before and 5 added, indexes 10 to 14 get the colour and the
            // older ones keep theirs.
            for (size_t i = first; i < s->particles.size(); ++i)
                s->particles[i].color = colour;
        },
        6);
    AddFunction(
        "part_particles_clear",
        [](QX_ARGS) {
            // Removes the particles only; the system's emitters, attractors and other elements
            // stay.
            if (RParticleSystem *s = SystemArg(args)) s->particles.clear();
        },
        1);
    AddFunction(
        "part_particles_count",
        [](QX_ARGS) {
            const RParticleSystem *s = SystemArg(args);
            // A missing system counts as 0 particles and not -1, so a script must ask
            // part_system_exists to tell it from an empty one.
            SetReal(result, s ? double(s->particles.size()) : 0);
        },
        1);
}

void AddElementSetters() {
    AddFunction(
        "part_emitter_region",
        [](QX_ARGS) {
            // System and element take args[0] and args[1], so the values of these setters start at
            // args[2].
            if (Emitter *e = ElementArg<Emitter, &RParticleSystem::emitters>(args)) {
                // Regions come as xmin, xmax, ymin, ymax and not as two corner points. The
                // destroyer, deflector and changer regions use the same order, and none of them
                // sorts the limits.
                e->xmin = ArgReal(args[2]), e->xmax = ArgReal(args[3]);
                e->ymin = ArgReal(args[4]), e->ymax = ArgReal(args[5]);
                e->shape = ArgInt32(args[6]), e->distribution = ArgInt32(args[7]);
            }
        },
        8);
    AddFunction(
        "part_emitter_burst",
        [](QX_ARGS) {
            // Unlike its neighbours this passes the system and the raw emitter index on, so
            // testing the index is the business of EmitterBurst.
            if (RParticleSystem *s = SystemArg(args))
                EmitterBurst(*s, ArgInt(args[1]), ArgInt32(args[2]), ArgInt(args[3]));
        },
        4);
    AddFunction(
        "part_emitter_stream",
        [](QX_ARGS) {
            // Only records the type and number in the emitter; this call creates no particles
            // itself, in contrast to part_emitter_burst.
            if (Emitter *e = ElementArg<Emitter, &RParticleSystem::emitters>(args))
                e->stream_type = ArgInt32(args[2]), e->stream_number = ArgInt32(args[3]);
        },
        4);
    AddFunction(
        "part_attractor_position",
        [](QX_ARGS) {
            if (Attractor *a = ElementArg<Attractor, &RParticleSystem::attractors>(args))
                a->x = ArgReal(args[2]), a->y = ArgReal(args[3]);
        },
        4);
    AddFunction(
        "part_attractor_force",
        [](QX_ARGS) {
            if (Attractor *a = ElementArg<Attractor, &RParticleSystem::attractors>(args)) {
                a->force = ArgReal(args[2]), a->dist = ArgReal(args[3]);
                // The kind is stored as a bare number, with no check against the known kinds here.
                a->kind = ArgInt32(args[4]), a->additive = ArgFlag(args[5]);
            }
        },
        6);
    AddFunction(
        "part_destroyer_region",
        [](QX_ARGS) {
            if (Destroyer *d = ElementArg<Destroyer, &RParticleSystem::destroyers>(args)) {
                // Laid out like the emitter region but without a distribution, hence seven
                // arguments instead of eight.
                d->xmin = ArgReal(args[2]), d->xmax = ArgReal(args[3]);
                d->ymin = ArgReal(args[4]), d->ymax = ArgReal(args[5]);
                d->shape = ArgInt32(args[6]);
            }
        },
        7);
    AddFunction(
        "part_deflector_region",
        [](QX_ARGS) {
            if (Deflector *d = ElementArg<Deflector, &RParticleSystem::deflectors>(args)) {
                // A deflector has no shape argument; its region is given by the four limits alone.
                d->xmin = ArgReal(args[2]), d->xmax = ArgReal(args[3]);
                d->ymin = ArgReal(args[4]), d->ymax = ArgReal(args[5]);
            }
        },
        6);
    AddFunction(
        "part_deflector_kind",
        [](QX_ARGS) {
            if (Deflector *d = ElementArg<Deflector, &RParticleSystem::deflectors>(args))
                d->kind = ArgInt32(args[2]);
        },
        3);
    AddFunction(
        "part_deflector_friction",
        [](QX_ARGS) {
            if (Deflector *d = ElementArg<Deflector, &RParticleSystem::deflectors>(args))
                d->friction = ArgReal(args[2]);
        },
        3);
    AddFunction(
        "part_changer_region",
        [](QX_ARGS) {
            if (Changer *c = ElementArg<Changer, &RParticleSystem::changers>(args)) {
                c->xmin = ArgReal(args[2]), c->xmax = ArgReal(args[3]);
                c->ymin = ArgReal(args[4]), c->ymax = ArgReal(args[5]);
                c->shape = ArgInt32(args[6]);
            }
        },
        7);
    AddFunction(
        "part_changer_types",
        [](QX_ARGS) {
            // Both type indexes are stored without a test, so they may name types that do not
            // exist at this moment.
            if (Changer *c = ElementArg<Changer, &RParticleSystem::changers>(args))
                c->type1 = ArgInt32(args[2]), c->type2 = ArgInt32(args[3]);
        },
        4);
    AddFunction(
        "part_changer_kind",
        [](QX_ARGS) {
            if (Changer *c = ElementArg<Changer, &RParticleSystem::changers>(args))
                c->kind = ArgInt32(args[2]);
        },
        3);
}

// The type is private to this file and has one instance, whose constructor registers the functions
// while the program's static objects are set up.
const struct FunctionRegistrar {
    FunctionRegistrar() {
        AddTypeFunctions();
        AddSystemFunctions();
        // Each of these five lines instantiates the template for one element list and adds five
        // functions, 25 in all. The word, the element type and the list member must belong
        // together, as the word alone decides the script names.
        AddElementFunctions<Emitter, &RParticleSystem::emitters>("emitter");
        AddElementFunctions<Attractor, &RParticleSystem::attractors>("attractor");
        AddElementFunctions<Destroyer, &RParticleSystem::destroyers>("destroyer");
        AddElementFunctions<Deflector, &RParticleSystem::deflectors>("deflector");
        AddElementFunctions<Changer, &RParticleSystem::changers>("changer");
        // Adds what the shared template cannot: the setters and actions peculiar to a single kind.
        AddElementSetters();
    }
} function_registrar;

} // namespace

} // namespace qx
