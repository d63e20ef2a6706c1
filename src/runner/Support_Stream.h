// CStream: the in-memory byte stream through which game data and saved games are read
// and written, with the typed values, compressed blocks and the byte unscrambler.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

class CBitmap32;

// Raised by every read past the end of a stream and by every inflate failure.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CStream {
public:
    CStream();
    explicit CStream(std::vector<uint8_t> bytes);
    CStream(CStream &&) noexcept;
    CStream &operator=(CStream &&) noexcept;
    ~CStream();

    // A stream over the content of a zlib stream that inflates bytes only as reads reach them and
    // lets go of the bytes read, so that reading holds what the reader keeps, not the whole content.
    // Its size is found when first asked for, by inflating the rest once without keeping it. Damaged
    // data throws when a read reaches it; VerifyComplete checks the rest.
    static std::unique_ptr<CStream> Inflating(std::vector<uint8_t> compressed);
    // Throws unless the stream's content inflates completely (nothing to check for a plain stream).
    void VerifyComplete();

    // Loads the whole file; false when it cannot be read.
    bool LoadFromFile(const std::string &path);
    bool SaveToFile(const std::string &path) const;

    void ReadBytes(void *dest, size_t count);
    void WriteBytes(const void *src, size_t count);
    // Copies count bytes from the other stream's position (0: the whole other stream from its start).
    void CopyFrom(CStream &other, size_t count);
    void Clear();

    size_t Position() const { return pos_; }
    // An inflating stream goes forward only: a position before the bytes it still holds throws.
    void SetPosition(size_t p);
    size_t Size() const;
    size_t Remaining() const {
        const size_t size = Size();
        return pos_ < size ? size - pos_ : 0;
    }
    // The whole content of a plain stream.
    const std::vector<uint8_t> &Bytes() const { return data_; }
    std::vector<uint8_t> &Bytes() { return data_; }

    int32_t ReadInt();
    bool ReadBool();
    double ReadReal();
    std::string ReadString();
    void WriteInt(int32_t v);
    void WriteBool(bool v) { WriteInt(v ? 1 : 0); }
    void WriteReal(double v);
    void WriteString(const std::string &s);

    // Reads a compressed block; the returned stream is positioned at 0.
    std::unique_ptr<CStream> ReadCompressed();
    // The same as an inflating stream (see Inflating).
    std::unique_ptr<CStream> ReadCompressedInflating();
    // Reads an optional picture; a picture that does not decode is absent, not an error.
    std::unique_ptr<CBitmap32> ReadBitmap();

    // The writer's side of the same encodings, used by the builder and the tests.
    void WriteCompressed(const uint8_t *bytes, size_t size, int level = 6);
    void WriteCompressed(const std::vector<uint8_t> &bytes, int level = 6) {
        WriteCompressed(bytes.data(), bytes.size(), level);
    }
    void WriteBitmap(const CBitmap32 *picture);

    // Replaces the bytes from start (length <= 0: to the end) through the decoding table of seed.
    void Unscramble(int32_t seed, size_t start, int64_t length);
    // The inverse of Unscramble over the same bytes.
    void Scramble(int32_t seed, size_t start, int64_t length);

private:
    struct Inflow;
    void Need(size_t count);
    // Inflates until the content up to stream offset end is held, or the content ends.
    void Fill(size_t end);
    // The held byte at stream offset at.
    uint8_t *At(size_t at) { return data_.data() + (at - base_); }
    std::vector<uint8_t> data_; // the content from stream offset base_ on
    size_t pos_ = 0;
    size_t base_ = 0;
    std::unique_ptr<Inflow> inflow_;
};

// Inflates a zlib stream in 32,768-byte chunks; throws StreamError on bad or truncated data.
std::vector<uint8_t> InflateBlock(const uint8_t *src, size_t size);
std::vector<uint8_t> DeflateBlock(const uint8_t *src, size_t size, int level = 6);

// Seed used for the scrambled text of scripts.
constexpr int32_t ScriptScrambleSeed = 12345;

// The per-run temporary directory.
void CreateTempDirectory();
const std::string &TempDirectory();
std::string TempFileName(const std::string &extension);
void RemoveTempDirectory();

} // namespace qx
