// sprite_ and background_ functions: reading and changing the resources, adding them from files, the
// screen and surfaces, duplicating, assigning, merging and deleting them, and their texture ids.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Limits.h"
#include "code/Function_Args.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"
#include "world/Instance_Class.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Reads a flag by a strict comparison: 0.5 is false, 0.51 is true, and NaN is false because the
// comparison fails. Some handlers mix this with ArgFlag, so keep each argument on the conversion
// it uses now.
bool MoreThanHalf(const RValue &v) {
    return ArgReal(v) > 0.5;
}
// Finds the sprite for an argument. Handlers here take a null result as "no such sprite" and test
// it before use.
CSprite *Spr(const RValue &v) {
    return Game().sprites.Get(ArgInt32(v));
}
// The background counterpart of Spr, used in the same way.
CBackground *Back(const RValue &v) {
    return Game().backgrounds.Get(ArgInt32(v));
}
// Adds a default-made object and returns its index. The name is built from the count before the
// addition, so in a list of 7 the new sprite is called "__newsprite7".
template <typename T> int32_t NewSlot(ResourceList<T> &list, const char *prefix) {
    return list.Add(prefix + std::to_string(list.Count()), std::make_unique<T>());
}
// Takes back a slot just made by NewSlot. It removes whatever is last, so nothing else may be
// added to the list between the two calls.
template <typename T> void DropLast(ResourceList<T> &list) {
    list.RemoveLast();
}

// A new image of width x height pixels (sizes below 1 count as 1): refused beyond the image limits
// with an error and the result -1, so no slot is made.
bool NewImageSizeAllowed(const char *function, const RValue &w, const RValue &h, RValue &result) {
    // Sizes are lifted to at least 1 only for this test, so 0 x 50 is judged as 1 x 50. The
    // isfinite tests are needed as well, because infinity or NaN can no longer be recognised once
    // converted to an integer.
    if (ImageSizeAllowed(std::max<int64_t>(ArgInt(w), 1), std::max<int64_t>(ArgInt(h), 1)) &&
        std::isfinite(ArgReal(w)) && std::isfinite(ArgReal(h)))
        return true;
    ReportActionError(std::string("Error in function ") + function + "(): the image would be too large.",
                      false);
    // The helper sets the result itself, so a caller only has to return when it gets false.
    result = RValue(-1.0);
    return false;
}
// A sprite's field, or -1 when it does not exist.
template <typename F> void SpriteField(const RValue &id, RValue &result, F field) {
    // Looked up once; field runs only on a sprite that was found, and its value is turned into a
    // double, so true becomes 1.
    const CSprite *s = Spr(id);
    result = RValue(s ? double(field(*s)) : -1.0);
}

// Copies a rectangle from a surface or from the back buffer. The surface form has the surface
// index in front, so it uses five arguments against four, and what follows in the caller's list
// lies one place further on. The result can be null, which callers test.
std::unique_ptr<CBitmap32> Grab(bool from_surface, const RValue *args) {
    if (from_surface)
        return SurfaceGrab(ArgInt32(args[0]), ArgInt32(args[1]), ArgInt32(args[2]), ArgInt32(args[3]),
                           ArgInt32(args[4]));
    return GrabBackBuffer(ArgInt32(args[0]), ArgInt32(args[1]), ArgInt32(args[2]), ArgInt32(args[3]));
}

void AddSpriteFunctions() {
    AddFunction(
        "sprite_exists", [](QX_ARGS) { result = RValue(Spr(args[0]) ? 1.0 : 0.0); }, 1);
    for (const char *name : {"sprite_get_name", "sprite_name"})
        AddFunction(
            name,
            [](QX_ARGS) {
                // The name comes from the resource list and not from the sprite object, so the
                // existence test guards a separate lookup.
                result = RValue(Spr(args[0]) ? Game().sprites.Name(ArgInt32(args[0]))
                                             : std::string("<undefined>"));
            },
            1);
    AddFunction(
        "sprite_get_number",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.FrameCount(); }); }, 1);
    AddFunction(
        "sprite_get_width", [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.width; }); },
        1);
    AddFunction(
        "sprite_get_height", [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.height; }); },
        1);
    AddFunction(
        "sprite_get_transparent",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return int(s.transparent); }); }, 1);
    AddFunction(
        "sprite_get_smooth",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return int(s.smooth_edges); }); }, 1);
    AddFunction(
        "sprite_get_preload",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return int(s.preload); }); }, 1);
    AddFunction(
        "sprite_get_precise",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return int(s.precise); }); }, 1);
    AddFunction(
        "sprite_get_xoffset",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.xoffset; }); }, 1);
    AddFunction(
        "sprite_get_yoffset",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.yoffset; }); }, 1);
    AddFunction(
        "sprite_get_bbox_mode",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.bbox_mode; }); }, 1);
    AddFunction(
        "sprite_get_bbox_left",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.bbox_left; }); }, 1);
    AddFunction(
        "sprite_get_bbox_right",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.bbox_right; }); }, 1);
    AddFunction(
        "sprite_get_bbox_top",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.bbox_top; }); }, 1);
    AddFunction(
        "sprite_get_bbox_bottom",
        [](QX_ARGS) { SpriteField(args[0], result, [](auto &s) { return s.bbox_bottom; }); }, 1);
    AddFunction(
        "sprite_set_offset",
        [](QX_ARGS) {
            // Changes go through the sprite's own methods instead of its fields. A missing sprite
            // is passed over without an error, unlike in the functions that add, replace or
            // delete.
            if (CSprite *s = Spr(args[0])) s->SetOffset(ArgInt32(args[1]), ArgInt32(args[2]));
        },
        3);
    AddFunction(
        "sprite_set_bbox_mode",
        [](QX_ARGS) {
            if (CSprite *s = Spr(args[0])) s->SetBBoxMode(ArgInt32(args[1]));
        },
        2);
    AddFunction(
        "sprite_set_bbox",
        [](QX_ARGS) {
            if (CSprite *s = Spr(args[0]))
                s->SetBBox(ArgInt32(args[1]), ArgInt32(args[2]), ArgInt32(args[3]), ArgInt32(args[4]));
        },
        5);
    AddFunction(
        "sprite_set_precise",
        [](QX_ARGS) {
            if (CSprite *s = Spr(args[0])) s->SetPrecise(ArgFlag(args[1]));
        },
        2);
    AddFunction(
        "sprite_set_alpha_from_sprite",
        [](QX_ARGS) {
            // Both sprites must exist, otherwise nothing happens and no error is reported.
            CSprite *s = Spr(args[0]), *o = Spr(args[1]);
            if (s && o) s->SetAlphaFrom(*o);
        },
        2);
    AddFunction(
        "sprite_create_from_screen",
        [](QX_ARGS) {
            // The slot is made before the screen is read, so the function returns a valid index
            // even when the grab gives nothing; the sprite then stays as it was default-made.
            const int32_t id = NewSlot(Game().sprites, "__newsprite");
            // args[0] to args[3] are the rectangle, args[4] to args[7] the four flags and args[8]
            // and args[9] the two closing integers.
            if (auto bmp = Grab(false, args))
                Game().sprites.Get(id)->CreateFromBitmap(
                    *bmp, false, MoreThanHalf(args[4]), MoreThanHalf(args[5]), MoreThanHalf(args[6]),
                    MoreThanHalf(args[7]), ArgInt32(args[8]), ArgInt32(args[9]));
            result = RValue(double(id));
        },
        10);
    AddFunction(
        "sprite_create_from_surface",
        [](QX_ARGS) {
            const int32_t id = NewSlot(Game().sprites, "__newsprite");
            // The surface index in args[0] moves everything after it by one, so the flags start at
            // args[5]. The true passed on tells CreateFromBitmap that the pixels come from a
            // surface.
            if (auto bmp = Grab(true, args))
                Game().sprites.Get(id)->CreateFromBitmap(
                    *bmp, true, MoreThanHalf(args[5]), MoreThanHalf(args[6]), MoreThanHalf(args[7]),
                    MoreThanHalf(args[8]), ArgInt32(args[9]), ArgInt32(args[10]));
            result = RValue(double(id));
        },
        11);
    AddFunction(
        "sprite_add_from_screen",
        [](QX_ARGS) {
            CSprite *s = Spr(args[0]);
            if (!s) {
                ReportActionError("Trying to add to non-existing sprite.", false);
                return;
            }
            // Passing args + 1 steps over the sprite index, so Grab finds its rectangle in args[1]
            // to args[4]. When the grab fails the sprite keeps the frames it had.
            if (auto bmp = Grab(false, args + 1)) s->AddFrameFromBitmap(*bmp, false);
        },
        5);
    AddFunction(
        "sprite_add_from_surface",
        [](QX_ARGS) {
            CSprite *s = Spr(args[0]);
            if (!s) {
                ReportActionError("Trying to add to non-existing sprite.", false);
                return;
            }
            // Here Grab reads the surface index from args[1] and the rectangle from args[2] to
            // args[5].
            if (auto bmp = Grab(true, args + 1)) s->AddFrameFromBitmap(*bmp, true);
        },
        6);
    AddFunction(
        "sprite_add",
        [](QX_ARGS) {
            ResourceList<CSprite> &list = Game().sprites;
            // Loading is a method of the sprite, so there has to be an object in the list before
            // the file can be tried.
            const int32_t id = NewSlot(list, "__newsprite");
            if (!list.Get(id)->LoadFromFile(std::string(ArgString(args[0])), ArgInt32(args[1]),
                                            ArgFlag(args[2]), ArgFlag(args[3]), MoreThanHalf(args[4]),
                                            MoreThanHalf(args[5]), ArgInt32(args[6]), ArgInt32(args[7]))) {
                // A failed load takes the new slot away again, so the list is as long as before
                // and later indexes are not shifted by failed attempts.
                DropLast(list);
                result = RValue(-1.0);
                return;
            }
            result = RValue(double(id));
        },
        8);
    AddFunction(
        "sprite_replace",
        [](QX_ARGS) {
            ResourceList<CSprite> &list = Game().sprites;
            const int32_t id = ArgInt32(args[0]);
            // Only the range is tested, not whether a sprite is there: the index of a deleted
            // sprite can be filled again, but an index past the end cannot.
            if (id < 0 || id >= list.Count()) {
                ReportActionError("Trying to replace non-existing sprite.", false);
                return;
            }
            // Gives an empty slot a fresh sprite, because the next line calls a method on whatever
            // Get returns.
            if (!list.Exists(id)) list.Set(id, std::make_unique<CSprite>());
            const bool ok = list.Get(id)->LoadFromFile(
                std::string(ArgString(args[1])), ArgInt32(args[2]), ArgFlag(args[3]), ArgFlag(args[4]),
                MoreThanHalf(args[5]), MoreThanHalf(args[6]), ArgInt32(args[7]), ArgInt32(args[8]));
            // The result is 1 or 0 for the load itself. Unlike sprite_add, a failure does not
            // remove the slot.
            result = RValue(ok ? 1.0 : 0.0);
        },
        9);
    AddFunction(
        "sprite_delete",
        [](QX_ARGS) {
            ResourceList<CSprite> &list = Game().sprites;
            CSprite *s = Spr(args[0]);
            if (!s) {
                ReportActionError("Trying to delete non-existing sprite.", false);
                return;
            }
            // Textures are freed while the pointer is still good; after Remove the sprite must not
            // be used through s.
            s->FreeTextures();
            list.Remove(ArgInt32(args[0]));
            result = RValue(1.0);
        },
        1);
    AddFunction(
        "sprite_duplicate",
        [](QX_ARGS) {
            CSprite *s = Spr(args[0]);
            if (!s) {
                ReportActionError("Trying to duplicate non-existing sprite.", false);
                return;
            }
            const int32_t id = NewSlot(Game().sprites, "__newsprite");
            // The source is looked up again by its index, because NewSlot has changed the list
            // since s was fetched. The slot must come first, as its index is where the copy goes.
            Game().sprites.Get(id)->AssignFrom(*Game().sprites.Get(ArgInt32(args[0])));
            result = RValue(double(id));
        },
        1);
    AddFunction(
        "sprite_assign",
        [](QX_ARGS) {
            ResourceList<CSprite> &list = Game().sprites;
            const int32_t dst = ArgInt32(args[0]);
            CSprite *src = Spr(args[1]);
            // The source has to exist, but the target only has to lie inside the list, so a sprite
            // can be assigned to a slot that was emptied earlier.
            if (!src || dst < 0 || dst >= list.Count()) {
                ReportActionError("Error assigning a sprite.", false);
                return;
            }
            // The slot filled here cannot be the source's own, since the source was found to
            // exist; src therefore stays valid.
            if (!list.Exists(dst)) list.Set(dst, std::make_unique<CSprite>());
            list.Get(dst)->AssignFrom(*src);
        },
        2);
    AddFunction(
        "sprite_merge",
        [](QX_ARGS) {
            // The first argument is the one that changes. It is also tested first, so with both
            // missing only the "merge to" error appears.
            CSprite *a = Spr(args[0]), *b = Spr(args[1]);
            if (!a) {
                ReportActionError("Trying to merge to non-existing sprite.", false);
                return;
            }
            if (!b) {
                ReportActionError("Trying to merge from non-existing sprite.", false);
                return;
            }
            a->MergeFrom(*b);
        },
        2);
    AddFunction(
        "sprite_get_texture",
        [](CInstance *self, CInstance *, int, RValue &result, RValue *args) {
            const CSprite *s = Spr(args[0]);
            if (!s) {
                ReportActionError("Trying to get texture from non-existing sprite.", false);
                return;
            }
            int64_t frame = ArgInt(args[1]);
            // A negative frame means the current one of the calling instance: with image_index 2.7
            // the frame is 2. Without an instance it falls back to 0.
            if (frame < 0) frame = self ? int64_t(std::floor(self->image_index)) : 0;
            // The frame is clamped before it is narrowed to 32 bits. A plain cast would turn
            // 4294967296 into 0 and pick a wrong frame, while the clamp makes it 2147483647.
            result = RValue(double(s->GetTexture(int32_t(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX)))));
        },
        2);
}

// Works as SpriteField does, on the background list: one lookup, then the field as a double, or
// -1.
template <typename F> void BackgroundField(const RValue &id, RValue &result, F field) {
    const CBackground *b = Back(id);
    result = RValue(b ? double(field(*b)) : -1.0);
}

void AddBackgroundFunctions() {
    AddFunction(
        "background_exists", [](QX_ARGS) { result = RValue(Back(args[0]) ? 1.0 : 0.0); }, 1);
    for (const char *name : {"background_get_name", "background_name"})
        AddFunction(
            name,
            [](QX_ARGS) {
                // As for sprites, the list holds the name and a missing background gives the same
                // fixed text.
                result = RValue(Back(args[0]) ? Game().backgrounds.Name(ArgInt32(args[0]))
                                              : std::string("<undefined>"));
            },
            1);
    AddFunction(
        "background_get_width",
        [](QX_ARGS) { BackgroundField(args[0], result, [](auto &b) { return b.width; }); }, 1);
    AddFunction(
        "background_get_height",
        [](QX_ARGS) { BackgroundField(args[0], result, [](auto &b) { return b.height; }); }, 1);
    AddFunction(
        "background_get_transparent",
        [](QX_ARGS) { BackgroundField(args[0], result, [](auto &b) { return int(b.transparent); }); }, 1);
    AddFunction(
        "background_get_smooth",
        [](QX_ARGS) { BackgroundField(args[0], result, [](auto &b) { return int(b.smooth_edges); }); }, 1);
    AddFunction(
        "background_get_preload",
        [](QX_ARGS) { BackgroundField(args[0], result, [](auto &b) { return int(b.preload); }); }, 1);
    AddFunction(
        "background_set_alpha_from_background",
        [](QX_ARGS) {
            // Does nothing unless both backgrounds exist, and reports no error.
            CBackground *b = Back(args[0]), *o = Back(args[1]);
            if (b && o) b->SetAlphaFrom(*o);
        },
        2);
    AddFunction(
        "background_create_from_screen",
        [](QX_ARGS) {
            // As with sprites, the slot comes first and its index is returned even if the grab
            // gives no bitmap.
            const int32_t id = NewSlot(Game().backgrounds, "__newbackground");
            if (auto bmp = Grab(false, args))
                Game().backgrounds.Get(id)->CreateFromBitmap(*bmp, false, MoreThanHalf(args[4]),
                                                             MoreThanHalf(args[5]), MoreThanHalf(args[6]));
            result = RValue(double(id));
        },
        7);
    AddFunction(
        "background_create_from_surface",
        [](QX_ARGS) {
            const int32_t id = NewSlot(Game().backgrounds, "__newbackground");
            // With the surface index in front the three flags move to args[5] to args[7].
            if (auto bmp = Grab(true, args))
                Game().backgrounds.Get(id)->CreateFromBitmap(*bmp, true, MoreThanHalf(args[5]),
                                                             MoreThanHalf(args[6]), MoreThanHalf(args[7]));
            result = RValue(double(id));
        },
        8);
    AddFunction(
        "background_create_color",
        [](QX_ARGS) {
            // The test runs before NewSlot, so a refused size leaves the list untouched; the
            // result already holds -1 on return.
            if (!NewImageSizeAllowed("background_create_color", args[0], args[1], result)) return;
            const int32_t id = NewSlot(Game().backgrounds, "__newbackground");
            // CreateColor gets the sizes as the script gave them, since the lifting to 1 in the
            // check was only for the check.
            Game().backgrounds.Get(id)->CreateColor(ArgInt32(args[0]), ArgInt32(args[1]), ArgInt32(args[2]),
                                                    MoreThanHalf(args[3]));
            result = RValue(double(id));
        },
        4);
    AddFunction(
        "background_create_gradient",
        [](QX_ARGS) {
            // The same guard as for a plain colour, and again it has to stand before the slot is
            // made.
            if (!NewImageSizeAllowed("background_create_gradient", args[0], args[1], result)) return;
            const int32_t id = NewSlot(Game().backgrounds, "__newbackground");
            // Width and height are followed by three integers and one flag, so the flag is args[5]
            // here and args[3] in background_create_color.
            Game().backgrounds.Get(id)->CreateGradient(ArgInt32(args[0]), ArgInt32(args[1]),
                                                       ArgInt32(args[2]), ArgInt32(args[3]),
                                                       ArgInt32(args[4]), MoreThanHalf(args[5]));
            result = RValue(double(id));
        },
        6);
    AddFunction(
        "background_add",
        [](QX_ARGS) {
            ResourceList<CBackground> &list = Game().backgrounds;
            const int32_t id = NewSlot(list, "__newbackground");
            // Takes four arguments where sprite_add takes eight: the file name, two flags read by
            // ArgFlag and one read by MoreThanHalf.
            if (!list.Get(id)->LoadFromFile(std::string(ArgString(args[0])), ArgFlag(args[1]),
                                            ArgFlag(args[2]), MoreThanHalf(args[3]))) {
                // Nothing was added since NewSlot, so the last entry is the one that failed to
                // load.
                DropLast(list);
                result = RValue(-1.0);
                return;
            }
            result = RValue(double(id));
        },
        4);
    AddFunction(
        "background_replace",
        [](QX_ARGS) {
            ResourceList<CBackground> &list = Game().backgrounds;
            const int32_t id = ArgInt32(args[0]);
            // As in sprite_replace, a slot inside the list counts as replaceable even when its
            // background has been deleted.
            if (id < 0 || id >= list.Count()) {
                ReportActionError("Trying to replace non-existing background.", false);
                return;
            }
            // Without this an emptied slot would have no object to load the file into.
            if (!list.Exists(id)) list.Set(id, std::make_unique<CBackground>());
            const bool ok = list.Get(id)->LoadFromFile(
                std::string(ArgString(args[1])), ArgFlag(args[2]), ArgFlag(args[3]), MoreThanHalf(args[4]));
            // A failed load reports 0 and the slot stays in the list, so the index can be used for
            // another try.
            result = RValue(ok ? 1.0 : 0.0);
        },
        5);
    AddFunction(
        "background_delete",
        [](QX_ARGS) {
            ResourceList<CBackground> &list = Game().backgrounds;
            CBackground *b = Back(args[0]);
            if (!b) {
                ReportActionError("Trying to delete non-existing background.", false);
                return;
            }
            // Must come before Remove, which ends the use of b. A background frees one texture,
            // where a sprite frees several.
            b->FreeTexture();
            list.Remove(ArgInt32(args[0]));
            result = RValue(1.0);
        },
        1);
    AddFunction(
        "background_duplicate",
        [](QX_ARGS) {
            if (!Back(args[0])) {
                ReportActionError("Trying to duplicate non-existing background.", false);
                return;
            }
            const int32_t id = NewSlot(Game().backgrounds, "__newbackground");
            // Source and copy are both fetched after the slot is added, so neither pointer dates
            // from before the list changed.
            Game().backgrounds.Get(id)->AssignFrom(*Game().backgrounds.Get(ArgInt32(args[0])));
            result = RValue(double(id));
        },
        1);
    AddFunction(
        "background_assign",
        [](QX_ARGS) {
            ResourceList<CBackground> &list = Game().backgrounds;
            const int32_t dst = ArgInt32(args[0]);
            CBackground *src = Back(args[1]);
            // One message covers a missing source and a target outside the list; the result is not
            // written in either case, nor on success.
            if (!src || dst < 0 || dst >= list.Count()) {
                ReportActionError("Error assigning a background.", false);
                return;
            }
            // An emptied target gets a new object first, so that AssignFrom has something to copy
            // into.
            if (!list.Exists(dst)) list.Set(dst, std::make_unique<CBackground>());
            list.Get(dst)->AssignFrom(*src);
        },
        2);
    AddFunction(
        "background_get_texture",
        [](QX_ARGS) {
            const CBackground *b = Back(args[0]);
            if (!b) {
                ReportActionError("Trying to get texture from non-existing background.", false);
                return;
            }
            // A background has no frames to choose from, so no frame argument or calling instance
            // is needed as in sprite_get_texture. A missing background leaves the result unset
            // after the error.
            result = RValue(double(b->GetTexture()));
        },
        1);
}

// Two separate objects register the two families. They are built in this order, and neither group
// needs the other to be registered first.
const FunctionRegistrar sprites(AddSpriteFunctions);
const FunctionRegistrar backgrounds(AddBackgroundFunctions);

} // namespace

} // namespace qx
