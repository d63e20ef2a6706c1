// The network layer under multiplayer: UDP hosts with peers, reliable and unreliable packets on
// channels (ENet), raw question-and-answer datagrams for finding sessions, and the local address.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetEvent;

namespace qx {

// An IPv4 address and UDP port; host in network byte order.
struct NetAddress {
    uint32_t host = 0;
    uint16_t port = 0;
    bool operator==(const NetAddress &) const = default;
};

// Starts the library once for the process; false when it cannot start.
bool NetStartup();
// Resolves a host name or dotted address; false when it names nothing.
bool NetResolve(const std::string &name, uint16_t port, NetAddress &out);
std::string NetAddressText(const NetAddress &a);
bool NetIsLoopback(const NetAddress &a);
// The first IPv4 address of an interface that is up, a loopback address only when there is no
// other; the empty string when there is none.
std::string NetLocalIpAddress();

enum class NetEventType { None, Connect, Disconnect, Receive };

struct NetEvent {
    NetEventType type = NetEventType::None;
    int peer = -1; // the peer's slot, stable while it is connected
    uint8_t channel = 0;
    std::vector<uint8_t> data;
};

// Answers a raw datagram that reached the host's socket outside any connection: returns true and
// fills the answer when the datagram was a question for us (the answer may stay empty).
using NetAnswerer = std::function<bool(const uint8_t *data, size_t size, std::vector<uint8_t> &answer)>;

class NetHost {
public:
    // A host bound to the port on every interface (port 0: any free port), with room for that many
    // peers; packets larger than max_packet are refused by the library.
    static std::unique_ptr<NetHost> Create(uint16_t port, size_t peers, size_t channels, size_t max_packet);
    ~NetHost();
    NetHost(const NetHost &) = delete;
    NetHost &operator=(const NetHost &) = delete;

    uint16_t Port() const;
    // Starts a connection; the peer's slot, or -1. Completion comes as a Connect event.
    int Connect(const NetAddress &to, size_t channels);
    bool Send(int peer, uint8_t channel, const uint8_t *data, size_t size, bool reliable);
    // Sends what is queued now instead of at the next service.
    void Flush();
    // Waits up to timeout_ms for one event; false when none came.
    bool Service(NetEvent &ev, uint32_t timeout_ms);
    // A polite disconnect once everything sent to the peer has arrived, or a silent drop.
    void Disconnect(int peer);
    void Drop(int peer);
    // Time without acknowledgement after which a peer counts as gone.
    void SetPeerTimeout(int peer, uint32_t ms);
    NetAddress PeerAddress(int peer) const;
    bool PeerConnected(int peer) const;
    // After Disconnect: true while reliable packets sent to the peer still wait for its
    // acknowledgement (the goodbye itself goes once they all arrived).
    bool PeerFinishingSends(int peer) const;
    size_t ConnectedPeers() const;
    void SetAnswerer(NetAnswerer answerer) { answerer_ = std::move(answerer); }

private:
    NetHost() = default;
    static int Intercept(_ENetHost *host, _ENetEvent *event);
    _ENetHost *host_ = nullptr;
    NetAnswerer answerer_;
};

// Sends one question datagram to an address (several times, in case one is lost) from a socket of
// its own and collects the answers that arrive within timeout_ms; with first_only it returns at
// the first answer. broadcast sends to every host of the local network instead of the address.
struct NetAnswer {
    NetAddress from;
    std::vector<uint8_t> data;
};
std::vector<NetAnswer> NetAsk(const NetAddress &to, bool broadcast, const std::vector<uint8_t> &question,
                              uint32_t timeout_ms, bool first_only,
                              const std::function<void()> &while_waiting);

} // namespace qx
