// The multiplayer service: connection, sessions, players, message queue and shared data, and the
// session protocol. Game datagrams and the protocol's own messages share one ordered channel of
// each connection; a protocol message starts with a byte no game datagram starts with.
#include "services/DPlay_Main.h"

#include "code/Function_Args.h"
#include "services/DPlay_Datagram.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>

namespace qx {

namespace {

// Values count up from 0x20, so HelloAck is 0x26. HandleEvent separates protocol from game traffic
// by one comparison with Join, so Join must stay the lowest value here and every DatagramKind must
// stay below it.
enum class Control : uint8_t {
    Join = 0x20,   // joiner to host: guid, session instance, player name
    Welcome,       // host to joiner: the joiner's id, host id, next id, settings, players
    Refuse,        // host to joiner
    PlayerAdded,   // host to players: id, name, address, next id
    PlayerRemoved, // host to players: id
    Hello,         // joiner to each other player: guid, session instance, its id
    HelloAck,      // player to joiner
};

// Questions for sessions travel outside any connection: "QXMP", kind, guid (and in an answer the
// session instance and name).
constexpr uint8_t QuestionMagic[4] = {'Q', 'X', 'M', 'P'};
constexpr uint8_t KindQuestion = 1;
constexpr uint8_t KindAnswer = 2;

// Events handled in one pass over the network, so that a peer sending without pause cannot hold
// the game in the pass for ever.
constexpr int MaxEventsPerPass = 16384;

// Builds a message field by field, low byte first. Each call returns the writer, so a chain of
// calls reads like the message layout, and Reader must take the fields in the same order.
struct Writer {
    std::vector<uint8_t> b;
    Writer &U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Writer &U16(uint16_t v) {
        U8(uint8_t(v));
        return U8(uint8_t(v >> 8));
    }
    Writer &U32(uint32_t v) {
        U16(uint16_t(v));
        return U16(uint16_t(v >> 16));
    }
    Writer &I32(int32_t v) { return U32(uint32_t(v)); }
    Writer &Raw(const uint8_t *p, size_t n) {
        b.insert(b.end(), p, p + n);
        return *this;
    }
    Writer &Str(std::string_view s) {
        // Cut to the limit that Reader::Str enforces; a longer name would make the receiver reject
        // the whole message.
        s = s.substr(0, MaxWireName);
        U32(uint32_t(s.size()));
        return Raw(reinterpret_cast<const uint8_t *>(s.data()), s.size());
    }
};

// Reads fields; any read past the end sets ok to false and yields zeros.
struct Reader {
    const uint8_t *p;
    size_t n;
    bool ok = true;
    bool Take(size_t k) {
        // Failure is sticky: after one short read the later ones fail too, even if they would fit.
        // Callers can therefore read a whole message and test ok once at the end.
        if (!ok || n < k) return ok = false;
        return true;
    }
    uint8_t U8() {
        if (!Take(1)) return 0;
        --n;
        return *p++;
    }
    uint16_t U16() {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation; in a single expression the two bytes could be swapped.
        uint16_t lo = U8();
        return uint16_t(lo | U8() << 8);
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | uint32_t(U16()) << 16;
    }
    int32_t I32() { return int32_t(U32()); }
    bool Raw(uint8_t *out, size_t k) {
        // On failure out is left unwritten, so callers must test ok before they look at it.
        if (!Take(k)) return false;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
    std::string Str() {
        const uint32_t k = U32();
        // A length over the limit fails the whole reader, not just this field, since the position
        // of the next field is then unknown.
        if (k > MaxWireName || !Take(k)) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(p), k);
        p += k;
        n -= k;
        return s;
    }
};

// Draws a random number that tells one session from another, drawing again on zero so that the
// result is never 0.
uint32_t NewInstance() {
    std::random_device rd;
    uint32_t v = 0;
    while (v == 0)
        v = rd();
    return v;
}

// Zero matches every sender and a positive id just that one. A negative id, such as the -1
// ResolvePlayer gives for an unknown name, matches nobody.
bool PlayerMatches(int32_t sender, int32_t who) {
    return who == 0 || (who > 0 && sender == who);
}

// A player seen at a loopback address by the host is, for anyone else, at the host's own address.
NetAddress Reachable(NetAddress announced, const NetAddress &host) {
    // Only the host part is replaced; the port stays. If the host itself is seen at loopback, the
    // announced address already works from here and is kept.
    if (NetIsLoopback(announced) && !NetIsLoopback(host)) announced.host = host.host;
    return announced;
}

// The port must agree in either case. The address may differ when the announced one is loopback,
// because the host saw that player from its own machine while this one sees it from elsewhere.
bool SameEndpoint(const NetAddress &announced, const NetAddress &seen) {
    return announced.port == seen.port && (announced.host == seen.host || NetIsLoopback(announced));
}

} // namespace

CMultiplayer::CMultiplayer() = default;

CMultiplayer::~CMultiplayer() {
    CloseSession(true);
}

CMultiplayer &Multiplayer() {
    static CMultiplayer m;
    return m;
}

// -- Connection --------------------------------------------------------------------------------

// This platform offers no IPX, modem or serial transport: those connections fail.
bool CMultiplayer::InitIpx() {
    return false;
}
bool CMultiplayer::InitModem(std::string_view, std::string_view) {
    return false;
}
bool CMultiplayer::InitSerial(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}

bool CMultiplayer::InitTcpip(std::string_view address) {
    // A second connection is refused until End has put connection_ back to None.
    if (connection_ != ConnectionKind::None) return false;
    std::string_view host = address;
    uint16_t port = DefaultMultiplayerPort;
    const size_t colon = address.find(':');
    if (colon != std::string_view::npos) {
        host = address.substr(0, colon);
        const std::string_view text = address.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text after the colon must be a number up to 65535: "host:" and "host:80x"
        // fail. "host:0" passes but keeps the default port.
        if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
        if (value != 0) port = uint16_t(value);
    }
    // The members are set only after the network has started, so a failure leaves the object
    // unconnected and InitTcpip can be called again.
    if (!NetStartup()) return false;
    host_text_ = std::string(host);
    port_ = port;
    connection_ = ConnectionKind::TcpIp;
    return true;
}

void CMultiplayer::End() {
    // Comes first because the goodbyes need the session's network and its list of remotes.
    SessionEnd();
    found_.clear();
    players_.clear();
    host_text_.clear();
    port_ = DefaultMultiplayerPort;
    connection_ = ConnectionKind::None;
}

uint16_t CMultiplayer::Port() const {
    return net_ ? net_->Port() : 0;
}

// -- Sessions ----------------------------------------------------------------------------------

bool CMultiplayer::OpenNet(uint16_t port) {
    // Room for every player and a few connections that are still introducing themselves.
    net_ = NetHost::Create(port, size_t(MaxSessionPlayers) + 16, 1, ReceiveBufferSize);
    if (!net_) return false;
    net_->SetAnswerer([this](const uint8_t *data, size_t size, std::vector<uint8_t> &answer) {
        return AnswerQuestion(data, size, answer);
    });
    return true;
}

void CMultiplayer::UseTimeout(int slot) {
    // A timeout of 0 means that the network layer's own setting is left alone.
    if (net_ && timing.peer_timeout_ms) net_->SetPeerTimeout(slot, timing.peer_timeout_ms);
}

bool CMultiplayer::SessionCreate(std::string_view name, int32_t max_players, std::string_view player_name) {
    if (connection_ != ConnectionKind::TcpIp || status_ != SessionStatus::None) return false;
    if (!OpenNet(port_)) return false;
    instance_ = NewInstance();
    session_name_ = std::string(name);
    max_players_ = max_players;
    session_migrates_ = migrate_;
    // The creator is player 1 and host, so the first joiner gets id 2. Ids are positive; 0 stands
    // for no player here and for everyone in message calls.
    own_id_ = 1;
    own_name_ = std::string(player_name);
    host_id_ = own_id_;
    next_id_ = own_id_ + 1;
    remotes_.clear();
    pending_hellos_.clear();
    status_ = SessionStatus::Created;
    return true;
}

bool CMultiplayer::AnswerQuestion(const uint8_t *data, size_t size, std::vector<uint8_t> &answer) {
    // The length must be exact: 4 bytes of magic, 1 of kind, then the guid. Anything else returns
    // false, as not being a question.
    if (size != 5 + guid.size() || std::memcmp(data, QuestionMagic, 4) != 0 || data[4] != KindQuestion)
        return false;
    // A question for another game, or one that reaches a player who is not the host, counts as
    // handled but leaves answer untouched.
    if (!IsHost() || std::memcmp(data + 5, guid.data(), guid.size()) != 0) return true;
    Writer w;
    w.Raw(QuestionMagic, 4).U8(KindAnswer).Raw(guid.data(), guid.size()).U32(instance_).Str(session_name_);
    answer = std::move(w.b);
    return true;
}

int32_t CMultiplayer::SessionFind() {
    if (connection_ != ConnectionKind::TcpIp) return 0;
    // Earlier results go away even if this search fails, so an index for SessionName or
    // SessionJoin refers to the latest search only.
    found_.clear();
    const bool broadcast = host_text_.empty();
    NetAddress to{0, port_};
    if (!broadcast && !NetResolve(host_text_, port_, to)) return 0;
    Writer q;
    q.Raw(QuestionMagic, 4).U8(KindQuestion).Raw(guid.data(), guid.size());
    // A named host answers once; a broadcast gathers answers for the whole time.
    const std::vector<NetAnswer> answers =
        NetAsk(to, broadcast, q.b, timing.find_ms, !broadcast, [this] { ProcessIncoming(); });
    for (const NetAnswer &a : answers) {
        // The fields are read without checks in between; the test below rejects short answers
        // through ok and overlong ones through r.n, before it looks at magic and id, which a
        // failed read leaves unset.
        Reader r{a.data.data(), a.data.size()};
        uint8_t magic[4], id[16];
        r.Raw(magic, 4);
        const uint8_t kind = r.U8();
        r.Raw(id, 16);
        MFoundSession s;
        s.instance = r.U32();
        s.name = r.Str();
        s.at = a.from;
        if (!r.ok || r.n != 0 || std::memcmp(magic, QuestionMagic, 4) != 0 || kind != KindAnswer ||
            std::memcmp(id, guid.data(), 16) != 0)
            continue;
        found_.push_back(std::move(s));
    }
    return int32_t(found_.size());
}

std::string CMultiplayer::SessionName(int32_t n) const {
    return n >= 0 && size_t(n) < found_.size() ? found_[size_t(n)].name : std::string();
}

bool CMultiplayer::SessionJoin(int32_t n, std::string_view player_name) {
    if (connection_ != ConnectionKind::TcpIp || status_ != SessionStatus::None || n < 0 ||
        size_t(n) >= found_.size())
        return false;
    const MFoundSession s = found_[size_t(n)];
    if (!OpenNet(0)) return false;
    // The status leaves None before the join has succeeded; each failure from here on must go
    // through CloseSession to set it back.
    status_ = SessionStatus::Joined;
    instance_ = s.instance;
    session_name_ = s.name;
    // Own id and host id stay 0 until the Welcome brings them, so no player counts as host during
    // the wait.
    own_id_ = 0;
    own_name_ = std::string(player_name);
    host_id_ = 0;
    remotes_.clear();
    pending_hellos_.clear();
    joining_ = true;
    join_welcomed_ = false;
    join_failed_ = false;
    // This only starts the connection. The Join message goes out from HandleEvent when the Connect
    // event arrives, and a negative slot skips the loop below.
    join_slot_ = net_->Connect(s.at, 1);
    UseTimeout(join_slot_);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timing.join_ms);
    bool joined = false;
    // Joining needs the host's Welcome and then a HelloAck from each other player. A third player
    // is bound to the host by the Welcome but goes on waiting here until the second player has
    // acknowledged it. Slices of 5 ms keep the deadline checked when nothing arrives.
    while (join_slot_ >= 0 && !join_failed_ && Clock::now() < deadline) {
        NetEvent ev;
        if (net_->Service(ev, 5)) HandleEvent(ev);
        joined = join_welcomed_ &&
                 std::all_of(remotes_.begin(), remotes_.end(), [](const Remote &r) { return r.bound; });
        if (joined) break;
    }
    joining_ = false;
    join_slot_ = -1;
    // Testing joined alone is not enough: when a player is lost during the join, PeerGone removes
    // it, and the ones left may all be bound, which makes joined true in the same round that set
    // join_failed_.
    if (!joined || join_failed_) {
        CloseSession(true);
        return false;
    }
    return true;
}

void CMultiplayer::SessionEnd() {
    CloseSession(true);
}

void CMultiplayer::SessionAbandon() {
    // Drops the network without goodbyes or waiting, so nothing is sent to tell the other players.
    CloseSession(false);
}

void CMultiplayer::CloseSession(bool politely) {
    if (net_ && politely) {
        // Slots are collected first because the wait below crosses each one off as its Disconnect
        // event comes in. With nobody connected the wait is skipped.
        std::vector<int> leaving;
        for (const Remote &r : remotes_)
            if (r.slot >= 0 && net_->PeerConnected(r.slot)) leaving.push_back(r.slot);
        if (join_slot_ >= 0 && !RemoteBySlot(join_slot_)) leaving.push_back(join_slot_);
        for (int slot : leaving)
            net_->Disconnect(slot);
        net_->Flush();
        // The guaranteed messages sent so far arrive before the goodbye: wait (up to a bound, for a
        // peer that went away) until every peer has acknowledged them, then a moment for the
        // goodbyes to be acknowledged; a peer that does not answer in time still received them,
        // or notices by its timeout.
        using Clock = std::chrono::steady_clock;
        const auto patience = Clock::now() + std::chrono::milliseconds(timing.leave_ms);
        // Once set, this deadline replaces patience, so the wait can end up to 250 ms later than
        // leave_ms: if the last send finishes 10 ms before patience runs out, the loop may go on
        // for 240 ms more.
        std::optional<Clock::time_point> goodbye;
        NetEvent ev;
        while (!leaving.empty()) {
            const bool sending = std::any_of(leaving.begin(), leaving.end(),
                                             [&](int slot) { return net_->PeerFinishingSends(slot); });
            if (!sending && !goodbye) goodbye = Clock::now() + std::chrono::milliseconds(250);
            if (Clock::now() >= (goodbye ? *goodbye : patience)) break;
            // Events go no further than this loop: messages arriving during the goodbye are
            // dropped, not queued.
            if (net_->Service(ev, 5) && ev.type == NetEventType::Disconnect) std::erase(leaving, ev.peer);
        }
    }
    // Runs for a polite and an abrupt close alike. The message queue and the shared data are not
    // touched.
    net_.reset();
    status_ = SessionStatus::None;
    remotes_.clear();
    pending_hellos_.clear();
    own_id_ = 0;
    host_id_ = 0;
    join_slot_ = -1;
    joining_ = false;
}

// -- The network's events ----------------------------------------------------------------------

void CMultiplayer::ProcessIncoming() {
    if (!net_) return;
    NetEvent ev;
    // A timeout of 0 takes only what is ready, so the game does not wait here. What the limit
    // leaves over is picked up by a later pass.
    for (int i = 0; i < MaxEventsPerPass && net_ && net_->Service(ev, 0); ++i)
        HandleEvent(ev);
}

// Finds a remote whether bound or not. The pointer leads into remotes_, so adding or removing a
// remote makes it invalid.
CMultiplayer::Remote *CMultiplayer::RemoteBySlot(int slot) {
    for (Remote &r : remotes_)
        if (r.slot == slot && slot >= 0) return &r;
    return nullptr;
}

// Skips players that are announced but not yet connected, so the slot of the result can be sent
// to.
CMultiplayer::Remote *CMultiplayer::BoundRemote(int32_t id) {
    for (Remote &r : remotes_)
        if (r.id == id && r.bound) return &r;
    return nullptr;
}

bool CMultiplayer::SendTo(int slot, const std::vector<uint8_t> &bytes, bool reliable) {
    if (!net_ || !net_->Send(slot, 0, bytes.data(), bytes.size(), reliable)) return false;
    // Flushed at once, so a message does not wait for the next time the network is serviced.
    net_->Flush();
    return true;
}

// An except_slot of -1 leaves nobody out, since bound remotes have real slots.
void CMultiplayer::SendControlToPlayers(const std::vector<uint8_t> &bytes, int except_slot) {
    for (const Remote &r : remotes_)
        if (r.bound && r.slot != except_slot) SendTo(r.slot, bytes, true);
}

void CMultiplayer::HandleEvent(NetEvent &ev) {
    switch (ev.type) {
    case NetEventType::Connect:
        UseTimeout(ev.peer);
        if (joining_ && ev.peer == join_slot_ && !join_welcomed_) {
            Writer w;
            // The instance ties the request to the session that was found; a host that has since
            // opened another one answers with Refuse.
            w.U8(uint8_t(Control::Join)).Raw(guid.data(), guid.size()).U32(instance_).Str(own_name_);
            SendTo(ev.peer, w.b, true);
        } else if (Remote *r = RemoteBySlot(ev.peer); r && !r->bound) {
            // A player the host told us of, reached by our own connection.
            Writer w;
            // The receiver compares this id with the host's announcement in BindPendingHellos
            // before it takes the player in.
            w.U8(uint8_t(Control::Hello)).Raw(guid.data(), guid.size()).U32(instance_).I32(own_id_);
            SendTo(ev.peer, w.b, true);
        }
        break;
    case NetEventType::Disconnect:
        PeerGone(ev.peer);
        break;
    case NetEventType::Receive:
        // An empty packet has no first byte to choose by.
        if (ev.data.empty()) break;
        if (ev.data[0] >= uint8_t(Control::Join)) {
            HandleControl(ev.peer, ev.data);
        } else if (const Remote *r = RemoteBySlot(ev.peer); r && r->bound) {
            // The sender's id comes from the connection, as the datagram has no field for it.
            // Datagrams from a peer that is not bound are dropped.
            Deliver(r->id, ev.data.data(), ev.data.size());
        }
        break;
    case NetEventType::None:
        break;
    }
}

void CMultiplayer::HandleControl(int slot, const std::vector<uint8_t> &data) {
    const uint8_t *p = data.data() + 1;
    const size_t n = data.size() - 1;
    Remote *from = RemoteBySlot(slot);
    // Only the host may change the list of players, so PlayerAdded and PlayerRemoved have no
    // effect when they come over another connection.
    const bool from_host = from && from->bound && from->id == host_id_;
    // A first byte above HelloAck matches no case, and the message is ignored.
    switch (Control(data[0])) {
    case Control::Join:
        HandleJoin(slot, p, n);
        break;
    case Control::Welcome:
        HandleWelcome(slot, p, n);
        break;
    case Control::Refuse:
        if (joining_ && slot == join_slot_) join_failed_ = true;
        break;
    case Control::PlayerAdded: {
        Reader r{p, n};
        Remote added;
        added.id = r.I32();
        added.name = r.Str();
        added.addr.host = r.U32();
        added.addr.port = r.U16();
        const int32_t next = r.I32();
        if (!from_host || !r.ok || added.id <= 0 || added.id == own_id_) break;
        bool known = false;
        for (const Remote &o : remotes_)
            known = known || o.id == added.id;
        if (known || remotes_.size() >= size_t(MaxSessionPlayers)) break;
        added.addr = Reachable(added.addr, net_->PeerAddress(slot));
        // Each player keeps the counter, so that one who takes over as host goes on numbering
        // without reusing an id. Taking the larger value means it never runs backwards.
        next_id_ = std::max(next_id_, next);
        remotes_.push_back(added);
        // The new player's Hello travels over another connection than this announcement and may
        // have come first; if so, it is waiting in pending_hellos_.
        BindPendingHellos();
        break;
    }
    case Control::PlayerRemoved: {
        Reader r{p, n};
        const int32_t id = r.I32();
        // The host's own departure is not handled here but in PeerGone, which also chooses the
        // next host.
        if (!from_host || !r.ok || id == host_id_) break;
        for (size_t i = 0; i < remotes_.size(); ++i)
            if (remotes_[i].id == id) {
                // The entry is removed right away, so when the Disconnect event comes later,
                // PeerGone finds no remote for the slot and stops.
                if (remotes_[i].slot >= 0) net_->Disconnect(remotes_[i].slot);
                RemoveRemote(i);
                break;
            }
        break;
    }
    case Control::Hello:
        HandleHello(slot, p, n);
        break;
    case Control::HelloAck:
        // The last step of a join: SessionJoin waits until this has happened for each player named
        // in the Welcome.
        if (from && !from->bound) from->bound = true;
        break;
    }
}

void CMultiplayer::HandleJoin(int slot, const uint8_t *p, size_t n) {
    Reader r{p, n};
    uint8_t id[16];
    r.Raw(id, 16);
    const uint32_t instance = r.U32();
    const std::string name = r.Str();
    // A malformed request, or one from a slot that already has a player, gets no reply at all.
    if (!r.ok || RemoteBySlot(slot)) return;
    // Starts at 1 for the host itself. With max_players_ 4 and three bound remotes the count is 4,
    // and the next joiner is refused.
    int32_t players = 1;
    for (const Remote &o : remotes_)
        players += o.bound ? 1 : 0;
    // A maximum of 0 or less means no limit of the session's own, just the general one.
    const int32_t limit = max_players_ > 0 ? std::min(max_players_, MaxSessionPlayers) : MaxSessionPlayers;
    if (!IsHost() || std::memcmp(id, guid.data(), 16) != 0 || instance != instance_ || players >= limit) {
        SendTo(slot, {uint8_t(Control::Refuse)}, true);
        return;
    }
    Remote joiner;
    // The counter moves on before any message is written: the first joiner gets id 2, and its
    // Welcome names 3 as the next id.
    joiner.id = next_id_++;
    joiner.name = name;
    joiner.addr = net_->PeerAddress(slot);
    joiner.slot = slot;
    joiner.bound = true;

    Writer w;
    // HandleWelcome reads these fields in exactly this order; a change here needs the same change
    // there.
    w.U8(uint8_t(Control::Welcome)).I32(joiner.id).I32(own_id_).I32(next_id_).U8(session_migrates_ ? 1 : 0);
    w.I32(max_players_).Str(session_name_).Str(own_name_);
    std::vector<const Remote *> others;
    for (const Remote &o : remotes_)
        if (o.bound) others.push_back(&o);
    w.U32(uint32_t(others.size()));
    for (const Remote *o : others)
        w.I32(o->id).Str(o->name).U32(o->addr.host).U16(o->addr.port);
    SendTo(slot, w.b, true);

    // The other players need this announcement before they accept the joiner's Hello, because it
    // supplies the id and address they compare.
    Writer added;
    added.U8(uint8_t(Control::PlayerAdded)).I32(joiner.id).Str(joiner.name);
    added.U32(joiner.addr.host).U16(joiner.addr.port).I32(next_id_);
    SendControlToPlayers(added.b, slot);
    // Added last, so that the list in the Welcome holds only the players who were there before.
    remotes_.push_back(std::move(joiner));
}

void CMultiplayer::HandleWelcome(int slot, const uint8_t *p, size_t n) {
    // Counts only once, and only from the host being joined; a second Welcome would replace
    // remotes_ and lose the connections already begun.
    if (!joining_ || slot != join_slot_ || join_welcomed_) return;
    Reader r{p, n};
    const int32_t my_id = r.I32();
    const int32_t host = r.I32();
    const int32_t next = r.I32();
    const bool migrates = r.U8() != 0;
    const int32_t max_players = r.I32();
    const std::string session_name = r.Str();
    const std::string host_name = r.Str();
    const uint32_t count = r.U32();
    // A count at or above the session maximum fails the join before the loop below starts to build
    // entries from it.
    if (!r.ok || my_id <= 0 || host <= 0 || my_id == host || count >= uint32_t(MaxSessionPlayers)) {
        join_failed_ = true;
        return;
    }
    const NetAddress host_addr = net_->PeerAddress(slot);
    // Built aside and moved into remotes_ only after the whole message has been read, so a
    // truncated one changes nothing but join_failed_.
    std::vector<Remote> list;
    // The host is bound from the start, as its connection is the one that brought this message.
    list.push_back(Remote{host, host_name, host_addr, slot, true});
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        Remote o;
        o.id = r.I32();
        o.name = r.Str();
        o.addr.host = r.U32();
        o.addr.port = r.U16();
        o.addr = Reachable(o.addr, host_addr);
        list.push_back(std::move(o));
    }
    if (!r.ok) {
        join_failed_ = true;
        return;
    }
    own_id_ = my_id;
    host_id_ = host;
    next_id_ = next;
    session_migrates_ = migrates;
    max_players_ = max_players;
    session_name_ = session_name;
    remotes_ = std::move(list);
    for (Remote &o : remotes_)
        if (!o.bound) {
            // When each of these connections opens, HandleEvent finds the unbound remote by its
            // slot and sends the Hello.
            o.slot = net_->Connect(o.addr, 1);
            if (o.slot < 0) join_failed_ = true;
            UseTimeout(o.slot);
        }
    join_welcomed_ = true;
}

void CMultiplayer::HandleHello(int slot, const uint8_t *p, size_t n) {
    Reader r{p, n};
    uint8_t id[16];
    r.Raw(id, 16);
    const uint32_t instance = r.U32();
    const int32_t player = r.I32();
    if (!r.ok || joining_ || std::memcmp(id, guid.data(), 16) != 0 || instance != instance_ ||
        RemoteBySlot(slot))
        return;
    // Stored even if the host's announcement has arrived already; the call below then binds it at
    // once. The cap bounds how many can wait.
    if (pending_hellos_.size() < size_t(MaxSessionPlayers)) pending_hellos_.push_back({slot, player});
    BindPendingHellos();
}

// A player that introduced itself is taken in once the host has announced it from that address.
void CMultiplayer::BindPendingHellos() {
    for (size_t i = 0; i < pending_hellos_.size();) {
        const PendingHello h = pending_hellos_[i];
        // An introduction whose connection has gone is thrown away; otherwise it stays until a
        // matching announcement comes.
        bool done = !net_->PeerConnected(h.slot);
        for (Remote &o : remotes_)
            if (!done && o.id == h.id && !o.bound && o.slot < 0 &&
                SameEndpoint(o.addr, net_->PeerAddress(h.slot))) {
                // The slot and the bound flag are set together, and from then on game messages
                // flow both ways. The acknowledgement lets the joiner do the same on its side.
                o.slot = h.slot;
                o.bound = true;
                SendTo(h.slot, {uint8_t(Control::HelloAck)}, true);
                done = true;
            }
        // Erasing moves the next entry to index i, so i advances only when the entry is kept.
        if (done)
            pending_hellos_.erase(pending_hellos_.begin() + long(i));
        else
            ++i;
    }
}

void CMultiplayer::RemoveRemote(size_t index) {
    remotes_.erase(remotes_.begin() + long(index));
}

void CMultiplayer::PeerGone(int slot) {
    // Done before the search for a remote, because a peer still waiting to be bound has no entry
    // there and the function returns early.
    std::erase_if(pending_hellos_, [slot](const PendingHello &h) { return h.slot == slot; });
    if (joining_ && slot == join_slot_) join_failed_ = true;
    size_t i = 0;
    while (i < remotes_.size() && remotes_[i].slot != slot)
        ++i;
    if (i == remotes_.size()) return;
    // Copied first, since removing the entry makes remotes_[i] another player or the end of the
    // list.
    const int32_t id = remotes_[i].id;
    // A player lost halfway through a join fails the whole join, even if it was not the host.
    if (joining_) join_failed_ = true;
    RemoveRemote(i);
    if (IsHost()) {
        Writer w;
        w.U8(uint8_t(Control::PlayerRemoved)).I32(id);
        SendControlToPlayers(w.b, -1);
    } else if (id == host_id_) {
        // Players the old host announced but that had not reached us yet cannot finish joining.
        std::erase_if(remotes_, [](const Remote &r) { return !r.bound; });
        host_id_ = 0;
        if (session_migrates_) {
            // The lowest id among those left becomes host. Every player works this out alone,
            // without a vote: when 1 leaves a session of 1, 2, 3 and 5, the others each arrive at
            // 2. Without migration host_id_ stays 0.
            host_id_ = own_id_;
            for (const Remote &r : remotes_)
                host_id_ = std::min(host_id_, r.id);
        }
    }
}

// -- Players -----------------------------------------------------------------------------------

int32_t CMultiplayer::PlayerFind() {
    ProcessIncoming();
    if (!InSession()) return 0;
    // Rebuilds the list that PlayerName and PlayerId index, with this player at 0. Indexes from an
    // earlier call may then mean someone else. Outside a session the old list stays.
    players_.clear();
    players_.push_back(MPlayer{own_id_, own_name_});
    for (const Remote &r : remotes_)
        if (r.bound) players_.push_back(MPlayer{r.id, r.name});
    return int32_t(players_.size());
}

std::string CMultiplayer::PlayerName(int32_t n) const {
    return n >= 0 && size_t(n) < players_.size() ? players_[size_t(n)].name : std::string();
}

int32_t CMultiplayer::PlayerId(int32_t n) const {
    return n >= 0 && size_t(n) < players_.size() ? players_[size_t(n)].id : 0;
}

// Numbers pass through unchecked. A name is looked up in a freshly built list, which also handles
// waiting network events; of two players with the same name the first wins, and an unknown name
// gives -1.
int32_t CMultiplayer::ResolvePlayer(const RValue &who) {
    if (!who.IsString()) return ArgInt32(who);
    PlayerFind();
    for (const MPlayer &p : players_)
        if (p.name == who.str.view()) return p.id;
    return -1;
}

// -- Shared data -------------------------------------------------------------------------------

bool CMultiplayer::DataWrite(int32_t index, const RValue &value) {
    if (!InSession() || index < 0 || index > MaxSharedDataIndex) return false;
    const std::vector<uint8_t> bytes = EncodeDatagram(DatagramKind::SharedData, index, value);
    // SendTo stands before && ok so that one failed send does not keep the value from the
    // remaining players. The local copy changes only if every send succeeded.
    bool ok = true;
    for (const Remote &r : remotes_)
        if (r.bound) ok = SendTo(r.slot, bytes, guaranteed_data_) && ok;
    if (!ok) return false;
    if (size_t(index) >= shared_.size()) shared_.resize(size_t(index) + 1);
    shared_[size_t(index)] = PlainValue(value);
    return true;
}

RValue CMultiplayer::DataRead(int32_t index) {
    ProcessIncoming();
    // An index nobody has written yet reads as 0.0 instead of failing.
    if (!InSession() || index < 0 || size_t(index) >= shared_.size()) return RValue(0.0);
    return shared_[size_t(index)];
}

// -- Messages ----------------------------------------------------------------------------------

void CMultiplayer::Deliver(int32_t sender, const uint8_t *data, size_t size) {
    std::optional<RDatagram> d = DecodeDatagram(data, size);
    // Bytes that do not decode are dropped without a report, and so is anything from sender 0,
    // which is no player.
    if (!d || sender == 0) return;
    if (d->kind == DatagramKind::Message) {
        Append(sender, d->id, std::move(d->value));
    } else if (d->id >= 0 && d->id <= MaxSharedDataIndex) {
        // The index was checked against MaxSharedDataIndex just above, which bounds how far a
        // received write can grow the list.
        if (size_t(d->id) >= shared_.size()) shared_.resize(size_t(d->id) + 1);
        shared_[size_t(d->id)] = std::move(d->value);
    }
}

void CMultiplayer::Append(int32_t sender, int32_t id, RValue value) {
    if (queue_.size() >= MaxQueuedMessages) {
        // Nothing taken: nothing to compact, and a flood of messages costs no scan each.
        if (taken_count_ == 0) return;
        // Taken messages stay in the queue until it is full and are cleared out in one go. At
        // least one was taken, so there is room afterwards, and both counters restart at 0 because
        // only untaken ones remain. With none taken, the new message is the one lost.
        std::erase_if(queue_, [](const MQueuedMessage &m) { return m.taken; });
        first_untaken_ = 0;
        taken_count_ = 0;
    }
    queue_.push_back(MQueuedMessage{sender, id, std::move(value), false});
}

bool CMultiplayer::MessageSend(const RValue &to, int32_t id, const RValue &value, bool guaranteed) {
    if (!InSession()) return false;
    int32_t target = 0;
    if (to.IsString()) {
        target = ResolvePlayer(to);
        if (target < 0) return false;
    } else {
        target = ArgInt32(to);
    }
    // Encoded even for a message to oneself, so that it passes through the same decoding and the
    // same cut of long strings as one sent to others.
    const std::vector<uint8_t> bytes = EncodeDatagram(DatagramKind::Message, id, value);
    if (target == 0) {
        bool ok = true;
        // A message to everyone goes to the bound remotes and not to the sender.
        for (const Remote &r : remotes_)
            if (r.bound) ok = SendTo(r.slot, bytes, guaranteed) && ok;
        return ok;
    }
    if (target == own_id_) {
        Deliver(own_id_, bytes.data(), bytes.size());
        return true;
    }
    // An unknown or negative id finds no remote, and the call returns false.
    const Remote *r = BoundRemote(target);
    return r && SendTo(r->slot, bytes, guaranteed);
}

bool CMultiplayer::MessageReceive(const RValue &from) {
    ProcessIncoming();
    const int32_t who = ResolvePlayer(from);
    for (size_t i = first_untaken_; i < queue_.size(); ++i) {
        MQueuedMessage &m = queue_[i];
        if (m.taken || !PlayerMatches(m.sender, who)) continue;
        m.taken = true;
        ++taken_count_;
        // Copied, because the queue entry may later be cleared out while MessageName still needs
        // the sender.
        last_ = m;
        // Moves past the taken run at the front only. With senders 2, 3, 2, taking from 3 leaves
        // the index at 0; taking from 2 next moves it to 2, past both.
        while (first_untaken_ < queue_.size() && queue_[first_untaken_].taken)
            ++first_untaken_;
        return true;
    }
    return false;
}

int32_t CMultiplayer::MessageCount(const RValue &from) {
    ProcessIncoming();
    const int32_t who = ResolvePlayer(from);
    int32_t count = 0;
    for (size_t i = first_untaken_; i < queue_.size(); ++i)
        count += !queue_[i].taken && PlayerMatches(queue_[i].sender, who) ? 1 : 0;
    return count;
}

void CMultiplayer::MessageClear(const RValue &from) {
    ProcessIncoming();
    const int32_t who = ResolvePlayer(from);
    // Taken messages of the player go too. A who of 0 empties the queue, and an unknown name
    // removes nothing.
    std::erase_if(queue_, [who](const MQueuedMessage &m) { return PlayerMatches(m.sender, who); });
    taken_count_ =
        size_t(std::count_if(queue_.begin(), queue_.end(), [](const MQueuedMessage &m) { return m.taken; }));
    // Erasing has shifted the entries, so the old index is worthless and the search for the first
    // untaken one starts over.
    first_untaken_ = 0;
    while (first_untaken_ < queue_.size() && queue_[first_untaken_].taken)
        ++first_untaken_;
}

std::string CMultiplayer::MessageName() {
    // The list is refreshed first, so the name is found only while the sender is still in the
    // session.
    PlayerFind();
    for (const MPlayer &p : players_)
        if (p.id == last_.sender) return p.name;
    return "(unknown)";
}

} // namespace qx
