// Script functions of CD audio: each sends the "cdaudio" command strings and reads the replies.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "runner/Runner_Form.h"
#include "sound/CD_Main.h"

#include <string>

namespace qx {

namespace {

// Turns CD audio script calls into "cdaudio" command strings and the text replies back into
// numbers or flags. Each handler goes through Send(), most of them after Present() has opened the
// device and found a disc. The device's time format is state shared by all handlers: those that
// need milliseconds switch to it and put tmsf back before returning, and those that read or write
// track fields set tmsf first. Without a disc, handlers that test Present() send no playback
// command, and several leave the result as it was on entry.
std::string Send(const std::string &command) {
    return SendMciCommand(command);
}

// The digits of a reply read as a decimal number; 0 without digits.
int64_t ReplyNumber(const std::string &reply) {
    // Other characters are skipped, not treated as an end, so "01:30" reads as 130; fields of such
    // a reply must be cut out with ReplyPart() first. Digits that could overflow the value are
    // dropped.
    int64_t v = 0;
    for (char c : reply)
        if (c >= '0' && c <= '9' && v < INT64_MAX / 10 - 10) v = v * 10 + (c - '0');
    return v;
}

// The digits of two characters of a reply from a 0-based offset.
int64_t ReplyPart(const std::string &reply, size_t from) {
    // The bounds test keeps substr() from throwing on an empty or short reply.
    return from < reply.size() ? ReplyNumber(reply.substr(from, 2)) : 0;
}

// The open comes first because the status question is put to an opened device. The reply must
// match "true" exactly, so the empty reply counts as no disc.
bool Present() {
    Send("open cdaudio");
    return Send("status cdaudio media present") == "true";
}

int64_t TrackCount() {
    Send("open cdaudio");
    return Present() ? ReplyNumber(Send("status cdaudio number of tracks")) : 0;
}

// Relies on tmsf, where the position starts with the track: "02:01:30:00" gives 2. Leaves the
// device in tmsf; 0 means no disc.
int64_t CurrentTrack() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    return Present() ? ReplyPart(Send("status cdaudio position"), 0) : 0;
}

bool Playing() {
    Send("open cdaudio");
    return Present() && Send("status cdaudio mode") == "playing";
}

// Closing before opening gives the device a fresh start even if it was already open.
void cd_init(QX_ARGS) {
    Send("close cdaudio");
    Send("open cdaudio");
}

void cd_present(QX_ARGS) {
    result.SetReal(Present() ? 1 : 0);
}

void cd_number(QX_ARGS) {
    result.SetReal(double(TrackCount()));
}

void cd_playing(QX_ARGS) {
    result.SetReal(Playing() ? 1 : 0);
}

void cd_paused(QX_ARGS) {
    Send("open cdaudio");
    if (!Present()) return;
    // A stopped drive counts as paused too, so 1 here doesn't mean that cd_resume() has a held
    // position to go on from.
    if (Send("status cdaudio mode") == "paused")
        result.SetReal(1);
    else
        result.SetReal(Send("status cdaudio mode") == "stopped" ? 1 : 0);
}

void cd_track(QX_ARGS) {
    result.SetReal(double(CurrentTrack()));
}

void cd_length(QX_ARGS) {
    Send("open cdaudio");
    // The length is wanted as one number; in a colon-separated format ReplyNumber() would run the
    // fields together.
    Send("set cdaudio time format ms wait");
    if (Present()) result.SetReal(double(ReplyNumber(Send("status cdaudio length wait"))));
    Send("set cdaudio time format tmsf wait");
}

void cd_track_length(QX_ARGS) {
    Send("open cdaudio");
    const int64_t n = ArgInt(args[0]);
    // TrackCount() is 0 without a disc, so this also returns then, before the time format is
    // changed.
    if (n <= 0 || n > TrackCount()) return;
    Send("set cdaudio time format milliseconds wait");
    if (Present())
        result.SetReal(double(ReplyNumber(Send("status cdaudio length track " + std::to_string(n)))));
    Send("set cdaudio time format tmsf wait");
}

void cd_position(QX_ARGS) {
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    if (Present()) result.SetReal(double(ReplyNumber(Send("status cdaudio position"))));
    Send("set cdaudio time format tmsf wait");
}

void cd_track_position(QX_ARGS) {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!Present()) return;
    // Minutes start at offset 3 and seconds at 6: "02:01:30:00" gives 1 * 60000 + 30 * 1000 =
    // 90000 ms. The frames at the end are ignored.
    const std::string pos = Send("status cdaudio position");
    result.SetReal(double(ReplyPart(pos, 3) * 60000 + ReplyPart(pos, 6) * 1000));
}

void cd_play(QX_ARGS) {
    if (!Present()) return;
    Send("set cdaudio time format tmsf wait");
    int64_t first = ArgInt(args[0]);
    const int64_t last = ArgInt(args[1]);
    if (last < first) return;
    if (first <= 0) first = 1;
    // In tmsf a bare number is the start of a track, so the end is one past the last track wanted:
    // tracks 2 to 3 become "from 2 to 4". When last is the disc's final track or beyond, there is
    // no next track to name and the end is left out.
    if (last < TrackCount())
        Send("play cdaudio from " + std::to_string(first) + " to " + std::to_string(last + 1));
    else
        Send("play cdaudio from " + std::to_string(first));
}

void cd_stop(QX_ARGS) {
    if (Present()) Send("stop cdaudio");
}

void cd_pause(QX_ARGS) {
    if (Present()) Send("pause cdaudio");
}

// A play command without a start goes on from the current position.
void cd_resume(QX_ARGS) {
    if (Present()) Send("play cdaudio");
}

void cd_set_position(QX_ARGS) {
    if (!Present()) return;
    const std::string ms = std::to_string(ArgInt(args[0]));
    Send("set cdaudio time format milliseconds wait");
    // A playing disc goes on from the new place, while one that isn't playing is only moved there
    // and stays silent.
    if (Playing())
        Send("play cdaudio from " + ms);
    else
        Send("seek cdaudio to " + ms);
    Send("set cdaudio time format tmsf");
}

void cd_set_track_position(QX_ARGS) {
    if (!Present()) return;
    // The position is relative to the current track, which therefore has to be read before the
    // target can be built; 0 means there is none.
    const int64_t track = CurrentTrack();
    if (track <= 0) return;
    const int64_t ms = ArgInt(args[0]);
    // Builds track:minutes:seconds: 90500 ms in track 2 becomes "2:1:30", the half second being
    // dropped.
    const std::string at =
        std::to_string(track) + ":" + std::to_string(ms / 60000) + ":" + std::to_string((ms % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    if (Playing())
        Send("play cdaudio from " + at);
    else
        Send("seek cdaudio to " + at);
    Send("set cdaudio time format tmsf");
}

void cd_open_door(QX_ARGS) {
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void cd_close_door(QX_ARGS) {
    Send("open cdaudio");
    Send("set cdaudio door closed");
}

// Passes the script's string on unchanged, so it can alter the time format too; the handlers above
// set the format they need themselves.
void MCI_command(QX_ARGS) {
    result.SetString(Send(std::string(ArgString(args[0]))));
}

// The number is the count of arguments and must cover the highest index the handler reads, as the
// handlers index args without checking.
const FunctionRegistrar registrar([] {
    AddFunction("cd_init", cd_init, 0);
    AddFunction("cd_present", cd_present, 0);
    AddFunction("cd_number", cd_number, 0);
    AddFunction("cd_playing", cd_playing, 0);
    AddFunction("cd_paused", cd_paused, 0);
    AddFunction("cd_track", cd_track, 0);
    AddFunction("cd_length", cd_length, 0);
    AddFunction("cd_track_length", cd_track_length, 1);
    AddFunction("cd_position", cd_position, 0);
    AddFunction("cd_track_position", cd_track_position, 0);
    AddFunction("cd_play", cd_play, 2);
    AddFunction("cd_stop", cd_stop, 0);
    AddFunction("cd_pause", cd_pause, 0);
    AddFunction("cd_resume", cd_resume, 0);
    AddFunction("cd_set_position", cd_set_position, 1);
    AddFunction("cd_set_track_position", cd_set_track_position, 1);
    AddFunction("cd_open_door", cd_open_door, 0);
    AddFunction("cd_close_door", cd_close_door, 0);
    AddFunction("MCI_command", MCI_command, 1);
});

} // namespace

} // namespace qx
