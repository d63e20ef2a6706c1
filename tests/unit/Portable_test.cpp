// Portable games: the runtime pack's hash, trailer and paths; what the builder carries and leaves out.
#include "Build_Portable.h"
#include "Build_Project.h"
#include "Portable_Pack.h"
#include "SoundFixture.h"
#include "platform/Platform_Decode.h"
#include "platform/Platform_Media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace qx {
namespace {

using namespace portable;

TEST(PortablePack, Sha256MatchesKnownDigests) {
    struct Case {
        std::string input;
        const char *digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks, the padding spilling into the second.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases) {
        // 777 is no multiple of SHA-256's 64-byte block, so Update has to carry a partial block
        // from call to call. The million bytes arrive in 1288 calls, the last with a single byte
        // (777 * 1287 = 999999), and the empty input reaches Final without any Update.
        Sha256 sha;
        // Fed in uneven pieces, as a reader fills it.
        for (size_t at = 0; at < c.input.size(); at += 777)
            sha.Update(c.input.data() + at, std::min<size_t>(777, c.input.size() - at));
        uint8_t out[32];
        sha.Final(out);
        EXPECT_EQ(Hex(out, 32), c.digest) << c.input.size() << " bytes";
    }
}

TEST(PortablePack, TrailerMustFitTheFile) {
    Trailer t;
    t.pack_offset = 1700000;
    t.pack_size = 5000;
    t.sha256[0] = 0xAB;
    uint8_t raw[TrailerSize];
    EncodeTrailer(t, raw);
    // The trailer ends the file, so the pack's offset, its size and the trailer's own size must
    // add up to the file size exactly.
    const uint64_t size = t.pack_offset + t.pack_size + TrailerSize;
    Trailer back;
    // The third argument is where the game data ends, the lowest offset a pack may have. A gap is
    // allowed: here the data ends at 1600000 and the pack starts at 1700000.
    ASSERT_TRUE(DecodeTrailer(raw, size, 1600000, back));
    EXPECT_EQ(back.pack_offset, t.pack_offset);
    EXPECT_EQ(back.pack_size, t.pack_size);
    EXPECT_EQ(back.sha256[0], 0xAB);
    // A truncated or lengthened file, a pack inside the game data, and a bad magic are refused.
    EXPECT_FALSE(DecodeTrailer(raw, size - 1, 1600000, back));
    EXPECT_FALSE(DecodeTrailer(raw, size + 1, 1600000, back));
    EXPECT_FALSE(DecodeTrailer(raw, size, 1800000, back));
    raw[0] ^= 1;
    EXPECT_FALSE(DecodeTrailer(raw, size, 1600000, back));
}

TEST(PortablePack, OnlyPlainRelativePathsAreSafe) {
    for (const char *ok : {"bin/qxrun", "lib/libSDL2-2.0.so.0", "a"})
        EXPECT_TRUE(IsSafePackPath(ok)) << ok;
    // Each of these breaks one rule: no empty path, no leading slash, no "." or ".." part, no
    // empty part. "lib//x" and "lib/" both hold an empty part, the second after its last slash.
    for (const char *bad : {"", "/etc/passwd", "../x", "lib/../../x", "lib//x", "lib/", "./x", "lib/."})
        EXPECT_FALSE(IsSafePackPath(bad)) << bad;
    // Its characters are as plain as those of "a" above, so only the length can get this path
    // refused.
    EXPECT_FALSE(IsSafePackPath(std::string(300, 'a')));
}

TEST(PortableRuntime, DesktopLibrariesStayBehind) {
    for (const char *desktop :
         {"libc.so.6", "libGL.so.1", "libEGL.so.1", "libX11.so.6", "libxcb-shm.so.0",
          "libwayland-client.so.0", "libpulse.so.0", "libasound.so.2", "libstdc++.so.6"})
        EXPECT_TRUE(IsDesktopLibrary(desktop)) << desktop;
    // Some of these share their first letters with desktop libraries: libXcomposite with libX11,
    // libxml2 with libxcb. A test on "libX" or "libx" alone would leave them out of the package.
    for (const char *ours : {"libSDL2-2.0.so.0", "libopenal.so.1", "libavcodec.so.59", "libglib-2.0.so.0",
                             "libfreetype.so.6", "libxml2.so.2", "libXcomposite.so.1"})
        EXPECT_FALSE(IsDesktopLibrary(ours)) << ours;
}

// Compares the whole path inside the package, so a library that lands in another directory does
// not count as carried.
bool Carries(const std::vector<PortableFile> &files, const std::string &path) {
    return std::any_of(files.begin(), files.end(), [&](const PortableFile &f) { return f.path == path; });
}

TEST(PortableRuntime, CarriesThePlayersLibrariesAndMediaOnlyWhenAsked) {
    const std::vector<std::string> needed = NeededLibraries(QX_QXRUN);
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libquillex.so"), needed.end());

    // With nothing asked for, this list is the baseline that the media list below is measured
    // against.
    const std::vector<PortableFile> plain = PortableRuntime(QX_QXRUN, RuntimeNeeds{});
    ASSERT_FALSE(plain.empty());
    // The player has to be the first entry, not just somewhere in the list.
    EXPECT_EQ(plain[0].path, "bin/qxrun");
    EXPECT_TRUE(Carries(plain, "lib/libquillex.so"));
    EXPECT_TRUE(Carries(plain, "lib/libSDL2-2.0.so.0"));
    EXPECT_FALSE(Carries(plain, "lib/libc.so.6"));
    EXPECT_FALSE(Carries(plain, "lib/libX11.so.6"));
    // One media library stands for them all here; the index needs MediaLibraryNames to give at
    // least four names.
    const std::string codec = "lib/" + MediaLibraryNames()[3];
    EXPECT_FALSE(Carries(plain, codec));
    // The engine does not name the media libraries: they come with their own dependencies when asked.
    const std::vector<PortableFile> media = PortableRuntime(QX_QXRUN, RuntimeNeeds{true, false});
    for (const std::string &name : MediaLibraryNames())
        EXPECT_TRUE(Carries(media, "lib/" + name)) << name;
    // Strictly more than the plain files plus the named media libraries: the surplus can only be
    // what those libraries need in turn.
    EXPECT_GT(media.size(), plain.size() + MediaLibraryNames().size());
}

TEST(PortableRuntime, NeededLibrariesRefusesWhatIsNotElf) {
    EXPECT_THROW(NeededLibraries(std::string(QX_SOURCE_DIR) + "/README.md"), BuildError);
}

TEST(PortableRuntime, OptionalPartsFollowWhatTheGameUses) {
    // The smallest complete MIDI file: a 6-byte header for format 0 with one track and 96 ticks
    // per beat, then a 4-byte track holding just the end-of-track event.
    const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                                       96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    // 4000 equal bytes carry no signature of a known sound format, so the builder has to assume
    // that the media libraries may be needed.
    const std::vector<uint8_t> unknown(4000, 0x5A);
    struct Case {
        const char *name;
        std::string code;
        std::vector<uint8_t> sound;
        bool media, sound_font;
    };
    // Stored sounds are judged by their bytes, code by the functions it calls. Where the code can
    // load or build something at run time, both parts are wanted: sound_add asks for media too,
    // although its literal names a .mid file.
    const std::vector<Case> cases = {
        {"nothing", "x = 1;", {}, false, false},
        {"a wav sound", "x = 1;", test::SineWav(440, 0.1, 0.5), false, false},
        {"a midi sound", "x = 1;", midi, false, true},
        {"a sound only FFmpeg might read", "x = 1;", unknown, true, false},
        {"a video", "show_video(\"intro.mpg\", 0, 0);", {}, true, false},
        {"a sound file at run time", "s = sound_add(\"a.mid\", 0, 1);", {}, true, true},
        {"code from strings", "execute_string(s);", {}, true, true},
    };
    for (const Case &c : cases) {
        GameData g;
        // An empty vector means a game without sounds, not a sound without data.
        if (!c.sound.empty()) {
            auto s = std::make_unique<CSound>();
            s->has_data = true;
            s->data = c.sound;
            g.sounds.Add("snd", std::move(s));
        }
        const RuntimeNeeds needs = WhatTheGameNeeds(g, std::vector<uint8_t>(c.code.begin(), c.code.end()));
        EXPECT_EQ(needs.media, c.media) << c.name;
        EXPECT_EQ(needs.sound_font, c.sound_font) << c.name;
    }
    // The sound font travels where the engine looks for it first.
    const std::vector<PortableFile> with_font = PortableRuntime(QX_QXRUN, RuntimeNeeds{false, true});
    // The path is empty where the machine has no sound font, and then there is no file to look
    // for. Otherwise only the file name is kept: /a/b/x.sf2 becomes share/sounds/sf2/x.sf2.
    if (SoundFontPath()[0]) {
        const std::string font = std::filesystem::path(SoundFontPath()).filename().string();
        EXPECT_TRUE(Carries(with_font, "share/sounds/sf2/" + font));
    }
}

} // namespace
} // namespace qx
