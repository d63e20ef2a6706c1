// Typed reads and writes on CStream, zlib blocks, the unscrambler and the temporary directory.
#include "runner/Support_Stream.h"

#include "code/Code_Limits.h"

#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace qx {

namespace {
constexpr size_t ChunkSize = 32768;
} // namespace

bool CStream::LoadFromFile(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0) bytes.reserve(size_t(size));
        std::fseek(f, 0, SEEK_SET);
    }
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    data_ = std::move(bytes);
    pos_ = 0;
    return true;
}

bool CStream::SaveToFile(const std::string &path) const {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data_.empty() || std::fwrite(data_.data(), 1, data_.size(), f) == data_.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

void CStream::Need(size_t count) const {
    if (pos_ > data_.size() || data_.size() - pos_ < count) throw StreamError("Stream read error");
}

void CStream::ReadBytes(void *dest, size_t count) {
    Need(count);
    if (count) std::memcpy(dest, data_.data() + pos_, count);
    pos_ += count;
}

void CStream::WriteBytes(const void *src, size_t count) {
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    if (count) std::memcpy(data_.data() + pos_, src, count);
    pos_ += count;
}

void CStream::CopyFrom(CStream &other, size_t count) {
    if (count == 0) {
        other.SetPosition(0);
        count = other.Size();
    }
    other.Need(count);
    WriteBytes(other.data_.data() + other.pos_, count);
    other.pos_ += count;
}

int32_t CStream::ReadInt() {
    uint8_t b[4];
    ReadBytes(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

bool CStream::ReadBool() {
    return ReadInt() > 0;
}

double CStream::ReadReal() {
    uint8_t b[8];
    ReadBytes(b, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string CStream::ReadString() {
    int32_t n = ReadInt();
    if (n <= 0) return {};
    Need(size_t(n));
    std::string s(reinterpret_cast<const char *>(data_.data() + pos_), size_t(n));
    pos_ += size_t(n);
    return s;
}

void CStream::WriteInt(int32_t v) {
    uint32_t u = uint32_t(v);
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    WriteBytes(b, 4);
}

void CStream::WriteReal(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(bits >> (8 * i));
    WriteBytes(b, 8);
}

void CStream::WriteString(const std::string &s) {
    WriteInt(int32_t(s.size()));
    WriteBytes(s.data(), s.size());
}

std::vector<uint8_t> InflateBlock(const uint8_t *src, size_t size) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw StreamError("inflate init failed");
    std::vector<uint8_t> out;
    size_t in_done = 0;
    bool ended = false;
    for (;;) {
        if (zs.avail_in == 0 && in_done < size) {
            size_t take = std::min(ChunkSize, size - in_done);
            zs.next_in = const_cast<Bytef *>(src + in_done);
            zs.avail_in = uInt(take);
            in_done += take;
        }
        if (out.size() >= MaxBlockBytes) break; // a bomb fails like a damaged block
        size_t old = out.size();
        out.resize(old + ChunkSize);
        zs.next_out = out.data() + old;
        zs.avail_out = uInt(ChunkSize);
        int rc = inflate(&zs, Z_NO_FLUSH);
        bool output_full = zs.avail_out == 0;
        out.resize(old + (ChunkSize - zs.avail_out));
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) break; // data error
        // All input consumed and room left in the output: the stream ended early.
        if (zs.avail_in == 0 && in_done >= size && !output_full) break;
    }
    inflateEnd(&zs);
    if (!ended) throw StreamError("Compressed block does not inflate");
    return out;
}

std::vector<uint8_t> DeflateBlock(const uint8_t *src, size_t size, int level) {
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, src, uLong(size), level) != Z_OK) throw StreamError("deflate failed");
    out.resize(bound);
    return out;
}

std::unique_ptr<CStream> CStream::ReadCompressed() {
    int32_t n = ReadInt();
    if (n < 0) throw StreamError("Negative compressed block size");
    Need(size_t(n));
    // Inflate straight from our buffer: the bytes are already in memory, no scratch copy needed.
    auto result = std::make_unique<CStream>(InflateBlock(data_.data() + pos_, size_t(n)));
    pos_ += size_t(n);
    return result;
}

std::unique_ptr<CBitmap32> CStream::ReadBitmap() {
    if (!ReadBool()) return nullptr;
    std::unique_ptr<CStream> block = ReadCompressed();
    return DecodeBmp(block->Bytes());
}

void CStream::WriteCompressed(const uint8_t *bytes, size_t size, int level) {
    std::vector<uint8_t> packed = DeflateBlock(bytes, size, level);
    WriteInt(int32_t(packed.size()));
    WriteBytes(packed.data(), packed.size());
}

void CStream::WriteBitmap(const CBitmap32 *picture) {
    WriteBool(picture != nullptr);
    if (picture) WriteCompressed(EncodeBmp(*picture));
}

// The scrambler's constants; the builder and the player must agree on them.
namespace {
constexpr int32_t ScrambleDivisor = 250;
constexpr int32_t ScrambleAddend = 6;
constexpr int64_t ScrambleModulus = 253; // j + 1 stays within 2 ... 254
constexpr int ScrambleSwaps = 1000;

std::array<uint8_t, 256> ForwardTable(int32_t seed) {
    std::array<uint8_t, 256> f;
    for (int k = 0; k < 256; ++k)
        f[size_t(k)] = uint8_t(k);
    int64_t step = seed % ScrambleDivisor + ScrambleAddend;
    int64_t offset = seed / ScrambleDivisor;
    if (step < 0) step += 256;
    if (offset < 0) offset += 256;
    for (int64_t i = 1; i <= ScrambleSwaps; ++i) {
        // A true modulo keeps every index in range even for seeds whose terms stay negative.
        int64_t m = (i * step + offset) % ScrambleModulus;
        if (m < 0) m += ScrambleModulus;
        size_t j = size_t(m + 1);
        std::swap(f[j], f[j + 1]);
    }
    return f;
}

void MapBytes(std::vector<uint8_t> &data, const std::array<uint8_t, 256> &table, size_t start,
              int64_t length) {
    if (start >= data.size()) return;
    size_t end = length <= 0 ? data.size() : std::min(data.size(), start + size_t(length));
    for (size_t i = start; i < end; ++i)
        data[i] = table[data[i]];
}
} // namespace

void CStream::Unscramble(int32_t seed, size_t start, int64_t length) {
    std::array<uint8_t, 256> f = ForwardTable(seed);
    std::array<uint8_t, 256> d{};
    for (int k = 1; k < 256; ++k)
        d[f[size_t(k)]] = uint8_t(k);
    MapBytes(data_, d, start, length);
}

void CStream::Scramble(int32_t seed, size_t start, int64_t length) {
    MapBytes(data_, ForwardTable(seed), start, length);
}

// --- The temporary directory ---

namespace {
std::string g_temp_dir;

std::string EnvOr(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}
} // namespace

void CreateTempDirectory() {
    std::string base = EnvOr("temp");
    if (base.empty()) base = EnvOr("tmp");
    if (base.empty()) base = EnvOr("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::random_device rd;
    std::mt19937 rng(rd());
    std::string cwd = CurrentDirectory();
    for (const std::string &b : {base, std::string("/tmp"), cwd}) {
        std::string name;
        // A bounded number of tries: a base that cannot be listed must not loop forever.
        for (int tries = 0; tries < 1000; ++tries) {
            name = b + "/qx_ttt_" + std::to_string(rng() % 100000);
            if (!PathExists(name)) break;
        }
        g_temp_dir = name;
        if (MakeDirectories(name)) return;
    }
    ShowMessage("Failed to create temp dir. This can create serious problems with sounds, etc.");
}

const std::string &TempDirectory() {
    return g_temp_dir;
}

std::string TempFileName(const std::string &extension) {
    static std::mt19937 rng{std::random_device{}()};
    for (;;) {
        std::string name = g_temp_dir + "/a" + std::to_string(rng() % 100000) + extension;
        if (!PathExists(name)) return name;
    }
}

void RemoveTempDirectory() {
    if (g_temp_dir.empty() || !DirectoryExists(g_temp_dir)) return;
    for (const std::string &f : ListPlainFiles(g_temp_dir))
        RemoveFile(g_temp_dir + "/" + f);
    RemoveDirectory(g_temp_dir);
}

} // namespace qx
