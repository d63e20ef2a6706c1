// Multiplayer state and service: the connection, sessions identified by the game's GUID, players,
// message queue, shared data, and the session protocol over the network layer. Every player of a
// session is connected to every other one; the host admits new players and answers questions for
// sessions, and when it leaves a session that allows it, the remaining player with the lowest id
// becomes host without further exchange.
#pragma once
#include "code/Code_Value.h"
#include "platform/Platform_Net.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

enum class ConnectionKind : int32_t { None = 0, Ipx = 1, TcpIp = 2, Modem = 3, Serial = 4 };
enum class SessionStatus : int32_t { None = 0, Created = 1, Joined = 2 };

// The port sessions are created on and asked for when the address names none.
constexpr uint16_t DefaultMultiplayerPort = 46250;
constexpr int32_t MaxSharedDataIndex = 1000000;
constexpr size_t MaxQueuedMessages = 4000;
// Player and session names travel cut to this many characters; a session holds at most
// MaxSessionPlayers players, whatever maximum the game asks for.
constexpr size_t MaxWireName = 256;
constexpr int32_t MaxSessionPlayers = 64;

struct MPlayer {
    int32_t id = 0;
    std::string name;
};

struct MQueuedMessage {
    int32_t sender = 0;
    int32_t id = 0;
    RValue value;
    bool taken = false;
};

struct MFoundSession {
    uint32_t instance = 0;
    std::string name;
    NetAddress at;
};

// Waiting times of the blocking operations, and the time after which a silent peer counts as gone
// (0: the network layer's own, about half a minute).
struct MultiplayerTiming {
    uint32_t find_ms = 1000;
    uint32_t join_ms = 5000;
    uint32_t peer_timeout_ms = 0;
    // How long leaving a session waits for the guaranteed messages sent to arrive.
    uint32_t leave_ms = 10000;
};

class CMultiplayer {
public:
    CMultiplayer();
    ~CMultiplayer();

    // The application identifier sessions are created and found with.
    std::array<uint8_t, 16> guid{};
    MultiplayerTiming timing;

    bool InitIpx();
    // "host", "host:port" or "" (sessions are then looked for by broadcast).
    bool InitTcpip(std::string_view address);
    bool InitModem(std::string_view modem, std::string_view phone);
    bool InitSerial(int32_t port, int32_t baud, int32_t stop_bits, int32_t parity, int32_t flow);
    int32_t ConnectStatus() const { return int32_t(connection_); }
    void End();

    void SetSessionMode(bool migrate) { migrate_ = migrate; }
    bool SessionCreate(std::string_view name, int32_t max_players, std::string_view player_name);
    int32_t SessionFind();
    std::string SessionName(int32_t n) const;
    bool SessionJoin(int32_t n, std::string_view player_name);
    int32_t Status() const { return int32_t(status_); }
    void SessionEnd();
    // Leaves the session without a word to anyone, as a machine that goes away does.
    void SessionAbandon();

    int32_t PlayerFind();
    std::string PlayerName(int32_t n) const;
    int32_t PlayerId(int32_t n) const;

    bool DataWrite(int32_t index, const RValue &value);
    RValue DataRead(int32_t index);
    void SetDataMode(bool guaranteed) { guaranteed_data_ = guaranteed; }

    // to: a player id, 0 for all others, or a player's name.
    bool MessageSend(const RValue &to, int32_t id, const RValue &value, bool guaranteed);
    // from: a player id, 0 for any, or a player's name.
    bool MessageReceive(const RValue &from);
    int32_t MessageCount(const RValue &from);
    void MessageClear(const RValue &from);
    const MQueuedMessage &LastMessage() const { return last_; }
    std::string MessageName();

    // Receives whatever waits on the network and handles it.
    void ProcessIncoming();
    // Handles one datagram from a player: a message joins the queue, a shared-data write its slot.
    void Deliver(int32_t sender, const uint8_t *data, size_t size);

    int32_t OwnId() const { return own_id_; }
    int32_t HostId() const { return host_id_; }
    uint16_t Port() const;
    size_t QueuedCount() const { return queue_.size(); }
    size_t SharedDataSize() const { return shared_.size(); }

private:
    struct Remote {
        int32_t id = 0;
        std::string name;
        NetAddress addr;
        int slot = -1;
        bool bound = false; // connected and known as a player of the session
    };
    struct PendingHello {
        int slot;
        int32_t id;
    };

    bool InSession() const { return status_ != SessionStatus::None && net_; }
    bool IsHost() const { return InSession() && host_id_ == own_id_; }
    bool OpenNet(uint16_t port);
    void CloseSession(bool politely);
    void HandleEvent(NetEvent &ev);
    void HandleControl(int slot, const std::vector<uint8_t> &data);
    void HandleJoin(int slot, const uint8_t *p, size_t n);
    void HandleWelcome(int slot, const uint8_t *p, size_t n);
    void HandleHello(int slot, const uint8_t *p, size_t n);
    void BindPendingHellos();
    void PeerGone(int slot);
    void RemoveRemote(size_t index);
    Remote *RemoteBySlot(int slot);
    Remote *BoundRemote(int32_t id);
    bool AnswerQuestion(const uint8_t *data, size_t size, std::vector<uint8_t> &answer);
    bool SendTo(int slot, const std::vector<uint8_t> &bytes, bool reliable);
    void SendControlToPlayers(const std::vector<uint8_t> &bytes, int except_slot);
    void Append(int32_t sender, int32_t id, RValue value);
    // The sender a player argument stands for: an id, 0 for all, a name's id, or -1 for none.
    int32_t ResolvePlayer(const RValue &who);
    void UseTimeout(int slot);

    ConnectionKind connection_ = ConnectionKind::None;
    std::string host_text_;
    uint16_t port_ = DefaultMultiplayerPort;
    bool migrate_ = false;
    bool guaranteed_data_ = true;

    SessionStatus status_ = SessionStatus::None;
    std::unique_ptr<NetHost> net_;
    uint32_t instance_ = 0;
    std::string session_name_;
    int32_t max_players_ = 0;
    bool session_migrates_ = false;
    int32_t own_id_ = 0;
    std::string own_name_;
    int32_t host_id_ = 0; // 0: the session has no host any more
    int32_t next_id_ = 1;
    std::vector<Remote> remotes_; // in the order they joined
    std::vector<PendingHello> pending_hellos_;
    // While joining: the host's slot and whether it welcomed us or refused.
    bool joining_ = false;
    int join_slot_ = -1;
    bool join_welcomed_ = false;
    bool join_failed_ = false;

    std::vector<MFoundSession> found_;
    std::vector<MPlayer> players_;
    std::vector<MQueuedMessage> queue_;
    size_t first_untaken_ = 0;
    size_t taken_count_ = 0;
    std::vector<RValue> shared_;
    MQueuedMessage last_;
};

// The game's multiplayer state.
CMultiplayer &Multiplayer();

} // namespace qx
