// Load benchmark: a game with over 50 MB of image data, loaded as the player loads it, beside
// the time zlib alone takes to inflate the same blocks; and the load's peak memory.
#include "runner/Runner_Load.h"
#include "world/Event_Action.h"

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace qx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SpriteCount = 100;
constexpr int FramesPerSprite = 2;
constexpr int Side = 256; // 256 x 256 x 4 bytes = 256 KiB a frame; 200 frames = 50 MiB

// Game-like pictures: smooth shapes with some noise, so they compress about as real art does.
CBitmap32 Frame(int seed) {
    CBitmap32 b(Side, Side);
    std::mt19937 rng{uint32_t(seed)};
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            uint8_t *p = &b.pixels[(size_t(y) * Side + size_t(x)) * 4];
            bool inside = (x - 128) * (x - 128) + (y - 128) * (y - 128) < (60 + seed % 50) * (60 + seed % 50);
            p[0] = uint8_t(inside ? (x + seed) : 0) ^ uint8_t(rng() & 3);
            p[1] = uint8_t(inside ? (y * 2) : 0);
            p[2] = uint8_t(inside ? (x ^ y) : 0);
            p[3] = inside ? 255 : 0;
        }
    return b;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long MaxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The player's path: read the file, the container, the main block and every record.
void LoadLikeThePlayer(const std::string &path) {
    CStream file;
    if (!file.LoadFromFile(path)) std::exit(2);
    GameData g;
    std::unique_ptr<CStream> main;
    if (!ReadContainer(file, g, main).empty()) std::exit(3);
    file.Clear();
    file.Bytes().shrink_to_fit();
    if (!ReadMainBlock(*main, g).empty()) std::exit(4);
}

// zlib alone: inflate the main block and every image block into buffers of the right size.
double InflateOnly(const std::string &path, size_t &inflated_total) {
    CStream file;
    file.LoadFromFile(path);
    GameData shell;
    std::unique_ptr<CStream> main_copy;
    ReadContainer(file, shell, main_copy); // to learn the sizes, outside the timing
    const size_t main_size = main_copy->Size();
    // Offsets of the image blocks inside the main block, found by reading it once.
    std::vector<std::pair<size_t, size_t>> blocks; // (offset of data, compressed size)
    {
        CStream &m = *main_copy;
        GameData g;
        ReadMainBlock(m, g); // leaves m unscrambled
        m.SetPosition(0);
        for (size_t i = 0; i + 16 < m.Size();) {
            // An image record: version 540, has pixels 1, width, height, then the block.
            const uint8_t *b = m.Bytes().data() + i;
            auto at = [&](int k) {
                return int32_t(uint32_t(b[k]) | uint32_t(b[k + 1]) << 8 | uint32_t(b[k + 2]) << 16 |
                               uint32_t(b[k + 3]) << 24);
            };
            if (at(0) == 540 && at(4) == 1 && at(8) == Side && at(12) == Side) {
                size_t n = size_t(at(16));
                blocks.emplace_back(i + 20, n);
                i += 20 + n;
            } else {
                ++i;
            }
        }
        main_copy->Clear();
    }
    // The compressed main block lies at the end of the container.
    CStream raw;
    raw.LoadFromFile(path);
    size_t pos = GameDataOffset;
    auto read_int = [&](size_t at) {
        const uint8_t *b = raw.Bytes().data() + at;
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    };
    pos += 20;                        // magic, version, two flags, folder
    pos += 4 + size_t(read_int(pos)); // library name
    pos += 4 + size_t(read_int(pos)); // library block
    pos += 4 + 5;                     // "READY"
    size_t main_packed = size_t(read_int(pos));
    const uint8_t *main_src = raw.Bytes().data() + pos + 4;

    auto t0 = Clock::now();
    std::vector<uint8_t> main(main_size);
    uLongf out = main_size;
    if (uncompress(main.data(), &out, main_src, main_packed) != Z_OK) std::exit(5);
    // The inner blocks are scrambled in the stored main block; zlib alone reads them from an
    // unscrambled copy, which gives it the same bytes the player inflates.
    auto t1 = Clock::now();
    std::vector<uint8_t> plain;
    {
        CStream m(main);
        GameData g;
        ReadMainBlock(m, g);
        plain = std::move(m.Bytes());
    }
    auto t2 = Clock::now();
    std::vector<uint8_t> pixels(size_t(Side) * Side * 4);
    inflated_total = main_size;
    for (auto [offset, n] : blocks) {
        uLongf len = pixels.size();
        if (uncompress(pixels.data(), &len, plain.data() + offset, n) != Z_OK) std::exit(6);
        inflated_total += len;
    }
    auto t3 = Clock::now();
    return Seconds(t0, t1) + Seconds(t2, t3);
}

} // namespace

int main(int argc, char **argv) {
    ResolveActionFunctionsOnLoad = false;
    if (argc == 3 && std::string(argv[1]) == "--load") {
        long before = MaxRssKiB();
        auto t0 = Clock::now();
        LoadLikeThePlayer(argv[2]);
        auto t1 = Clock::now();
        std::printf("%.6f %ld %ld\n", Seconds(t0, t1), before, MaxRssKiB());
        return 0;
    }
    std::string path = "/tmp/qx_bench_load_" + std::to_string(getpid()) + ".game";
    {
        GameData g;
        for (int s = 0; s < SpriteCount; ++s) {
            auto spr = std::make_unique<CSprite>();
            spr->width = spr->height = Side;
            for (int f = 0; f < FramesPerSprite; ++f)
                spr->images.push_back(Frame(s * 7 + f));
            g.sprites.Add("spr" + std::to_string(s), std::move(spr));
        }
        g.rooms.Add("room", std::make_unique<CRoom>());
        g.room_order = {0};
        CStream file;
        WriteGameFile(g, std::vector<uint8_t>(16, 0), file);
        file.SaveToFile(path);
        std::printf("game file: %.1f MB, image data: %.1f MB\n", file.Size() / 1e6,
                    double(SpriteCount) * FramesPerSprite * Side * Side * 4 / 1e6);
    }
    const int runs = 5;
    double best_load = 1e9, best_zlib = 1e9;
    long peak_kib = 0, base_kib = 0;
    size_t inflated = 0;
    for (int r = 0; r < runs; ++r) {
        std::string cmd = std::string("'") + argv[0] + "' --load '" + path + "'";
        FILE *p = popen(cmd.c_str(), "r");
        double secs = 0;
        long before = 0, after = 0;
        if (!p || std::fscanf(p, "%lf %ld %ld", &secs, &before, &after) != 3) return 1;
        pclose(p);
        if (secs < best_load) best_load = secs;
        peak_kib = after;
        base_kib = before;
        double z = InflateOnly(path, inflated);
        if (z < best_zlib) best_zlib = z;
    }
    std::remove(path.c_str());
    std::printf("player load: %.3f s   zlib alone: %.3f s   ratio: %.2f\n", best_load, best_zlib,
                best_load / best_zlib);
    std::printf("inflated: %.1f MB   peak memory of the load: %.1f MB (%.2f x inflated)\n", inflated / 1e6,
                (peak_kib - base_kib) * 1024 / 1e6, (peak_kib - base_kib) * 1024.0 / double(inflated));
    return 0;
}
