// A page cannot open UDP sockets: the network never starts, so multiplayer answers as on a machine
// without a network (no connection, no sessions). A host is never made, so its members are not
// reached; they answer as for a peer that does not exist.
#include "platform/Platform_Net.h"

namespace qx {

bool NetStartup() {
    return false;
}
bool NetResolve(const std::string &, uint16_t, NetAddress &) {
    return false;
}
std::string NetAddressText(const NetAddress &a) {
    const uint32_t h = a.host; // network byte order: the first octet in the low byte
    return std::to_string(h & 0xFF) + "." + std::to_string((h >> 8) & 0xFF) + "." +
           std::to_string((h >> 16) & 0xFF) + "." + std::to_string(h >> 24) + ":" + std::to_string(a.port);
}
bool NetIsLoopback(const NetAddress &a) {
    return (a.host & 0xFF) == 127;
}
std::string NetLocalIpAddress() {
    return {};
}
std::unique_ptr<NetHost> NetHost::Create(uint16_t, size_t, size_t, size_t) {
    return nullptr;
}
NetHost::~NetHost() {
    host_ = nullptr;
}
uint16_t NetHost::Port() const {
    return 0;
}
int NetHost::Connect(const NetAddress &, size_t) {
    return -1;
}
bool NetHost::Send(int, uint8_t, const uint8_t *, size_t, bool) {
    return false;
}
void NetHost::Flush() {}
bool NetHost::Service(NetEvent &, uint32_t) {
    return false;
}
void NetHost::Disconnect(int) {}
void NetHost::Drop(int) {}
void NetHost::SetPeerTimeout(int, uint32_t) {}
NetAddress NetHost::PeerAddress(int) const {
    return {};
}
bool NetHost::PeerConnected(int) const {
    return false;
}
bool NetHost::PeerFinishingSends(int) const {
    return false;
}
size_t NetHost::ConnectedPeers() const {
    return 0;
}
int NetHost::Intercept(_ENetHost *, _ENetEvent *) {
    return 0;
}
std::vector<NetAnswer> NetAsk(const NetAddress &, bool, const std::vector<uint8_t> &, uint32_t, bool,
                              const std::function<void()> &) {
    return {};
}

} // namespace qx
