// Reference of the built-in functions: multiplayer.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Describes the multiplayer functions in a constant table whose entries follow the order of use:
// connect, create or join a session, then exchange shared data or messages. The texts carry the
// preconditions, such as being connected but in no session before creating one. Sessions are
// numbered from 0, and the shared data index includes both ends, so 1,000,000 is accepted and
// 1,000,001 is not. A player argument of 0 means all players when sending but any player when
// receiving. The message id, value, player and name entries refer to the last message received, so
// mplay_message_receive has to come first.
const ReferenceTable table(
    "Multiplayer", ReferenceKind::Function,
    {
        {"mplay_init_ipx", "", "Connect with IPX."},
        {"mplay_init_tcpip", "addr", "Address text: a host, or a host, a colon and a port."},
        {"mplay_init_modem", "initstr, phonenr", "Modem name, phone number."},
        {"mplay_init_serial", "portno, baudrate, stopbits, parity, flow",
         "Port, baud rate, stop bits, parity, flow control (all rounded)."},
        {"mplay_connect_status", "", "The connection kind."},
        {"mplay_end", "", "End any session, release the service, connection 0."},
        {"mplay_session_mode", "move", "Host migration on when the argument is not 0."},
        {"mplay_session_create", "sesname, playnumb, playername",
         "Session name, maximum players, player name: only when connected and in no session."},
        {"mplay_session_find", "", "When connected: enumerates the sessions of this game."},
        {"mplay_session_name", "numb", "The name of found session n (from 0), or the empty string."},
        {"mplay_session_join", "numb, playername",
         "Session number, player name: only when connected, in no session and n valid."},
        {"mplay_session_status", "", "The session status."},
        {"mplay_session_end", "", "Closes the session."},
        {"mplay_player_find", "", "Only in a session: rebuilds the player list."},
        {"mplay_player_name", "numb", "The name of a player."},
        {"mplay_player_id", "numb", "The id of a player."},
        {"mplay_data_write", "ind, value",
         "Index, value: only in a session and for 0 <= index <= 1,000,000: send a shared-data datagram to "
         "all players (guaranteed when guaranteed data is on)."},
        {"mplay_data_read", "ind", "The value of a shared data item."},
        {"mplay_data_mode", "guaranteed", "Sets whether shared data is sent guaranteed."},
        {"mplay_message_send", "player, id, val",
         "Player (an id, 0 for all, or a player's name), message id, value: sends a message datagram, not "
         "guaranteed."},
        {"mplay_message_send_guaranteed", "player, id, val", "Sends a message that is sure to arrive."},
        {"mplay_message_receive", "player",
         "Receives the next message from a player (0 for any); 1 when there was one."},
        {"mplay_message_id", "", "The id of the last message received."},
        {"mplay_message_value", "", "The value of the last message received."},
        {"mplay_message_player", "", "The player who sent the last message received."},
        {"mplay_message_name", "",
         "The name of the last message's sender from the freshly built player list, or \"(unknown)\"."},
        {"mplay_message_count", "player", "Process incoming datagrams."},
        {"mplay_message_clear", "player", "Process incoming datagrams."},
        {"mplay_ipaddress", "", "The local host's first IP address as four decimal numbers joined by \".\"."},
    });

} // namespace
} // namespace qx
