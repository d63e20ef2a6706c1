// mplay_: connecting copies of the game, sessions, players, messages and shared data.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Net.h"
#include "runner/Runner_Data.h"
#include "services/DPlay_Main.h"
#include "world/Run_Main.h"

namespace qx {

namespace {

// The service with the running game's identifier, so that only copies of this game meet.
CMultiplayer &M() {
    // Set on each call, so the identifier is in place before the method that follows runs, the
    // Init methods included. The mplay_ functions below keep no state of their own; what lasts
    // between calls lives in the object returned here.
    CMultiplayer &m = Multiplayer();
    m.guid = Game().GameGuid;
    return m;
}

// Turns success and failure into the reals 1 and 0. Functions with a number or text to return set
// the result themselves.
void SetFlag(RValue &result, bool ok) {
    result.SetReal(ok ? 1.0 : 0.0);
}

void mplay_init_ipx(QX_ARGS) {
    SetFlag(result, M().InitIpx());
}
void mplay_init_tcpip(QX_ARGS) {
    SetFlag(result, M().InitTcpip(ArgString(args[0])));
}
void mplay_init_modem(QX_ARGS) {
    SetFlag(result, M().InitModem(ArgString(args[0]), ArgString(args[1])));
}
void mplay_init_serial(QX_ARGS) {
    // The five numbers are passed on in the order the game gave them. Nothing here checks their
    // range, so that is left to InitSerial.
    SetFlag(result, M().InitSerial(ArgInt32(args[0]), ArgInt32(args[1]), ArgInt32(args[2]), ArgInt32(args[3]),
                                   ArgInt32(args[4])));
}
// Passes the status number through unchanged, without SetFlag, so it is not reduced to 1 or 0.
void mplay_connect_status(QX_ARGS) {
    result.SetReal(M().ConnectStatus());
}
void mplay_end(QX_ARGS) {
    M().End();
}
void mplay_ipaddress(QX_ARGS) {
    // Asks the platform layer directly and does not go through M(), so the multiplayer service is
    // not involved.
    result.SetString(NetLocalIpAddress());
}

void mplay_session_mode(QX_ARGS) {
    // The real is compared with 0 without rounding, so 0.3 and -1 both count as true.
    M().SetSessionMode(ArgReal(args[0]) != 0);
}
void mplay_session_create(QX_ARGS) {
    SetFlag(result, M().SessionCreate(ArgString(args[0]), ArgInt32(args[1]), ArgString(args[2])));
}
void mplay_session_find(QX_ARGS) {
    result.SetReal(M().SessionFind());
}
void mplay_session_name(QX_ARGS) {
    // The session number goes on unchecked, so SessionName has to deal with one that does not
    // exist. The same holds for joining, and for the player numbers further down.
    result.SetString(M().SessionName(ArgInt32(args[0])));
}
void mplay_session_join(QX_ARGS) {
    SetFlag(result, M().SessionJoin(ArgInt32(args[0]), ArgString(args[1])));
}
void mplay_session_status(QX_ARGS) {
    result.SetReal(M().Status());
}
void mplay_session_end(QX_ARGS) {
    M().SessionEnd();
}

void mplay_player_find(QX_ARGS) {
    result.SetReal(M().PlayerFind());
}
void mplay_player_name(QX_ARGS) {
    result.SetString(M().PlayerName(ArgInt32(args[0])));
}
void mplay_player_id(QX_ARGS) {
    result.SetReal(M().PlayerId(ArgInt32(args[0])));
}

void mplay_data_write(QX_ARGS) {
    // Only the position is converted to an integer. The value is handed on as an RValue, so it can
    // be a real or a string.
    SetFlag(result, M().DataWrite(ArgInt32(args[0]), args[1]));
}
void mplay_data_read(QX_ARGS) {
    // Assigns the whole RValue, so the stored data decides whether the game gets a real or a
    // string.
    result = M().DataRead(ArgInt32(args[0]));
}
void mplay_data_mode(QX_ARGS) {
    M().SetDataMode(ArgReal(args[0]) != 0);
}

void mplay_message_send(QX_ARGS) {
    // The first argument is not forced to an integer here; MessageSend gets it as a value and
    // interprets it. The final false is the only difference from mplay_message_send_guaranteed, so
    // a change to one call belongs in the other too.
    SetFlag(result, M().MessageSend(PlainValue(args[0]), ArgInt32(args[1]), args[2], false));
}
void mplay_message_send_guaranteed(QX_ARGS) {
    SetFlag(result, M().MessageSend(PlainValue(args[0]), ArgInt32(args[1]), args[2], true));
}
void mplay_message_receive(QX_ARGS) {
    // Returns only whether it succeeded. The message's id, value and sender are read afterwards
    // through LastMessage(), so the game should test this result before it asks for them.
    SetFlag(result, M().MessageReceive(PlainValue(args[0])));
}
void mplay_message_id(QX_ARGS) {
    result.SetReal(M().LastMessage().id);
}
void mplay_message_value(QX_ARGS) {
    result = M().LastMessage().value;
}
void mplay_message_player(QX_ARGS) {
    result.SetReal(M().LastMessage().sender);
}
void mplay_message_name(QX_ARGS) {
    result.SetString(M().MessageName());
}
void mplay_message_count(QX_ARGS) {
    // Takes its argument in the same form as mplay_message_receive and mplay_message_clear, so a
    // game can count, receive and clear with the same value.
    result.SetReal(M().MessageCount(PlainValue(args[0])));
}
void mplay_message_clear(QX_ARGS) {
    M().MessageClear(PlainValue(args[0]));
}

// The number in each entry is the argument count and must cover the highest index the function
// reads: mplay_init_serial reads up to args[4], so it is registered with 5.
void Add() {
    AddFunction("mplay_init_ipx", mplay_init_ipx, 0);
    AddFunction("mplay_init_tcpip", mplay_init_tcpip, 1);
    AddFunction("mplay_init_modem", mplay_init_modem, 2);
    AddFunction("mplay_init_serial", mplay_init_serial, 5);
    AddFunction("mplay_connect_status", mplay_connect_status, 0);
    AddFunction("mplay_end", mplay_end, 0);
    AddFunction("mplay_session_mode", mplay_session_mode, 1);
    AddFunction("mplay_session_create", mplay_session_create, 3);
    AddFunction("mplay_session_find", mplay_session_find, 0);
    AddFunction("mplay_session_name", mplay_session_name, 1);
    AddFunction("mplay_session_join", mplay_session_join, 2);
    AddFunction("mplay_session_status", mplay_session_status, 0);
    AddFunction("mplay_session_end", mplay_session_end, 0);
    AddFunction("mplay_player_find", mplay_player_find, 0);
    AddFunction("mplay_player_name", mplay_player_name, 1);
    AddFunction("mplay_player_id", mplay_player_id, 1);
    AddFunction("mplay_data_write", mplay_data_write, 2);
    AddFunction("mplay_data_read", mplay_data_read, 1);
    AddFunction("mplay_data_mode", mplay_data_mode, 1);
    AddFunction("mplay_message_send", mplay_message_send, 3);
    AddFunction("mplay_message_send_guaranteed", mplay_message_send_guaranteed, 3);
    AddFunction("mplay_message_receive", mplay_message_receive, 1);
    AddFunction("mplay_message_id", mplay_message_id, 0);
    AddFunction("mplay_message_value", mplay_message_value, 0);
    AddFunction("mplay_message_player", mplay_message_player, 0);
    AddFunction("mplay_message_name", mplay_message_name, 0);
    AddFunction("mplay_message_count", mplay_message_count, 1);
    AddFunction("mplay_message_clear", mplay_message_clear, 1);
    AddFunction("mplay_ipaddress", mplay_ipaddress, 0);
}

// The hook set here calls Multiplayer() and not M(), so serving the network between steps does not
// touch the identifier.
const FunctionRegistrar registrar([] {
    Add();
    // Between steps the network is served even when the game calls no mplay_ function, so that a
    // session's other players do not take this one for gone.
    Hooks().service_network = [] { Multiplayer().ProcessIncoming(); };
});

} // namespace

} // namespace qx
