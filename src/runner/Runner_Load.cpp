// The container, the main block and the resource sections.
#include "runner/Runner_Load.h"

#include "code/Code_Limits.h"

#include <functional>

namespace qx {

namespace {

// Turns a game file into GameData and back. ReadContainer checks the outer header, takes the
// embedded files and hands over the main block as a stream, which ReadMainBlock then decodes into
// settings, resource lists and room order. WriteMainBlock and WriteContainer emit the same fields
// in the same order, and WriteGameFile runs one after the other. No section stores its length, so
// reader and writer must change together: one field too many or too few shifts everything after
// it. Refused values come back as a message, while data that runs out or does not inflate throws
// StreamError.
constexpr int32_t SoundSectionVersion = 400;
constexpr int32_t SpriteSectionVersion = 400;
constexpr int32_t BackgroundSectionVersion = 400;
constexpr int32_t PathSectionVersion = 420;
constexpr int32_t ScriptSectionVersion = 400;
constexpr int32_t FontSectionVersion = 540;
constexpr int32_t TimeLineSectionVersion = 500;
constexpr int32_t ObjectSectionVersion = 400;
constexpr int32_t RoomSectionVersion = 420;
constexpr int32_t LibraryInitVersion = 500;
constexpr int32_t RoomOrderVersion = 540;
constexpr const char *EndOfFiles = "READY";
// An empty slot costs 4 bytes of data but a pointer and a name in memory; no editor makes this many
// resources of one kind, so a larger count is damaged data.
constexpr int32_t MaxResourceSlots = 1000000;

// A count of items that take at least min_bytes each; -1 when it is negative or the rest of the
// stream cannot hold that many, so damaged data is refused before anything is made for it.
int32_t ReadCount(CStream &s, size_t min_bytes) {
    const int32_t n = s.ReadInt();
    // The product is taken in 64 bits so that a large count cannot wrap to a small one. With 10
    // bytes left and min_bytes 4, a count of 2 passes (8 bytes) and 3 gives -1 (12 bytes).
    return n >= 0 && uint64_t(n) * min_bytes <= s.Remaining() ? n : -1;
}

// Reads a section of slots; load reads one record into a fresh object.
template <typename T, typename Load>
bool ReadSection(CStream &s, ResourceList<T> &list, int32_t version, Load load) {
    list.Clear();
    if (s.ReadInt() != version) return false;
    // Every slot starts with its 4-byte flag.
    const int32_t n = ReadCount(s, 4);
    if (n < 0 || n > MaxResourceSlots) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!s.ReadBool()) {
            // An empty slot still takes its place in the list, because resources are looked up by
            // slot index; skipping it would shift the ones after it.
            list.Add("", nullptr);
            continue;
        }
        std::string name = s.ReadString();
        auto item = std::make_unique<T>();
        // The reference is taken before item is moved away. It stays good because only the pointer
        // changes hands, not the object on the heap. The record joins the list before it is
        // loaded, so a failed load leaves it there half filled.
        T &loaded = *item;
        list.Add(std::move(name), std::move(item));
        if (!load(loaded)) return false;
    }
    return true;
}

// The mirror of ReadSection: version, slot count, then a flag for each slot, with name and record
// only behind a set flag. The name of an empty slot is not written and reads back as "".
template <typename T> void WriteSection(CStream &s, const ResourceList<T> &list, int32_t version) {
    s.WriteInt(version);
    s.WriteInt(list.Count());
    for (int32_t i = 0; i < list.Count(); ++i) {
        const T *item = list.Get(i);
        s.WriteBool(item != nullptr);
        if (!item) continue;
        s.WriteString(list.Name(i));
        item->SaveToStream(s);
    }
}

template <typename T> auto Loader(CStream &s) {
    // Keeps a reference to s, so the loader must not outlive the stream. It suits types whose
    // LoadFromStream needs nothing but the stream; rooms need background sizes too and bring their
    // own lambda.
    return [&s](T &item) { return item.LoadFromStream(s); };
}

} // namespace

int32_t ScrambleSeedOf(const GameData &g) {
    // The unsigned product wraps at 32 bits, and the result lies in 1000 to 9000999 for whatever
    // id. Id 0 gives 1000; id 1 gives 2654435761 % 9000000 = 8435761, plus 1000 = 8436761.
    return int32_t((uint32_t(g.GameId) * 2654435761u) % 9000000u) + 1000;
}

std::string ReadContainer(CStream &file, GameData &g, std::unique_ptr<CStream> &main_block) {
    if (file.Size() < GameDataOffset) return MsgNotValid;
    file.SetPosition(GameDataOffset);
    if (file.ReadInt() != ContainerMagic) return MsgNotValid;
    if (file.ReadInt() != ContainerVersion) return MsgWrongVersion;
    g.remove_extracted = file.ReadBool();
    g.overwrite_files = file.ReadBool();
    g.extract_folder = file.ReadInt();
    g.extension_name = file.ReadString();
    g.extension_bytes = std::move(file.ReadCompressed()->Bytes());
    g.files.clear();
    // The file list has no count; the end marker stands where the next name would be. If the
    // marker is missing, the loop still ends, since a read past the data throws.
    for (;;) {
        std::string name = file.ReadString();
        if (name == EndOfFiles) break;
        EmbeddedFile f;
        f.name = std::move(name);
        f.bytes = std::move(file.ReadCompressed()->Bytes());
        g.files.push_back(std::move(f));
    }
    // The main block is read as it inflates: a damaged one fails where the damage is met, before the
    // rest of it is inflated.
    main_block = file.ReadCompressedInflating();
    return {};
}

std::string ReadMainBlock(CStream &s, GameData &g, const LoadHooks &hooks) {
    auto progress = [&](int percent, const char *caption) {
        if (hooks.progress) hooks.progress(percent, caption);
    };
    // On an inflating stream this throws once the first bytes have been let go of, so the block
    // can be read through only once.
    s.SetPosition(0);
    if (s.ReadInt() != MainBlockMagic) return MsgNotValid;
    int32_t a = s.ReadInt();
    int32_t b = s.ReadInt();
    // Filler is read only to step over it. A negative count skips nothing, and one that is too
    // large runs into the end of the data and throws.
    for (int32_t i = 0; i < a; ++i)
        s.ReadInt();
    int32_t seed = s.ReadInt();
    s.ReadInt();
    for (int32_t i = 0; i < b; ++i)
        s.ReadInt();
    s.ReadInt();
    // Decoding starts one byte after the current position, so the first byte of the next integer
    // is plain; WriteMainBlock uses the same + 1. Length 0 means up to the end, and bytes not yet
    // inflated are decoded as they arrive.
    s.Unscramble(seed, s.Position() + 1, 0);
    s.ReadInt();
    s.ReadInt();
    // The first magic number was stored plain; this one lies in the scrambled part, so it also
    // shows whether the seed decoded the data properly.
    if (s.ReadInt() != ContainerMagic) return MsgNotValid;
    if (s.ReadInt() != ContainerVersion) return MsgWrongVersion;
    g.DebugEnabled = s.ReadBool();
    g.GameId = s.ReadInt();
    s.ReadBytes(g.GameGuid.data(), g.GameGuid.size());
    if (!g.settings.Load(s)) return MsgResourceData;
    if (hooks.after_settings) hooks.after_settings();

    // The sections in their fixed order, each after its progress; the first failure ends loading.
    auto background_size = [&g](int index) -> std::pair<int, int> {
        // Used while rooms load, so the backgrounds must already be in g by then. An empty slot
        // counts as size 0 by 0.
        const CBackground *bg = g.backgrounds.Get(index);
        return bg ? std::pair<int, int>(bg->width, bg->height) : std::pair<int, int>(0, 0);
    };
    struct Section {
        int progress;
        const char *caption;
        std::function<bool()> read;
    };
    // The lambdas capture locals by reference and run only inside this call. The array order is
    // the order of the data, so moving an entry breaks reading even where two sections look
    // independent.
    const Section sections[] = {
        {5, "Loading sounds",
         [&] { return ReadSection(s, g.sounds, SoundSectionVersion, Loader<CSound>(s)); }},
        {10, "Loading sprites",
         [&] { return ReadSection(s, g.sprites, SpriteSectionVersion, Loader<CSprite>(s)); }},
        {23, "Loading backgrounds",
         [&] { return ReadSection(s, g.backgrounds, BackgroundSectionVersion, Loader<CBackground>(s)); }},
        {30, "Loading paths", [&] { return ReadSection(s, g.paths, PathSectionVersion, Loader<CPath>(s)); }},
        {32, "Loading scripts",
         [&] { return ReadSection(s, g.scripts, ScriptSectionVersion, Loader<CScript>(s)); }},
        {34, "Loading fonts", [&] { return ReadSection(s, g.fonts, FontSectionVersion, Loader<CFont>(s)); }},
        {36, "Loading time lines",
         [&] { return ReadSection(s, g.timelines, TimeLineSectionVersion, Loader<CTimeLine>(s)); }},
        {38, "Loading objects",
         [&] { return ReadSection(s, g.objects, ObjectSectionVersion, Loader<CObject>(s)); }},
        {41, "Loading rooms",
         [&] {
             if (!ReadSection(s, g.rooms, RoomSectionVersion,
                              [&](CRoom &room) { return room.LoadFromStream(s, background_size); }))
                 return false;
             g.LastInstanceId = s.ReadInt();
             g.LastTileId = s.ReadInt();
             // Both numbers follow the rooms without a version of their own. A value equal to
             // MaxGivenId passes; one above it fails the whole section.
             return g.LastInstanceId <= MaxGivenId && g.LastTileId <= MaxGivenId;
         }},
        {45, "Loading help", [&] { return g.game_info.LoadFromStream(s); }},
        {47, "Loading library init code",
         [&] {
             g.library_init_code.clear();
             if (s.ReadInt() != LibraryInitVersion) return false;
             const int32_t c = ReadCount(s, 4); // each a string with its 4-byte length
             if (c < 0) return false;
             for (int32_t i = 0; i < c; ++i)
                 g.library_init_code.push_back(s.ReadString());
             return true;
         }},
        {49, "Loading room order",
         [&] {
             g.room_order.clear();
             if (s.ReadInt() != RoomOrderVersion) return false;
             const int32_t r = ReadCount(s, 4);
             // Unlike the library code list, which may be empty, the room order must hold at least
             // one entry.
             if (r <= 0) return false;
             for (int32_t i = 0; i < r; ++i)
                 g.room_order.push_back(s.ReadInt());
             return true;
         }},
    };
    for (const Section &section : sections) {
        progress(section.progress, section.caption);
        if (!section.read()) return MsgResourceData;
    }
    // On an inflating stream this checks that the compressed data runs to its proper end, so
    // damage after the last section throws instead of passing unnoticed.
    s.VerifyComplete();
    return {};
}

void WriteMainBlock(const GameData &g, CStream &s) {
    const int32_t seed = ScrambleSeedOf(g);
    // Filler counts and values: fixed, so the same game always gives the same main block.
    const int32_t a = 3 + int32_t(uint32_t(g.GameId) % 5), b = 2 + int32_t(uint32_t(g.GameId) % 7);
    s.WriteInt(MainBlockMagic);
    s.WriteInt(a);
    s.WriteInt(b);
    for (int32_t i = 0; i < a; ++i)
        s.WriteInt(i * 7919);
    s.WriteInt(seed);
    s.WriteInt(0);
    for (int32_t i = 0; i < b; ++i)
        s.WriteInt(i * 104729);
    s.WriteInt(0);
    // Everything before this offset must stay readable without the seed, since the seed itself is
    // stored there. For game id 0 (a = 3, b = 2) that is 11 integers or 44 bytes, and scrambling
    // starts at byte 45.
    const size_t plain = s.Position();
    s.WriteInt(0);
    s.WriteInt(0);
    s.WriteInt(ContainerMagic);
    s.WriteInt(ContainerVersion);
    s.WriteBool(g.DebugEnabled);
    s.WriteInt(g.GameId);
    s.WriteBytes(g.GameGuid.data(), g.GameGuid.size());
    g.settings.Save(s);
    WriteSection(s, g.sounds, SoundSectionVersion);
    WriteSection(s, g.sprites, SpriteSectionVersion);
    WriteSection(s, g.backgrounds, BackgroundSectionVersion);
    WriteSection(s, g.paths, PathSectionVersion);
    WriteSection(s, g.scripts, ScriptSectionVersion);
    WriteSection(s, g.fonts, FontSectionVersion);
    WriteSection(s, g.timelines, TimeLineSectionVersion);
    WriteSection(s, g.objects, ObjectSectionVersion);
    WriteSection(s, g.rooms, RoomSectionVersion);
    s.WriteInt(g.LastInstanceId);
    s.WriteInt(g.LastTileId);
    g.game_info.SaveToStream(s);
    s.WriteInt(LibraryInitVersion);
    s.WriteInt(int32_t(g.library_init_code.size()));
    for (const std::string &c : g.library_init_code)
        s.WriteString(c);
    s.WriteInt(RoomOrderVersion);
    s.WriteInt(int32_t(g.room_order.size()));
    for (int32_t r : g.room_order)
        s.WriteInt(r);
    // Comes last because it changes bytes already in the stream; anything written after it would
    // stay plain and be garbled by the reader's decoding.
    s.Scramble(seed, plain + 1, 0);
}

void WriteGameFile(const GameData &g, const std::vector<uint8_t> &player, CStream &out) {
    CStream main;
    WriteMainBlock(g, main);
    WriteContainer(g, player, main.Bytes(), out);
}

void WriteContainer(const GameData &g, const std::vector<uint8_t> &player, const std::vector<uint8_t> &main,
                    CStream &out) {
    out.Clear();
    out.WriteBytes(player.data(), player.size());
    // ReadContainer looks for the data at the fixed offset, so a shorter player is filled up with
    // zeros: 1,500,000 bytes get 100,000 more.
    if (out.Size() < GameDataOffset) {
        std::vector<uint8_t> zeros(GameDataOffset - out.Size(), 0);
        out.WriteBytes(zeros.data(), zeros.size());
    }
    out.WriteInt(ContainerMagic);
    out.WriteInt(ContainerVersion);
    out.WriteBool(g.remove_extracted);
    out.WriteBool(g.overwrite_files);
    out.WriteInt(g.extract_folder);
    out.WriteString(g.extension_name);
    out.WriteCompressed(g.extension_bytes);
    for (const EmbeddedFile &f : g.files) {
        out.WriteString(f.name);
        out.WriteCompressed(f.bytes);
    }
    out.WriteString(EndOfFiles);
    out.WriteCompressed(main);
}

} // namespace qx
