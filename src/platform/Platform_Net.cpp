// ENet under the network layer: one UDP socket per host, peers addressed by their slot.
#include "platform/Platform_Net.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>

namespace qx {

namespace {

// Runs ENet hosts for the game and exchanges single datagrams outside any connection. Create opens
// a host; Service takes in datagrams and hands out events, so it has to be called regularly, and
// peers are named by their index in ENet's peer array. While Service runs, this thread-local names
// the host being serviced, because ENet's intercept callback carries no user pointer and Intercept
// needs that host's answerer. NetAsk is the asking side: it uses a socket of its own and takes up
// no peer slot.
thread_local NetHost *g_servicing = nullptr;

ENetAddress ToENet(const NetAddress &a) {
    ENetAddress e;
    e.host = a.host;
    e.port = a.port;
    return e;
}

NetAddress FromENet(const ENetAddress &e) {
    return NetAddress{e.host, e.port};
}

} // namespace

bool NetStartup() {
    // The static runs the lambda once even when several threads arrive together, and a failure is
    // remembered too: later calls return false without another try.
    static const bool started = [] {
        // Nothing to undo at exit on this platform, and hosts may outlive any exit handler.
        return enet_initialize() == 0;
    }();
    return started;
}

bool NetResolve(const std::string &name, uint16_t port, NetAddress &out) {
    if (!NetStartup() || name.empty()) return false;
    ENetAddress e{};
    if (enet_address_set_host(&e, name.c_str()) != 0) return false;
    out = NetAddress{e.host, port};
    return true;
}

std::string NetAddressText(const NetAddress &a) {
    char text[64] = {};
    in_addr in{};
    in.s_addr = a.host;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return std::string(text) + ":" + std::to_string(a.port);
}

bool NetIsLoopback(const NetAddress &a) {
    // In machine order the first octet is on top: 0x7F000001 shifted right by 24 bits leaves 0x7F,
    // which is 127. The whole 127 block counts as loopback.
    return (ntohl(a.host) >> 24) == 127;
}

std::string NetLocalIpAddress() {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string first, loopback;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof text);
        // A loopback address is only set aside, so another interface later in the list still wins.
        if (i->ifa_flags & IFF_LOOPBACK) {
            if (loopback.empty()) loopback = text;
        } else if (first.empty()) {
            first = text;
        }
    }
    freeifaddrs(list);
    return first.empty() ? loopback : first;
}

std::unique_ptr<NetHost> NetHost::Create(uint16_t port, size_t peers, size_t channels, size_t max_packet) {
    if (!NetStartup()) return nullptr;
    ENetAddress at{};
    at.host = ENET_HOST_ANY;
    at.port = port;
    ENetHost *h = enet_host_create(&at, peers, channels, 0, 0);
    if (!h) return nullptr;
    h->maximumPacketSize = max_packet;
    // What one peer may keep waiting for delivery: enough for a burst of the largest packets.
    h->maximumWaitingData = 64 * max_packet;
    h->intercept = &NetHost::Intercept;
    std::unique_ptr<NetHost> host(new NetHost);
    host->host_ = h;
    return host;
}

NetHost::~NetHost() {
    if (host_) enet_host_destroy(host_);
}

uint16_t NetHost::Port() const {
    // Asks the socket rather than repeating the port given to Create, because with port 0 the
    // system picks the number at binding.
    ENetAddress a{};
    if (enet_socket_get_address(host_->socket, &a) != 0) return 0;
    return a.port;
}

int NetHost::Connect(const NetAddress &to, size_t channels) {
    ENetAddress a = ToENet(to);
    ENetPeer *p = enet_host_connect(host_, &a, channels, 0);
    // ENet returns a pointer into its peer array; its distance from the start is the slot, so
    // peers + 3 gives 3. Null, as when all slots are taken, gives -1.
    return p ? int(p - host_->peers) : -1;
}

bool NetHost::Send(int peer, uint8_t channel, const uint8_t *data, size_t size, bool reliable) {
    // After Disconnect a peer that is finishing its sends is no longer in the connected state, so
    // nothing more can be queued for it.
    if (!PeerConnected(peer)) return false;
    ENetPacket *packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    // ENet takes over the packet only when the send succeeds; after a refusal it is still ours to
    // free.
    if (enet_peer_send(&host_->peers[peer], channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void NetHost::Flush() {
    enet_host_flush(host_);
}

bool NetHost::Service(NetEvent &ev, uint32_t timeout_ms) {
    ENetEvent e{};
    // Kept and put back, so that an answerer which services another host does not leave the outer
    // call without its own.
    NetHost *outer = g_servicing;
    g_servicing = this;
    int r = enet_host_service(host_, &e, timeout_ms);
    g_servicing = outer;
    // Cleared even when nothing came, so no data of an earlier event remains.
    ev = NetEvent();
    if (r <= 0) return false;
    ev.peer = int(e.peer - host_->peers);
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        ev.type = NetEventType::Connect;
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        ev.type = NetEventType::Disconnect;
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        ev.type = NetEventType::Receive;
        ev.channel = e.channelID;
        ev.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
        enet_packet_destroy(e.packet);
        break;
    default:
        return false;
    }
    return true;
}

void NetHost::Disconnect(int peer) {
    // After what is already on its way has arrived: a plain disconnect would let the peer drop
    // packets it has received but not yet handed out.
    if (peer >= 0 && size_t(peer) < host_->peerCount) enet_peer_disconnect_later(&host_->peers[peer], 0);
}

void NetHost::Drop(int peer) {
    // Resets the slot at once: the other side is not told, and no Disconnect event follows here.
    if (peer >= 0 && size_t(peer) < host_->peerCount) enet_peer_reset(&host_->peers[peer]);
}

void NetHost::SetPeerTimeout(int peer, uint32_t ms) {
    // The 0 selects ENet's default retry limit, which makes no difference while minimum and
    // maximum are equal: only the time without acknowledgement counts. An ms of 0 brings back
    // ENet's own times.
    if (peer >= 0 && size_t(peer) < host_->peerCount) enet_peer_timeout(&host_->peers[peer], 0, ms, ms);
}

NetAddress NetHost::PeerAddress(int peer) const {
    if (peer < 0 || size_t(peer) >= host_->peerCount) return {};
    return FromENet(host_->peers[peer].address);
}

size_t NetHost::ConnectedPeers() const {
    return host_->connectedPeers;
}

bool NetHost::PeerFinishingSends(int peer) const {
    return peer >= 0 && size_t(peer) < host_->peerCount &&
           host_->peers[peer].state == ENET_PEER_STATE_DISCONNECT_LATER;
}

bool NetHost::PeerConnected(int peer) const {
    return peer >= 0 && size_t(peer) < host_->peerCount &&
           host_->peers[peer].state == ENET_PEER_STATE_CONNECTED;
}

// Every datagram that Service receives comes through here, connection traffic included, so the
// answerer must refuse what is not a question. Returning 0 lets ENet process the datagram; 1 tells
// it the datagram is used up.
int NetHost::Intercept(ENetHost *h, ENetEvent *) {
    NetHost *self = g_servicing;
    if (!self || self->host_ != h || !self->answerer_) return 0;
    std::vector<uint8_t> answer;
    if (!self->answerer_(h->receivedData, h->receivedDataLength, answer)) return 0;
    if (!answer.empty()) {
        ENetBuffer b;
        b.data = answer.data();
        b.dataLength = answer.size();
        enet_socket_send(h->socket, &h->receivedAddress, &b, 1);
    }
    return 1;
}

std::vector<NetAnswer> NetAsk(const NetAddress &to, bool broadcast, const std::vector<uint8_t> &question,
                              uint32_t timeout_ms, bool first_only,
                              const std::function<void()> &while_waiting) {
    std::vector<NetAnswer> answers;
    if (!NetStartup()) return answers;
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return answers;
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = 0;
    enet_socket_bind(s, &any);
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress target = ToENet(to);
    if (broadcast) {
        enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
        target.host = ENET_HOST_BROADCAST;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsed = [&] {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    // The question goes out again every quarter of the time, since UDP may lose it.
    const uint32_t resend = std::max<uint32_t>(timeout_ms / 4, 1);
    // For 1000 ms the interval is 250, giving sends at about 0, 250, 500 and 750 ms; below 4 ms
    // the division yields 0, raised to 1.
    uint32_t next_send = 0;
    std::vector<uint8_t> buffer(2048);
    for (;;) {
        const uint32_t now = elapsed();
        if (now >= timeout_ms) break;
        if (now >= next_send) {
            ENetBuffer b;
            b.data = const_cast<uint8_t *>(question.data());
            b.dataLength = question.size();
            enet_socket_send(s, &target, &b, 1);
            next_send = now + resend;
        }
        if (while_waiting) while_waiting();
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(s, &wait, 5) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE)) continue;
        for (;;) {
            ENetAddress from{};
            ENetBuffer b;
            b.data = buffer.data();
            b.dataLength = buffer.size();
            int n = enet_socket_receive(s, &from, &b, 1);
            if (n <= 0) break;
            NetAnswer a{FromENet(from), std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)};
            // Resent questions draw repeated answers, so an equal one from the same sender counts
            // once; a different answer from that sender is kept.
            bool seen = false;
            for (const NetAnswer &o : answers)
                seen = seen || (o.from == a.from && o.data == a.data);
            if (!seen) answers.push_back(std::move(a));
        }
        // Tested after the socket is drained, so even with first_only several answers may be
        // returned.
        if (first_only && !answers.empty()) break;
    }
    enet_socket_destroy(s);
    return answers;
}

} // namespace qx
