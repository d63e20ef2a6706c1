// Reference of the built-in functions: cd audio.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Builds the table that documents the cd functions, as rows of name, parameter list and
// description text, inside an unnamed namespace so that other files can also call theirs table.
// Most rows quote the command strings a call sends. The time format differs between them: cd_track
// and cd_play work in tmsf, cd_length in milliseconds, so a position read through one cannot be
// handed to another unconverted. For cd_set_track_position on track 3, 125500 ms gives 125500 div
// 60000 = 2 and 5500 div 1000 = 5, hence "3:2:5"; the last 500 ms are dropped.
const ReferenceTable
    table("CD audio", ReferenceKind::Function,
          {
              {"cd_init", "", "\"close cdaudio\", then \"open cdaudio\"."},
              {"cd_present", "", "The presence test, 1 or 0."},
              {"cd_number", "", "\"open cdaudio\"."},
              {"cd_playing", "", "\"open cdaudio\"."},
              {"cd_paused", "", "\"open cdaudio\"."},
              {"cd_track", "", "\"open cdaudio\", \"set cdaudio time format tmsf wait\"."},
              {"cd_length", "", "\"open cdaudio\", \"set cdaudio time format ms wait\"."},
              {"cd_track_length", "n", "\"open cdaudio\"."},
              {"cd_position", "", "\"open cdaudio\", \"set cdaudio time format milliseconds wait\"."},
              {"cd_track_position", "", "\"open cdaudio\", \"set cdaudio time format tmsf wait\"."},
              {"cd_play", "first, last", "If present: \"set cdaudio time format tmsf wait\"."},
              {"cd_stop", "", "If present, \"stop cdaudio\"."},
              {"cd_pause", "", "If present, \"pause cdaudio\"."},
              {"cd_resume", "", "If present, \"play cdaudio\"."},
              {"cd_set_position", "ms", "If present: \"set cdaudio time format milliseconds wait\"."},
              {"cd_set_track_position", "ms",
               "If present and cd_track > 0: the position text track + \":\" + (ms div 60000) + \":\" + ((ms "
               "mod 60000) div 1000)."},
              {"cd_open_door", "", "\"open cdaudio\", \"set cdaudio door open\"."},
              {"cd_close_door", "", "\"open cdaudio\", \"set cdaudio door closed\"."},
              {"MCI_command", "str", "Sends a multimedia command string; returns its reply."},
          });

} // namespace
} // namespace qx
