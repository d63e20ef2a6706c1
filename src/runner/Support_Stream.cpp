// Typed reads and writes on CStream, zlib blocks, the unscrambler and the temporary directory.
#include "runner/Support_Stream.h"

#include "code/Code_Limits.h"

#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"

#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace qx {

namespace {
constexpr size_t ChunkSize = 32768;
// An inflating stream lets go of the bytes read once they are this many.
constexpr size_t ReleaseBytes = 1 << 20;
} // namespace

// The inflater of an inflating stream, with the decoding table applied to the bytes it produces.
struct CStream::Inflow {
    z_stream zs{};
    std::vector<uint8_t> input;
    size_t fed = 0;          // input bytes handed to zs
    bool ended = false;      // the zlib stream reported its end
    size_t total = SIZE_MAX; // the content's size, once known
    bool mapped = false;
    std::array<uint8_t, 256> table{};
    size_t map_from = 0, map_to = 0; // stream offsets the table applies to

    explicit Inflow(std::vector<uint8_t> compressed) : input(std::move(compressed)) {
        if (inflateInit(&zs) != Z_OK) throw StreamError("inflate init failed");
    }
    ~Inflow() { inflateEnd(&zs); }

    // Hands the next input chunk to zs when it has none left.
    void Feed() {
        if (zs.avail_in != 0 || fed >= input.size()) return;
        const size_t take = std::min(ChunkSize, input.size() - fed);
        zs.next_in = input.data() + fed;
        zs.avail_in = uInt(take);
        fed += take;
    }
    // Inflates into out (room bytes); returns the bytes produced. Throws on damaged or cut data.
    size_t Step(z_stream &z, uint8_t *out, size_t room, bool &at_end) {
        z.next_out = out;
        z.avail_out = uInt(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = room - z.avail_out;
        at_end = rc == Z_STREAM_END;
        if (!at_end && rc != Z_OK && rc != Z_BUF_ERROR)
            throw StreamError("Compressed block does not inflate");
        if (!at_end && produced == 0 && z.avail_in == 0 && fed >= input.size())
            throw StreamError("Compressed block does not inflate");
        return produced;
    }
};

CStream::CStream() = default;
CStream::CStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
CStream::CStream(CStream &&) noexcept = default;
CStream &CStream::operator=(CStream &&) noexcept = default;
CStream::~CStream() = default;

std::unique_ptr<CStream> CStream::Inflating(std::vector<uint8_t> compressed) {
    auto s = std::make_unique<CStream>();
    s->inflow_ = std::make_unique<Inflow>(std::move(compressed));
    return s;
}

void CStream::Fill(size_t end) {
    Inflow &in = *inflow_;
    // Bytes already read are let go of in large pieces, so that moving the rest down stays cheap.
    if (pos_ > base_ && pos_ - base_ >= ReleaseBytes) {
        const size_t drop = std::min(pos_ - base_, data_.size());
        data_.erase(data_.begin(), data_.begin() + long(drop));
        base_ += drop;
        if (data_.capacity() > 4 * std::max(data_.size(), ReleaseBytes)) data_.shrink_to_fit();
    }
    while (!in.ended && base_ + data_.size() < end) {
        in.Feed();
        const size_t old = data_.size();
        data_.resize(old + ChunkSize);
        const size_t produced = in.Step(in.zs, data_.data() + old, ChunkSize, in.ended);
        data_.resize(old + produced);
        if (base_ + data_.size() > MaxBlockBytes) throw StreamError("Compressed block too large");
        if (in.mapped) {
            const size_t from = std::max(in.map_from, base_ + old);
            const size_t to = std::min(in.map_to, base_ + data_.size());
            for (size_t at = from; at < to; ++at)
                *At(at) = in.table[*At(at)];
        }
        if (in.ended) in.total = base_ + data_.size();
    }
}

void CStream::VerifyComplete() {
    if (inflow_) Size();
}

size_t CStream::Size() const {
    if (!inflow_) return data_.size();
    Inflow &in = *inflow_;
    if (in.total != SIZE_MAX) return in.total;
    // Inflate the rest on a copy of the inflater, counting and dropping what it gives.
    z_stream probe{};
    if (inflateCopy(&probe, &in.zs) != Z_OK) throw StreamError("inflate copy failed");
    const size_t fed = in.fed;
    size_t total = base_ + data_.size();
    std::vector<uint8_t> scratch(ChunkSize);
    bool ended = false;
    try {
        while (!ended) {
            if (probe.avail_in == 0 && in.fed < in.input.size()) {
                const size_t take = std::min(ChunkSize, in.input.size() - in.fed);
                probe.next_in = in.input.data() + in.fed;
                probe.avail_in = uInt(take);
                in.fed += take;
            }
            total += in.Step(probe, scratch.data(), ChunkSize, ended);
            if (total > MaxBlockBytes) throw StreamError("Compressed block too large");
        }
    } catch (...) {
        in.fed = fed;
        inflateEnd(&probe);
        throw;
    }
    in.fed = fed;
    inflateEnd(&probe);
    in.total = total;
    return total;
}

void CStream::Clear() {
    data_.clear();
    pos_ = 0;
    base_ = 0;
    inflow_.reset();
}

void CStream::SetPosition(size_t p) {
    if (p < base_) throw StreamError("An inflating stream cannot go back");
    pos_ = p;
}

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

void CStream::Need(size_t count) {
    const size_t end = pos_ + count;
    if (end < pos_) throw StreamError("Stream read error");
    if (inflow_) {
        // A read far beyond what is held is first checked against the content's size, so that a
        // damaged length is refused before anything is inflated for it.
        const size_t held = base_ + data_.size();
        if ((inflow_->total != SIZE_MAX || end > held + ReleaseBytes) && end > Size())
            throw StreamError("Stream read error");
        Fill(end);
    }
    if (pos_ < base_ || end > base_ + data_.size()) throw StreamError("Stream read error");
}

void CStream::ReadBytes(void *dest, size_t count) {
    Need(count);
    if (count) std::memcpy(dest, At(pos_), count);
    pos_ += count;
}

void CStream::WriteBytes(const void *src, size_t count) {
    if (inflow_) throw StreamError("An inflating stream is read only");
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
    WriteBytes(other.At(other.pos_), count);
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
    std::string s(reinterpret_cast<const char *>(At(pos_)), size_t(n));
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
    auto result = std::make_unique<CStream>(InflateBlock(At(pos_), size_t(n)));
    pos_ += size_t(n);
    return result;
}

std::unique_ptr<CStream> CStream::ReadCompressedInflating() {
    const int32_t n = ReadInt();
    if (n < 0) throw StreamError("Negative compressed block size");
    Need(size_t(n));
    std::vector<uint8_t> packed(At(pos_), At(pos_) + n);
    pos_ += size_t(n);
    return Inflating(std::move(packed));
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
    if (!inflow_) {
        MapBytes(data_, d, start, length);
        return;
    }
    // The bytes held now are decoded at once, those inflated later as they come.
    Inflow &in = *inflow_;
    if (start < base_) throw StreamError("An inflating stream cannot go back");
    in.mapped = true;
    in.table = d;
    in.map_from = start;
    in.map_to = length <= 0 ? SIZE_MAX : start + size_t(length);
    for (size_t at = start; at < std::min(in.map_to, base_ + data_.size()); ++at)
        *At(at) = d[*At(at)];
}

void CStream::Scramble(int32_t seed, size_t start, int64_t length) {
    if (inflow_) throw StreamError("An inflating stream is read only");
    MapBytes(data_, ForwardTable(seed), start, length);
}

// --- The temporary directory ---

namespace {
std::string g_temp_dir;
// The run's directory, open and locked for as long as the run lasts: a run killed before it could
// remove its directory lets go of the lock, which tells a later run the directory is debris.
int g_temp_lock = -1;
constexpr const char *TempPrefix = "qx_ttt_";
// Nesting beyond this inside a temporary directory is left alone.
constexpr int MaxRemoveDepth = 64;

std::string EnvOr(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// The process id in a name of the form qx_ttt_<pid>_<number>, or 0.
pid_t OwnerOf(const char *name) {
    const size_t prefix = std::strlen(TempPrefix);
    if (std::strncmp(name, TempPrefix, prefix) != 0) return 0;
    const char *p = name + prefix;
    const char *digits = p;
    int64_t pid = 0;
    while (*p >= '0' && *p <= '9' && pid < INT32_MAX)
        pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '_' || pid <= 0 || pid >= INT32_MAX) return 0;
    const char *number = ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p != number && *p == '\0' ? pid_t(pid) : 0;
}

bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes what the directory open as dir holds, never following a symbolic link: a link is
// removed as a link, and a subdirectory is only entered through a descriptor opened without
// following links.
void RemoveContents(int dir, int depth) {
    const int listing = ::dup(dir);
    if (listing < 0) return;
    DIR *d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
    for (const std::string &name : names) {
        if (::unlinkat(dir, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        if (depth >= MaxRemoveDepth) continue;
        const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        RemoveContents(sub, depth + 1);
        ::close(sub);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the temporary directories in base that runs killed before they could remove them left
// behind: those of this user whose run's process is gone and whose lock nobody holds (a run in
// another process namespace keeps its lock, whatever its id looks like from here).
void SweepDeadRuns(const std::string &base) {
    const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return;
    std::vector<std::string> candidates;
    if (DIR *d = ::fdopendir(::dup(base_fd))) {
        while (const dirent *e = ::readdir(d))
            if (OwnerOf(e->d_name) != 0) candidates.push_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string &name : candidates) {
        const pid_t owner = OwnerOf(name.c_str());
        if (owner == ::getpid() || !ProcessGone(owner)) continue;
        const int dir = ::openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        if (::fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(dir, LOCK_EX | LOCK_NB) == 0) {
            RemoveContents(dir, 0);
            ::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR);
        }
        ::close(dir);
    }
    ::close(base_fd);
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
    // The process id in the name tells which run a directory belongs to.
    const std::string prefix = std::string("/") + TempPrefix + std::to_string(::getpid()) + "_";
    for (const std::string &b : {base, std::string("/tmp"), cwd}) {
        std::string name;
        // A bounded number of tries: a base that cannot be listed must not loop forever.
        for (int tries = 0; tries < 1000; ++tries) {
            name = b + prefix + std::to_string(rng() % 100000);
            if (!PathExists(name)) break;
        }
        g_temp_dir = name;
        if (MakeDirectories(name)) {
            g_temp_lock = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (g_temp_lock >= 0) ::flock(g_temp_lock, LOCK_EX | LOCK_NB);
            SweepDeadRuns(b);
            return;
        }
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
    if (g_temp_dir.empty()) return;
    const int dir = g_temp_lock >= 0 ? g_temp_lock
                                     : ::open(g_temp_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    g_temp_lock = -1;
    if (dir >= 0) {
        RemoveContents(dir, 0);
        ::close(dir);
    }
    RemoveDirectory(g_temp_dir);
}

} // namespace qx
