// The "cdaudio" media device over the CD drive layer.
#include "sound/CD_Main.h"

#include "platform/Platform_CD.h"
#include "platform/Platform_Decode.h"
#include "sound/Sound_Main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace qx {

namespace {

enum class TimeFormat { Msf, Tmsf, Milliseconds };
enum class CdMode { Stopped, Playing, Paused };

struct CdAudioDevice {
    CCdDrive drive;
    bool opened = false;
    bool door_open = false;
    TimeFormat format = TimeFormat::Msf;
    CdMode mode = CdMode::Stopped;
    int32_t pos = 0; // sector where the device stands while not playing
    int32_t play_from = 0, play_to = 0;
    int64_t play_start_us = 0;
};

CdAudioDevice &Cd() {
    static CdAudioDevice d;
    return d;
}

std::vector<std::string> *g_log = nullptr;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Present() {
    CdAudioDevice &d = Cd();
    return d.opened && !d.door_open && d.drive.MediaPresent();
}

// Where the device stands now; a play that has reached its end leaves the device stopped there.
int32_t Position() {
    CdAudioDevice &d = Cd();
    if (d.mode != CdMode::Playing) return d.pos;
    const int64_t p = d.play_from + (NowUs() - d.play_start_us) * CdFramesPerSecond / 1000000;
    if (p >= d.play_to) {
        d.mode = CdMode::Stopped;
        d.pos = d.play_to;
        StopExternalStream();
        return d.pos;
    }
    return int32_t(p);
}

int TrackAt(int32_t sector) {
    CdAudioDevice &d = Cd();
    int t = 1;
    for (int i = 1; i <= d.drive.TrackCount(); ++i)
        if (d.drive.TrackStart(i) <= sector) t = i;
    return t;
}

std::string TwoDigits(int64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(std::max<int64_t>(0, v)));
    return b;
}

std::string MinSecFrame(int64_t sectors) {
    return TwoDigits(sectors / CdFramesPerSecond / 60) + ":" + TwoDigits(sectors / CdFramesPerSecond % 60) +
           ":" + TwoDigits(sectors % CdFramesPerSecond);
}

std::string FormatPosition(int32_t sector) {
    CdAudioDevice &d = Cd();
    switch (d.format) {
    case TimeFormat::Milliseconds:
        return std::to_string(int64_t(sector) * 1000 / CdFramesPerSecond);
    case TimeFormat::Tmsf: {
        const int t = TrackAt(sector);
        return TwoDigits(t) + ":" + MinSecFrame(sector - d.drive.TrackStart(t));
    }
    case TimeFormat::Msf:
        return MinSecFrame(int64_t(sector) + 2 * CdFramesPerSecond);
    }
    return "";
}

std::string FormatLength(int64_t sectors) {
    if (Cd().format == TimeFormat::Milliseconds) return std::to_string(sectors * 1000 / CdFramesPerSecond);
    return MinSecFrame(sectors);
}

int64_t ParseInt(const std::string &s, bool &ok) {
    if (s.empty() || s.size() > 12) {
        ok = false;
        return 0;
    }
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

// A position given in the current time format, as a sector; false when it does not parse.
bool ParsePosition(const std::string &text, int32_t &sector) {
    CdAudioDevice &d = Cd();
    std::vector<int64_t> parts;
    std::stringstream ss(text);
    std::string item;
    bool ok = true;
    while (std::getline(ss, item, ':'))
        parts.push_back(ParseInt(item, ok));
    if (!ok || parts.empty() || parts.size() > 4) return false;
    while (parts.size() < 4)
        parts.push_back(0);
    int64_t s = 0;
    switch (d.format) {
    case TimeFormat::Milliseconds:
        if (text.find(':') != std::string::npos) return false;
        s = parts[0] * CdFramesPerSecond / 1000;
        break;
    case TimeFormat::Tmsf:
        if (parts[0] < 1 || parts[0] > d.drive.TrackCount()) return false;
        s = d.drive.TrackStart(int(parts[0])) + (parts[1] * 60 + parts[2]) * CdFramesPerSecond + parts[3];
        break;
    case TimeFormat::Msf:
        s = (parts[0] * 60 + parts[1]) * CdFramesPerSecond + parts[2] - 2 * CdFramesPerSecond;
        break;
    }
    sector = int32_t(std::clamp<int64_t>(s, 0, d.drive.DiscEnd()));
    return true;
}

void StartPlay(int32_t from, int32_t to) {
    CdAudioDevice &d = Cd();
    to = std::min(to, d.drive.DiscEnd());
    if (from >= to) {
        d.mode = CdMode::Stopped;
        d.pos = from;
        return;
    }
    d.play_from = from;
    d.play_to = to;
    d.play_start_us = NowUs();
    d.mode = CdMode::Playing;
    PlayExternalStream(d.drive.ReadAudio(from, to));
}

void Halt(CdMode mode) {
    CdAudioDevice &d = Cd();
    d.pos = Position();
    d.mode = mode;
    StopExternalStream();
}

std::string Status(const std::vector<std::string> &w) {
    CdAudioDevice &d = Cd();
    auto has = [&](size_t i, const char *word) { return i < w.size() && w[i] == word; };
    if (has(2, "media") && has(3, "present")) return Present() ? "true" : "false";
    if (has(2, "mode")) {
        if (d.door_open) return "open";
        if (!d.drive.MediaPresent()) return "not ready";
        Position();
        return d.mode == CdMode::Playing ? "playing" : d.mode == CdMode::Paused ? "paused" : "stopped";
    }
    if (!Present()) return "";
    if (has(2, "number") && has(3, "of") && has(4, "tracks")) return std::to_string(d.drive.TrackCount());
    if (has(2, "current") && has(3, "track")) return std::to_string(TrackAt(Position()));
    if (has(2, "position")) {
        if (has(3, "track")) {
            bool ok = true;
            const int64_t t = w.size() > 4 ? ParseInt(w[4], ok) : 0;
            if (!ok || t < 1 || t > d.drive.TrackCount()) return "";
            return FormatPosition(d.drive.TrackStart(int(t)));
        }
        return FormatPosition(Position());
    }
    if (has(2, "length")) {
        if (has(3, "track")) {
            bool ok = true;
            const int64_t t = w.size() > 4 ? ParseInt(w[4], ok) : 0;
            if (!ok || t < 1 || t > d.drive.TrackCount()) return "";
            return FormatLength(d.drive.TrackSectors(int(t)));
        }
        return FormatLength(d.drive.DiscEnd());
    }
    return "";
}

std::string Run(const std::vector<std::string> &w) {
    CdAudioDevice &d = Cd();
    if (w.size() < 2 || w[1] != "cdaudio") return "";
    const std::string &verb = w[0];
    auto has = [&](size_t i, const char *word) { return i < w.size() && w[i] == word; };
    if (verb == "open") {
        d.opened = d.drive.Open() || d.opened;
        return "";
    }
    if (verb == "close") {
        if (d.mode == CdMode::Playing) Halt(CdMode::Stopped);
        d.drive.Close();
        d.opened = false;
        return "";
    }
    if (!d.opened) return "";
    if (verb == "status") return Status(w);
    if (verb == "set") {
        if (has(2, "time") && has(3, "format")) {
            if (has(4, "tmsf"))
                d.format = TimeFormat::Tmsf;
            else if (has(4, "ms") || has(4, "milliseconds"))
                d.format = TimeFormat::Milliseconds;
            else if (has(4, "msf"))
                d.format = TimeFormat::Msf;
        } else if (has(2, "door") && has(3, "open")) {
            Halt(CdMode::Stopped);
            d.drive.OpenDoor();
            d.door_open = true;
        } else if (has(2, "door") && has(3, "closed")) {
            d.drive.CloseDoor();
            d.door_open = false;
            d.opened = d.drive.Open();
        }
        return "";
    }
    if (!Present()) return "";
    if (verb == "play" || verb == "resume") {
        int32_t from = Position(), to = d.drive.DiscEnd();
        if (verb == "resume" && d.mode == CdMode::Paused) to = d.play_to;
        for (size_t i = 2; i + 1 < w.size(); ++i) {
            if (w[i] == "from" && !ParsePosition(w[i + 1], from)) return "";
            if (w[i] == "to" && !ParsePosition(w[i + 1], to)) return "";
        }
        if (verb == "play" && !has(2, "from") && d.mode == CdMode::Paused) to = d.play_to;
        StopExternalStream();
        StartPlay(from, to);
        return "";
    }
    if (verb == "stop") {
        Halt(CdMode::Stopped);
        return "";
    }
    if (verb == "pause") {
        if (d.mode == CdMode::Playing) Halt(CdMode::Paused);
        return "";
    }
    if (verb == "seek" && has(2, "to") && w.size() > 3) {
        int32_t to = 0;
        if (w[3] == "start")
            to = 0;
        else if (w[3] == "end")
            to = d.drive.DiscEnd();
        else if (!ParsePosition(w[3], to))
            return "";
        Halt(CdMode::Stopped);
        d.pos = to;
        return "";
    }
    return "";
}

} // namespace

std::string SendMciCommand(const std::string &command) {
    if (g_log) g_log->push_back(command);
    std::vector<std::string> words;
    std::stringstream ss(command);
    std::string word;
    while (ss >> word) {
        for (char &c : word)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        words.push_back(word);
    }
    std::string reply = Run(words);
    if (reply.size() > 255) reply.resize(255);
    return reply;
}

void SetMciCommandLog(std::vector<std::string> *log) {
    g_log = log;
}

void ResetCdAudio() {
    StopExternalStream();
    CdAudioDevice &d = Cd();
    d.drive.Close();
    d.opened = d.door_open = false;
    d.format = TimeFormat::Msf;
    d.mode = CdMode::Stopped;
    d.pos = d.play_from = d.play_to = 0;
}

} // namespace qx
