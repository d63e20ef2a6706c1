// Typed values, compressed blocks, the unscrambler and the temporary directory.
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Files.h"
#include "runner/Support_Stream.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qx;

namespace {
// The stream starts at position 0, so a test can read from it at once without calling SetPosition.
CStream FromBytes(std::initializer_list<uint8_t> bytes) {
    return CStream(std::vector<uint8_t>(bytes));
}
} // namespace

// A stored boolean is a signed 32-bit integer, low byte first, and counts as true only above zero.
// FF FF FF FF is -1 and 00 00 00 80 is the smallest int32, so a plain non-zero check would get
// both rows wrong.
TEST(Stream, BooleansReadTrueOnlyWhenPositive) {
    struct Case {
        std::initializer_list<uint8_t> bytes;
        bool expected;
    };
    const Case cases[] = {{{0xFF, 0xFF, 0xFF, 0xFF}, false},
                          {{0x02, 0, 0, 0}, true},
                          {{0, 0, 0, 0}, false},
                          {{0x01, 0, 0, 0}, true},
                          {{0, 0, 0, 0x80}, false}};
    for (const Case &c : cases) {
        CStream s = FromBytes(c.bytes);
        EXPECT_EQ(s.ReadBool(), c.expected);
    }
}

TEST(Stream, TypedValuesRoundTripLittleEndian) {
    CStream s;
    s.WriteInt(-123456789);
    s.WriteBool(true);
    s.WriteReal(-0.1);
    // The explicit length of 3 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end after "a".
    s.WriteString(std::string("a\0\xff", 3));
    // -123456789 is 0xF8A432EB, so a low-byte-first layout starts with EB.
    EXPECT_EQ(s.Bytes()[0], 0xEB); // low byte first
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt(), -123456789);
    EXPECT_TRUE(s.ReadBool());
    // -0.1 has no exact binary form, so exact equality holds only if the full double was stored,
    // without passing through a float or text of lower precision.
    EXPECT_EQ(s.ReadReal(), -0.1);
    EXPECT_EQ(s.ReadString(), std::string("a\0\xff", 3));
    EXPECT_EQ(s.Remaining(), 0u);
}

// The 77 behind the length is a marker: it reads back correctly only if ReadString took the four
// length bytes and nothing more, even for -5.
TEST(Stream, EmptyAndNegativeStringLengthsConsumeOnlyTheLength) {
    for (int32_t n : {0, -5}) {
        CStream s;
        s.WriteInt(n);
        s.WriteInt(77);
        s.SetPosition(0);
        EXPECT_EQ(s.ReadString(), "");
        EXPECT_EQ(s.ReadInt(), 77);
    }
}

TEST(Stream, ReadsPastTheEndThrow) {
    CStream s = FromBytes({1, 2, 3});
    EXPECT_THROW(s.ReadInt(), StreamError);
    CStream t;
    t.WriteInt(10);
    t.WriteBytes("abc", 3);
    t.SetPosition(0);
    EXPECT_THROW(t.ReadString(), StreamError); // length beyond the data
}

TEST(Stream, CompressedBlocks) {
    std::vector<uint8_t> payload(100000);
    // The i / 300 term shifts the pattern every 300 bytes, so the payload does not simply repeat
    // every 256 bytes.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7 + i / 300);
    CStream s;
    s.WriteCompressed(payload);
    // Reading 42 afterwards shows that the outer stream ends up just behind the packed bytes,
    // however much they inflate to.
    s.WriteInt(42);
    s.SetPosition(0);
    std::unique_ptr<CStream> block = s.ReadCompressed();
    EXPECT_EQ(block->Bytes(), payload);
    EXPECT_EQ(block->Position(), 0u);
    EXPECT_EQ(s.ReadInt(), 42);
}

TEST(Stream, BadCompressedBlocksThrow) {
    std::vector<uint8_t> payload(5000, 'x');
    std::vector<uint8_t> packed = DeflateBlock(payload.data(), payload.size());
    struct Case {
        const char *what;
        std::vector<uint8_t> block;
        int32_t declared;
    };
    // The first two bytes do not form a valid zlib header, while the truncated block below has a
    // good header and fails only because its data stops halfway.
    std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> truncated(packed.begin(), packed.begin() + long(packed.size() / 2));
    const Case cases[] = {
        {"size 0", {}, 0},
        {"not zlib", garbage, int32_t(garbage.size())},
        {"ends early", truncated, int32_t(truncated.size())},
        {"size beyond the data", packed, int32_t(packed.size() + 10)},
        {"negative size", packed, -1},
    };
    // The size is written by hand, not through WriteCompressed, so that it can disagree with the
    // bytes that follow.
    for (const Case &c : cases) {
        CStream s;
        s.WriteInt(c.declared);
        s.WriteBytes(c.block.data(), c.block.size());
        s.SetPosition(0);
        EXPECT_THROW(s.ReadCompressed(), StreamError) << c.what;
    }
}

TEST(Stream, AnInflatingStreamReadsWhatThePlainOneReads) {
    // Several megabytes, so that reading lets go of what it has read more than once.
    CStream plain;
    // The product is taken in uint32_t because it passes the int32 maximum from i = 271182 on;
    // unsigned arithmetic wraps, where signed overflow would be undefined.
    for (int32_t i = 0; i < 1500000; ++i)
        plain.WriteInt(int32_t(uint32_t(i) * 7919u));
    plain.WriteString("end");
    const size_t content = plain.Size();
    // Length 0 means up to the end, so everything from byte 1000 on is scrambled before packing.
    // The reader must name the same seed and start.
    plain.Scramble(321, 1000, 0);
    const std::vector<uint8_t> packed = DeflateBlock(plain.Bytes().data(), plain.Bytes().size());

    std::unique_ptr<CStream> s = CStream::Inflating(packed);
    s->SetPosition(0);
    EXPECT_EQ(s->ReadInt(), 0); // bytes before the scrambled range are read as stored
    // Called after the first read, while position 4 is still ahead of byte 1000; the bytes are
    // unscrambled as later reads reach them.
    s->Unscramble(321, 1000, 0);
    // One flag stops the loop at the first mismatch, instead of reporting up to 1.5 million
    // failures.
    bool same = true;
    for (int32_t i = 1; i < 1500000 && same; ++i)
        same = s->ReadInt() == int32_t(uint32_t(i) * 7919u);
    EXPECT_TRUE(same);
    EXPECT_EQ(s->ReadString(), "end");
    EXPECT_EQ(s->Size(), content);
    EXPECT_THROW(s->ReadInt(), StreamError);
    EXPECT_THROW(s->SetPosition(0), StreamError) << "what was let go of cannot be read again";
    s->VerifyComplete();

    // A length beyond the content is refused; a damaged end is found by VerifyComplete even when
    // nothing read reaches it.
    s = CStream::Inflating(packed);
    s->ReadInt();
    // Four bytes are already read, so asking for the whole content is four more than remain.
    EXPECT_THROW(s->ReadBytes(std::vector<uint8_t>(content).data(), content), StreamError);
    std::vector<uint8_t> damaged(packed.begin(), packed.end() - 1); // the checksum's last byte changed
    // XOR with a non-zero value is sure to change the byte. The packed content itself stays
    // intact, which is why the first integer still reads as 0.
    damaged.push_back(uint8_t(packed.back() ^ 0x5A));
    s = CStream::Inflating(damaged);
    EXPECT_EQ(s->ReadInt(), 0);
    EXPECT_THROW(s->VerifyComplete(), StreamError);
}

TEST(Stream, OptionalPictures) {
    CBitmap32 pic(3, 2);
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        pic.pixels[i] = uint8_t(i * 11);
    // Each pixel has four bytes; the fourth is set to 255 throughout, so the comparison below
    // covers no other value there.
    for (size_t i = 3; i < pic.pixels.size(); i += 4)
        pic.pixels[i] = 255;
    CStream s;
    s.WriteBitmap(&pic);
    s.WriteBitmap(nullptr);
    // A picture block that is not a bitmap file is silently absent.
    s.WriteBool(true);
    // The block inflates correctly but lacks the "BM" signature of a bitmap file. ReadBitmap then
    // returns null instead of throwing, and the 9 read last shows that the block was still
    // consumed.
    std::vector<uint8_t> junk = {'P', 'K', 1, 2};
    s.WriteCompressed(junk);
    s.WriteInt(9);
    s.SetPosition(0);
    std::unique_ptr<CBitmap32> back = s.ReadBitmap();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->pixels, pic.pixels);
    EXPECT_FALSE(s.ReadBitmap());
    EXPECT_FALSE(s.ReadBitmap());
    EXPECT_EQ(s.ReadInt(), 9);
}

TEST(Stream, UnscrambleInvertsScrambleAndRespectsItsRange) {
    std::vector<uint8_t> original(600);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8_t(i);
    // The seeds include zero, negatives and both int32 limits, where arithmetic on the seed is
    // most likely to go wrong.
    for (int32_t seed : {0, 1, 12345, 999999, -1, -7654321, INT32_MIN, INT32_MAX}) {
        CStream s(original);
        s.Scramble(seed, 0, 0);
        EXPECT_EQ(s.Bytes()[0], 0) << "byte 0 never moves";
        // Without this check, a Scramble and Unscramble that both did nothing would pass the round
        // trip.
        EXPECT_NE(s.Bytes(), original) << seed;
        s.Unscramble(seed, 0, 0);
        EXPECT_EQ(s.Bytes(), original) << seed;

        // From s with length 0: bytes before s are untouched.
        CStream t(original);
        t.Scramble(seed, 100, 0);
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ(t.Bytes()[i], original[i]);
        t.Unscramble(seed, 100, 0);
        EXPECT_EQ(t.Bytes(), original);

        // A bounded range.
        CStream u(original);
        // Start 10 and length 20 cover bytes 10 to 29, so everything from 30 on must stay as it
        // was.
        u.Scramble(seed, 10, 20);
        for (size_t i = 30; i < original.size(); ++i)
            ASSERT_EQ(u.Bytes()[i], original[i]);
        u.Unscramble(seed, 10, 20);
        EXPECT_EQ(u.Bytes(), original);
    }
}

TEST(TempDirectory, CreatedUnderTheEnvironmentsBaseAndRemoved) {
    std::string base = testing::TempDir() + "qx_temp_base";
    MakeDirectories(base);
    const char *old_temp = std::getenv("temp");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string saved = old_temp ? old_temp : "";
    setenv("temp", base.c_str(), 1);
    CreateTempDirectory();
    const std::string dir = TempDirectory();
    // Finding the text at position 0 makes this a prefix check; the rest of the name is left open.
    EXPECT_EQ(dir.rfind(base + "/qx_ttt_", 0), 0u) << dir;
    EXPECT_TRUE(DirectoryExists(dir));
    std::string f = TempFileName(".wav");
    EXPECT_EQ(f.rfind(dir + "/a", 0), 0u);
    EXPECT_EQ(f.substr(f.size() - 4), ".wav");
    // A file inside makes the removal deal with a directory that is not empty.
    CStream(std::vector<uint8_t>{1, 2}).SaveToFile(f);
    RemoveTempDirectory();
    EXPECT_FALSE(DirectoryExists(dir));
    // The environment is shared by the whole test process, so it is put back, and a variable that
    // was not set is removed rather than left empty. The checks above are EXPECTs, so a failed one
    // does not skip this step.
    if (old_temp)
        setenv("temp", saved.c_str(), 1);
    else
        unsetenv("temp");
}
