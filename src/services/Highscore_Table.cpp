// The high-score table kept in the per-user settings store, and its encoding there.
#include "services/Highscore_Table.h"

#include "platform/Platform_Registry.h"
#include "runner/Runner_Data.h"
#include "services/Write_Failure.h"

namespace qx {

namespace {

constexpr char FirstLetter = 'A'; // a byte is written as two letters 'A' + its high and low nibble
// Also the offset at which the name starts in the decoded bytes, so encoder and decoder must share
// it.
constexpr size_t ScoreBytes = 4;

// The shift of the byte at position pos: the game id, the place and the position mixed, so that the
// same entry reads differently in every place and for every game.
uint8_t Shift(size_t pos, int32_t game_id, int place) {
    // Unsigned arithmetic wraps, so the mix is the same on every run. The constants are part of
    // the stored format: with another value, entries already stored would decode to something
    // else.
    uint32_t h = uint32_t(game_id) * 2654435761u;
    h ^= uint32_t(pos) * 40503u + uint32_t(place) * 0x27D4EB2Du + 0x9E37u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return uint8_t(h);
}

std::string Key() {
    return "\\Software\\Quillex\\Scores\\" + std::to_string(Game().GameId);
}

std::string ValueName(int place) {
    return "Rank" + std::to_string(place + 1);
}

} // namespace

// Built with the defaults on the first call; later calls return the same object, so a change made
// through the reference lasts.
HighscoreSettings &HighscoreOptions() {
    static HighscoreSettings s;
    return s;
}

std::string EncodeHighscore(const HighscoreEntry &entry, int32_t game_id, int place) {
    std::string plain(ScoreBytes, '\0');
    // Low byte first: a score of 300 (0x12C) gives 2C 01 00 00.
    for (size_t i = 0; i < ScoreBytes; ++i)
        plain[i] = char(uint32_t(entry.score) >> (8 * i));
    plain += entry.name;
    std::string out;
    out.reserve(plain.size() * 2);
    for (size_t i = 0; i < plain.size(); ++i) {
        // The sum wraps at 256, and DecodeHighscore undoes it by subtracting the same shift, so
        // both need the same game id and place.
        const uint8_t c = uint8_t(uint8_t(plain[i]) + Shift(i, game_id, place));
        out += char(FirstLetter + (c >> 4));
        out += char(FirstLetter + (c & 15));
    }
    return out;
}

std::optional<HighscoreEntry> DecodeHighscore(const std::string &text, int32_t game_id, int place) {
    // Two letters make a byte, and eight letters are the shortest text: a score with an empty
    // name.
    if (text.size() % 2 != 0 || text.size() < ScoreBytes * 2) return std::nullopt;
    std::string plain(text.size() / 2, '\0');
    for (size_t i = 0; i < plain.size(); ++i) {
        const int hi = text[2 * i] - FirstLetter, lo = text[2 * i + 1] - FirstLetter;
        if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return std::nullopt;
        // The cast brings a negative difference back into a byte: 5 - 10 becomes 251.
        plain[i] = char(uint8_t(uint8_t(hi << 4 | lo) - Shift(i, game_id, place)));
    }
    HighscoreEntry e;
    uint32_t score = 0;
    // Each char passes through uint8_t first, or a negative one would spread its sign over the
    // higher bytes.
    for (size_t i = 0; i < ScoreBytes; ++i)
        score |= uint32_t(uint8_t(plain[i])) << (8 * i);
    e.score = int32_t(score);
    e.name = plain.substr(ScoreBytes);
    return e;
}

int InsertHighscore(HighscoreList &list, const HighscoreEntry &entry) {
    for (int i = 0; i < HighscorePlaces; ++i) {
        // An equal score keeps its place and the new one goes below it, so a score of 0 does not
        // displace an empty place.
        if (list[size_t(i)].score >= entry.score) continue;
        // Moves from the bottom up, so that no entry is overwritten before it has been copied
        // down.
        for (int j = HighscorePlaces - 1; j > i; --j)
            list[size_t(j)] = std::move(list[size_t(j - 1)]);
        list[size_t(i)] = entry;
        return i;
    }
    return -1;
}

HighscoreList LoadHighscores() {
    HighscoreList list;
    const std::string key = Key();
    for (int i = 0; i < HighscorePlaces; ++i) {
        const std::optional<std::string> stored =
            RegistryReadString(RegistryRoot::CurrentUser, key, ValueName(i));
        std::optional<HighscoreEntry> e;
        if (stored) e = DecodeHighscore(*stored, Game().GameId, i);
        list[size_t(i)] = e ? std::move(*e) : HighscoreEntry{HighscoreOptions().nobody, 0};
    }
    return list;
}

void SaveHighscores(const HighscoreList &list) {
    const std::string key = Key();
    for (int i = 0; i < HighscorePlaces; ++i)
        if (!RegistryWriteString(RegistryRoot::CurrentUser, key, ValueName(i),
                                 EncodeHighscore(list[size_t(i)], Game().GameId, i))) {
            // Stops at the first refusal, so one failure gives one report; places written before
            // it stay written.
            ReportWriteFailure(MsgWriteFailed, RegistryDatabasePath(), RegistryWriteFailure());
            return;
        }
}

} // namespace qx
