// Sound files made by the tests (sine tones as WAV, a short MIDI tune), a game project that plays
// them, and the mix that OpenAL Soft's wave-file backend records of its run.
#pragma once
#include "PlayerRun.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qx::test {

inline void PutLE(std::vector<uint8_t> &b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A 16-bit PCM WAV file of a sine tone.
inline std::vector<uint8_t> SineWav(double freq, double seconds, double amplitude, int channels = 1,
                                    int rate = 44100) {
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t data_bytes = frames * uint32_t(channels) * 2;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    PutLE(b, 36 + data_bytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(b, 16, 4);
    PutLE(b, 1, 2);
    PutLE(b, uint32_t(channels), 2);
    PutLE(b, uint32_t(rate), 4);
    PutLE(b, uint32_t(rate * channels * 2), 4);
    PutLE(b, uint32_t(channels * 2), 2);
    PutLE(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutLE(b, data_bytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * freq * i / rate)));
        for (int c = 0; c < channels; ++c)
            PutLE(b, uint16_t(v), 2);
    }
    return b;
}

// A standard MIDI file: a piano playing a few notes of half a second each.
inline std::vector<uint8_t> TuneMidi() {
    std::vector<uint8_t> track = {0x00, 0xC0, 0x00}; // piano
    for (uint8_t note : {60, 64, 67, 72}) {
        track.insert(track.end(), {0x00, 0x90, note, 100});
        track.insert(track.end(), {0x83, 0x60, 0x80, note, 0}); // 480 ticks later
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(track.size());
    b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The recorded mix: 16-bit stereo at 44,100 Hz.
struct Recording {
    std::vector<int16_t> samples; // interleaved left, right
    size_t Frames() const { return samples.size() / 2; }
    // RMS of one channel (0 left, 1 right) over [from, to) seconds.
    double Rms(int channel, double from, double to) const {
        const size_t a = std::min(Frames(), size_t(std::max(0.0, from) * 44100));
        const size_t e = std::min(Frames(), size_t(std::max(0.0, to) * 44100));
        if (e <= a) return 0;
        double sum = 0;
        for (size_t i = a; i < e; ++i)
            sum += double(samples[i * 2 + size_t(channel)]) * samples[i * 2 + size_t(channel)];
        return std::sqrt(sum / double(e - a));
    }
    double Seconds() const { return double(Frames()) / 44100; }
    // The end of the last 10 ms window of the channel above the level, or -1.
    double LastSound(int channel, double level) const {
        for (double t = Seconds() - 0.01; t >= 0; t -= 0.005)
            if (Rms(channel, t, t + 0.01) > level) return t + 0.01;
        return -1;
    }
    // The first time from `from` on where a 10 ms window of the channel rises above the level.
    double Onset(int channel, double level, double from = 0) const {
        for (double t = from; t + 0.01 <= double(Frames()) / 44100; t += 0.005)
            if (Rms(channel, t, t + 0.01) > level) return t;
        return -1;
    }
};

inline Recording ReadWaveFile(const std::string &path) {
    Recording r;
    std::string bytes = ReadText(path);
    // Find the data chunk after the header.
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint32_t len = uint32_t(uint8_t(bytes[pos + 4])) | uint32_t(uint8_t(bytes[pos + 5])) << 8 |
                             uint32_t(uint8_t(bytes[pos + 6])) << 16 |
                             uint32_t(uint8_t(bytes[pos + 7])) << 24;
        if (bytes.compare(pos, 4, "data") == 0) {
            const size_t n = std::min<size_t>(bytes.size() - pos - 8, len) / 2;
            r.samples.resize(n);
            std::memcpy(r.samples.data(), bytes.data() + pos + 8, n * 2);
            break;
        }
        pos += 8 + len;
    }
    return r;
}

// Builds the project (by default the folder dir, game.json beside its files) and runs it in real time for the
// given steps, with the mix recorded to dir/mix.wav; the recording and what the game printed come back.
// Without a device the wave-file backend is given no file, so no sound output can be opened.
inline Recording RecordGame(const std::string &dir, int steps, RunResult *run = nullptr,
                            const std::string &project = "", bool device = true) {
    {
        std::ofstream conf(dir + "/alsoft.conf");
        conf << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\ndither = false\n";
        if (device) conf << "[wave]\nfile = " << dir << "/mix.wav\n";
    }
    const std::string build = std::string("'") + QX_QXBUILD + "' --player '" + QX_QXRUN + "' '" +
                              (project.empty() ? dir : project) + "' -o '" + dir + "/game' > '" + dir +
                              "/build.txt' 2>&1";
    EXPECT_EQ(std::system(build.c_str()), 0) << ReadText(dir + "/build.txt");
    const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
    const std::string cmd =
        "cd '" + dir + "' && env QX_NONINTERACTIVE=1 QX_MAX_STEPS=" + std::to_string(steps) +
        " SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=wave ALSOFT_CONF='" + dir + "/alsoft.conf' temp='" + dir +
        "' LD_LIBRARY_PATH='" + lib + "' ./game >out.txt 2>err.txt";
    const int rc = std::system(cmd.c_str());
    if (run) {
        run->status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        run->out = ReadText(dir + "/out.txt");
        run->err = ReadText(dir + "/err.txt");
    }
    return ReadWaveFile(dir + "/mix.wav");
}

// A game.json of one room at 50 steps a second with one object whose create and step events run
// the code given; global.t counts the steps from 1.
inline std::string SoundGame(const std::string &sounds, const std::string &create, const std::string &step) {
    auto quote = [](const std::string &s) {
        std::string o = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') o += '\\';
            o += c;
        }
        return o + "\"";
    };
    return "{\"sounds\": [" + sounds +
           "], \"objects\": [{\"name\": \"obj_play\", \"events\": {\"create\": [{\"code\": " +
           quote("global.t = 0; " + create) + "}], \"step\": [{\"code\": " + quote("global.t += 1; " + step) +
           "}]}}], \"rooms\": [{\"name\": \"room0\", \"speed\": 50, \"instances\": [{\"object\": "
           "\"obj_play\"}]}]}";
}

} // namespace qx::test
