// Multiplayer: the datagram, the queue and shared-data limits, and sessions between players in
// this process over 127.0.0.1. A blocking call (find, join) runs on a thread of its own while the
// test keeps the other players answering.
#include "FunctionFixture.h"
#include "platform/Platform_Net.h"
#include "runner/Runner_Data.h"
#include "services/DPlay_Datagram.h"
#include "services/DPlay_Main.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace qx::test {
namespace {

using namespace std::chrono_literals;

// Every service in these tests carries this GUID, and a session shows up in a search only for a
// game with the same one. AdmissionChecksTheGameTheLimitAndWhoSends changes the first byte to 99
// and then finds no session.
const std::array<uint8_t, 16> TestGuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A UDP port nothing uses at the moment.
uint16_t FreePort() {
    // Port 0 leaves the choice to the system. The host is destroyed on return, which releases the
    // port so that the caller can open it. Without a host the result is 0.
    std::unique_ptr<NetHost> h = NetHost::Create(0, 1, 1, 1000);
    return h ? h->Port() : 0;
}

std::string Loopback(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

// Runs f on a thread while the others keep processing what reaches them; f's result.
template <typename F> auto WhilePumping(std::vector<CMultiplayer *> others, F f) {
    std::atomic<bool> done{false};
    // The result is default-constructed first and assigned on the thread, so f must return a
    // value. That is why a caller with nothing to report returns true.
    decltype(f()) r{};
    std::thread t([&] {
        r = f();
        done = true;
    });
    // The others are processed on the calling thread while f runs on its own, so f must not use a
    // player from that list. The result is read only after the join, when the thread has finished
    // writing it.
    while (!done) {
        for (CMultiplayer *o : others)
            o->ProcessIncoming();
        std::this_thread::sleep_for(1ms);
    }
    t.join();
    return r;
}

// Keeps everyone processing until the condition holds; false when it did not within the time.
bool WaitFor(const std::function<bool()> &condition, std::vector<CMultiplayer *> players,
             std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Each round processes first and tests second, so the condition sees what has just arrived.
    // With an empty list nothing is processed here beyond what the condition's own calls do. A
    // condition that stays false turns this into a plain timed pump.
    while (std::chrono::steady_clock::now() < end) {
        for (CMultiplayer *p : players)
            p->ProcessIncoming();
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The list holds ints so that numbers up to 255 and character literals can be mixed; each is
// narrowed to one byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(uint8_t(b));
    return v;
}

// -- The datagram ------------------------------------------------------------------------------

TEST(MultiplayerDatagram, LayoutIsLittleEndianKindIdMarkerValue) {
    // Traced: kind 1, id 0x01020304 as 4 3 2 1, marker 1 for a string, length 2 as 2 0 0 0, then
    // the two characters, which makes 12 bytes.
    EXPECT_EQ(EncodeDatagram(DatagramKind::Message, 0x01020304, RValue("ab")),
              Bytes({1, 4, 3, 2, 1, 1, 2, 0, 0, 0, 'a', 'b'}));
    // Shared data is kind 0, id -1 is four bytes of 255 and marker 0 announces a real. The double
    // 1.0 is 0x3FF0000000000000, so its low six zero bytes come first and F0 3F last.
    EXPECT_EQ(EncodeDatagram(DatagramKind::SharedData, -1, RValue(1.0)),
              Bytes({0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    const std::vector<uint8_t> long_one =
        EncodeDatagram(DatagramKind::Message, 1, RValue(std::string(40000, 'x')));
    // The encoder cuts the string instead of refusing it: 6 bytes of kind, id and marker, 4 of
    // length and 32000 of text give 32010.
    EXPECT_EQ(long_one.size(), 6 + 4 + MaxDatagramString);
    std::optional<RDatagram> d = DecodeDatagram(long_one.data(), long_one.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value.str.size(), 32000u);
}

TEST(MultiplayerDatagram, RoundTripsAndRejectsMalformed) {
    // The explicit length 3 keeps the zero byte inside the third value. A codec that stopped at a
    // terminator would return "a" and fail the comparison below.
    for (const RValue &v : {RValue(-2.5), RValue(""), RValue(std::string("a\0b", 3))}) {
        const std::vector<uint8_t> b = EncodeDatagram(DatagramKind::SharedData, 77, v);
        std::optional<RDatagram> d = DecodeDatagram(b.data(), b.size());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->kind, DatagramKind::SharedData);
        EXPECT_EQ(d->id, 77);
        EXPECT_EQ(d->value.kind, v.kind);
        // A decoded string must leave the real part at 0, so the expected number depends on the
        // kind of the value.
        EXPECT_EQ(d->value.real, v.IsReal() ? v.real : 0.0);
        EXPECT_EQ(d->value.str.view(), v.str.view());
    }
    // The buffer really holds 32001 characters after its 10 bytes of header, so the length agrees
    // with the data and only the limit can refuse it. The length bytes 01 7D give 0x7D01 = 32001.
    std::vector<uint8_t> over(6 + 4 + 32001, 'x');
    over[0] = 1, over[5] = 1, over[6] = 0x01, over[7] = 0x7D, over[8] = 0, over[9] = 0; // 32001
    std::vector<uint8_t> huge(ReceiveBufferSize + 1, 0);
    huge[5] = 1;
    // Each case breaks one rule of the layout. The length near 4 GB is there for the bounds check:
    // 4294967295 plus 10 header bytes wraps to 9 in 32 bits, which would seem to fit in the 11
    // bytes given. The cut real has 3 of its 8 bytes and the overlong one has 9, so the size must
    // match exactly in both directions.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut header", Bytes({1, 0, 0, 0, 0})},
        {"string length past the end", Bytes({1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 'a', 'b'})},
        {"string length near 4 GB", Bytes({1, 0, 0, 0, 0, 1, 255, 255, 255, 255, 'a'})},
        {"string above 32000", over},
        {"cut real", Bytes({0, 0, 0, 0, 0, 0, 1, 2, 3})},
        {"bytes after the real", Bytes({0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"unknown kind", Bytes({2, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"unknown value marker", Bytes({1, 0, 0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"beyond the receive buffer", huge},
    };
    // For the empty case data() may be null, so the size has to be checked before a byte is read.
    // The case name is printed when a malformed datagram is accepted.
    for (const Case &c : cases)
        EXPECT_FALSE(DecodeDatagram(c.bytes.data(), c.bytes.size())) << c.what;
}

// -- Queue and shared data without a network ---------------------------------------------------

void Put(CMultiplayer &m, int32_t sender, int32_t id, const RValue &v) {
    const std::vector<uint8_t> b = EncodeDatagram(DatagramKind::Message, id, v);
    // The sender is passed beside the bytes because the datagram carries no sender of its own.
    m.Deliver(sender, b.data(), b.size());
}

TEST(MultiplayerQueue, TakesBySenderInOrderAndMinusOneTakesNothing) {
    CMultiplayer m;
    Put(m, 5, 1, RValue(10.0));
    Put(m, 6, 2, RValue("six"));
    Put(m, 5, 3, RValue(30.0));
    // As a filter, 0 stands for every sender, while another number selects the player with that
    // id.
    EXPECT_EQ(m.MessageCount(RValue(0.0)), 3);
    EXPECT_EQ(m.MessageCount(RValue(5.0)), 2);
    EXPECT_FALSE(m.MessageReceive(RValue(-1.0)));
    EXPECT_FALSE(m.MessageReceive(RValue(7.0)));
    // Taking by sender may skip older entries: message 2 comes out while message 1 of player 5
    // still waits ahead of it.
    ASSERT_TRUE(m.MessageReceive(RValue(6.0)));
    EXPECT_EQ(m.LastMessage().id, 2);
    EXPECT_EQ(m.LastMessage().value.str.view(), "six");
    EXPECT_EQ(m.LastMessage().sender, 6);
    // With message 2 gone, the oldest entry left is id 1.
    ASSERT_TRUE(m.MessageReceive(RValue(0.0)));
    EXPECT_EQ(m.LastMessage().id, 1);
    // Outside a session no name belongs to a player: a name matches nobody.
    EXPECT_FALSE(m.MessageReceive(RValue("anyone")));
    // Only id 3 of player 5 is still waiting here, so clearing that sender empties the queue.
    m.MessageClear(RValue(5.0));
    EXPECT_EQ(m.MessageCount(RValue(0.0)), 0);
    EXPECT_FALSE(m.MessageReceive(RValue(0.0)));
    EXPECT_EQ(m.LastMessage().id, 1); // the last message stays
}

TEST(MultiplayerQueue, FullQueueDropsTakenEntriesThenNewMessages) {
    CMultiplayer m;
    for (int i = 0; i < 4000; ++i)
        Put(m, 2, i, RValue(double(i)));
    Put(m, 2, 4000, RValue(0.0)); // full, nothing taken: dropped
    EXPECT_EQ(m.MessageCount(RValue(0.0)), 4000);
    // Taken entries no longer count as messages but keep their place until room is needed.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(m.MessageReceive(RValue(0.0)));
    Put(m, 3, 5000, RValue(1.0)); // the ten taken entries make room
    // 4000 entries less the ten taken ones plus the new one gives 3991.
    EXPECT_EQ(m.QueuedCount(), 3991u);
    EXPECT_EQ(m.MessageCount(RValue(3.0)), 1);
    ASSERT_TRUE(m.MessageReceive(RValue(0.0)));
    // Ids 0 to 9 were taken above, so the oldest one left is 10. Making room must not disturb the
    // order.
    EXPECT_EQ(m.LastMessage().id, 10);
    // A flood never grows the queue past its limit.
    for (int i = 0; i < 20000; ++i)
        Put(m, 4, i, RValue("flood"));
    EXPECT_LE(m.QueuedCount(), MaxQueuedMessages);
}

TEST(MultiplayerQueue, SharedDataWritesStayWithinTheIndexRange) {
    CMultiplayer m;
    // These indexes lie just outside 0 to 1000000 and at the ends of the int range, where
    // computing index + 1 for INT32_MAX would overflow. None of them may grow the array.
    for (int32_t index : {-1, 1000001, INT32_MAX, INT32_MIN}) {
        const std::vector<uint8_t> b = EncodeDatagram(DatagramKind::SharedData, index, RValue(1.0));
        m.Deliver(2, b.data(), b.size());
    }
    EXPECT_EQ(m.SharedDataSize(), 0u);
    const std::vector<uint8_t> b = EncodeDatagram(DatagramKind::SharedData, 1000000, RValue(1.0));
    m.Deliver(2, b.data(), b.size());
    // A write grows the array to index + 1 entries, so the highest index allowed, 1000000, gives
    // 1000001.
    EXPECT_EQ(m.SharedDataSize(), 1000001u);
    // Sender 0 is the system: never a player's datagram.
    Put(m, 0, 1, RValue(1.0));
    EXPECT_EQ(m.QueuedCount(), 0u);
}

// -- Connections through the functions ---------------------------------------------------------

class MultiplayerFunctions : public FunctionTest {
protected:
    // The functions work on one service shared by the tests, so a connection left open is ended
    // before the timing is set. The last timing value is the peer timeout, with the same 0 that
    // Player uses by default.
    void SetUp() override {
        FunctionTest::SetUp();
        Game().GameGuid = TestGuid;
        Multiplayer().End();
        Multiplayer().timing = MultiplayerTiming{500, 3000, 0};
    }
    // Ending the connection is not relied on to empty the queue, so the messages are cleared as
    // well; otherwise a later test could count them.
    void TearDown() override {
        Multiplayer().End();
        Multiplayer().MessageClear(RValue(0.0));
        Game() = GameData();
    }
};

TEST_F(MultiplayerFunctions, ConnectionsAndTheirPreconditions) {
    // No IPX, modem or serial transport here.
    EXPECT_EQ(Real("mplay_init_ipx"), 0);
    EXPECT_EQ(Real("mplay_init_modem", {RValue(""), RValue("555")}), 0);
    EXPECT_EQ(Real("mplay_init_serial", {1.0, 9600.0, 1.0, 0.0, 0.0}), 0);
    EXPECT_EQ(Real("mplay_connect_status"), 0);
    // Nothing works before a connection.
    EXPECT_EQ(Real("mplay_session_create", {RValue("s"), 2.0, RValue("p")}), 0);
    EXPECT_EQ(Real("mplay_session_find"), 0);
    EXPECT_EQ(Real("mplay_session_join", {0.0, RValue("p")}), 0);
    EXPECT_EQ(Real("mplay_player_find"), 0);
    EXPECT_EQ(Real("mplay_data_write", {1.0, 5.0}), 0);
    EXPECT_EQ(Real("mplay_data_read", {1.0}), 0);
    EXPECT_EQ(Real("mplay_message_send", {0.0, 1.0, 1.0}), 0);
    EXPECT_EQ(Text("mplay_session_name", {0.0}), "");
    EXPECT_EQ(Text("mplay_player_name", {0.0}), "");
    EXPECT_EQ(Real("mplay_player_id", {0.0}), 0);
    // A port that is not a 16-bit number is refused.
    for (const char *bad : {"127.0.0.1:x", "127.0.0.1:70000", "127.0.0.1:-1", "127.0.0.1:"})
        EXPECT_EQ(Real("mplay_init_tcpip", {RValue(bad)}), 0) << bad;
    EXPECT_EQ(Real("mplay_connect_status"), 0);

    const uint16_t port = FreePort();
    EXPECT_EQ(Real("mplay_init_tcpip", {RValue(Loopback(port))}), 1);
    EXPECT_EQ(Real("mplay_connect_status"), 2);
    // A second connection is refused while one is open, whatever its kind, and the open one keeps
    // its status 2.
    EXPECT_EQ(Real("mplay_init_tcpip", {RValue(Loopback(port))}), 0);
    EXPECT_EQ(Real("mplay_init_ipx"), 0);
    EXPECT_EQ(Real("mplay_connect_status"), 2);
    // The session is created on the port of the address.
    EXPECT_EQ(Real("mplay_session_create", {RValue("s"), 2.0, RValue("p")}), 1);
    EXPECT_EQ(Multiplayer().Port(), port);
    EXPECT_EQ(Real("mplay_session_status"), 1);
    EXPECT_EQ(Real("mplay_session_create", {RValue("again"), 2.0, RValue("p")}), 0);
    // Writes through the function obey the same range as datagrams from other players: 0 to
    // 1000000, both ends included.
    EXPECT_EQ(Real("mplay_data_write", {1000001.0, 5.0}), 0);
    EXPECT_EQ(Real("mplay_data_write", {-1.0, 5.0}), 0);
    EXPECT_EQ(Real("mplay_data_write", {1000000.0, 5.0}), 1);
    EXPECT_EQ(Real("mplay_data_read", {1000000.0}), 5);
    // Index 999999 lies inside the grown array but was never written, and 1000001 lies beyond it;
    // both read as 0.
    EXPECT_EQ(Real("mplay_data_read", {999999.0}), 0);
    EXPECT_EQ(Real("mplay_data_read", {1000001.0}), 0);
    EXPECT_EQ(Real("mplay_player_find"), 1);
    EXPECT_EQ(Text("mplay_player_name", {0.0}), "p");
    // A message to oneself, by name, comes back at once.
    EXPECT_EQ(Real("mplay_message_send", {RValue("p"), 3.0, RValue("me")}), 1);
    EXPECT_EQ(Real("mplay_message_send", {RValue("nobody"), 3.0, RValue("me")}), 0);
    EXPECT_EQ(Real("mplay_message_send", {99.0, 3.0, RValue("me")}), 0);
    EXPECT_EQ(Real("mplay_message_receive", {RValue("p")}), 1);
    EXPECT_EQ(Text("mplay_message_value"), "me");
    EXPECT_EQ(Text("mplay_message_name"), "p");
    // Ending the session leaves the connection open, so the status stays 2 until mplay_end sets it
    // back to 0.
    Call("mplay_session_end");
    EXPECT_EQ(Real("mplay_session_status"), 0);
    EXPECT_EQ(Real("mplay_connect_status"), 2);
    // The shared data survives the session but reads as 0 outside one.
    EXPECT_EQ(Real("mplay_data_read", {1000000.0}), 0);
    Call("mplay_end");
    EXPECT_EQ(Real("mplay_connect_status"), 0);
    const std::string ip = Text("mplay_ipaddress");
    // The text differs from machine to machine, so only the three dots of an IPv4 address are
    // checked.
    EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;
}

// The host in this process is a service of its own; the joining player is the game's, through the
// functions.
TEST_F(MultiplayerFunctions, TwoPlayersExchangeMessagesAndSharedData) {
    const uint16_t port = FreePort();
    CMultiplayer host;
    host.guid = TestGuid;
    ASSERT_TRUE(host.InitTcpip(Loopback(port)));
    ASSERT_TRUE(host.SessionCreate("Arena", 4, "alice"));

    ASSERT_EQ(Real("mplay_init_tcpip", {RValue(Loopback(port))}), 1);
    // The search blocks until the host's answer is in, and the host answers only while it is
    // processed. Calling this directly on the test's thread would find nothing.
    ASSERT_EQ(WhilePumping({&host}, [] { return Real("mplay_session_find"); }), 1);
    EXPECT_EQ(Text("mplay_session_name", {0.0}), "Arena");
    EXPECT_EQ(Text("mplay_session_name", {1.0}), "");
    // Only index 0 was found, so index 1 is refused. The host is not processed during this call,
    // since no answer from it is expected.
    EXPECT_EQ(Real("mplay_session_join", {1.0, RValue("bob")}), 0);
    ASSERT_EQ(WhilePumping({&host}, [] { return Real("mplay_session_join", {0.0, RValue("bob")}); }), 1);
    EXPECT_EQ(Real("mplay_session_status"), 2);
    EXPECT_EQ(Real("mplay_session_join", {0.0, RValue("bob")}), 0); // already in a session

    // Player lists on both sides: the own player first.
    ASSERT_EQ(Real("mplay_player_find"), 2);
    EXPECT_EQ(Text("mplay_player_name", {0.0}), "bob");
    EXPECT_EQ(Text("mplay_player_name", {1.0}), "alice");
    const double alice = Real("mplay_player_id", {1.0}), bob = Real("mplay_player_id", {0.0});
    EXPECT_NE(alice, bob);
    EXPECT_EQ(Text("mplay_player_name", {2.0}), "");
    EXPECT_EQ(Real("mplay_player_id", {-1.0}), 0);
    // The join has already succeeded for bob, but the host's own list may lag behind, so it is
    // polled rather than checked once.
    ASSERT_TRUE(WaitFor([&] { return host.PlayerFind() == 2; }, {}));
    EXPECT_EQ(host.PlayerName(1), "bob");
    EXPECT_EQ(host.PlayerId(1), bob);

    // To one player by id, to all, and by name; guaranteed and not.
    EXPECT_TRUE(host.MessageSend(RValue(bob), 7, RValue("hello"), true));
    EXPECT_TRUE(host.MessageSend(RValue(0.0), 8, RValue(3.5), false));
    EXPECT_TRUE(host.MessageSend(RValue("bob"), 9, RValue(std::string(40000, 'z')), true));
    EXPECT_FALSE(host.MessageSend(RValue("carol"), 9, RValue(1.0), true));
    // All three must be in before the order is checked, because the second was sent without a
    // guarantee and could otherwise still be on its way.
    ASSERT_TRUE(WaitFor([] { return Real("mplay_message_count", {0.0}) == 3; }, {&host}));
    EXPECT_EQ(Real("mplay_message_count", {RValue("alice")}), 3);
    EXPECT_EQ(Real("mplay_message_count", {RValue("bob")}), 0);
    EXPECT_EQ(Real("mplay_message_receive", {-1.0}), 0);
    // The three takes use a name, an id and 0 in turn. Each yields the oldest match, so the ids
    // come out as 7, 8, 9 in the order they were sent.
    ASSERT_EQ(Real("mplay_message_receive", {RValue("alice")}), 1);
    EXPECT_EQ(Real("mplay_message_id"), 7);
    EXPECT_EQ(Text("mplay_message_value"), "hello");
    EXPECT_EQ(Real("mplay_message_player"), alice);
    EXPECT_EQ(Text("mplay_message_name"), "alice");
    ASSERT_EQ(Real("mplay_message_receive", {alice}), 1);
    EXPECT_EQ(Real("mplay_message_id"), 8);
    EXPECT_EQ(Real("mplay_message_value"), 3.5);
    ASSERT_EQ(Real("mplay_message_receive", {0.0}), 1);
    EXPECT_EQ(Real("mplay_message_id"), 9);
    // The host sent 40000 characters; the encoder's limit leaves 32000 of them.
    EXPECT_EQ(Text("mplay_message_value"), std::string(32000, 'z'));
    EXPECT_EQ(Real("mplay_message_receive", {0.0}), 0);

    // Back to the host, and cleared unread.
    EXPECT_EQ(Real("mplay_message_send_guaranteed", {alice, 11.0, 4.0}), 1);
    EXPECT_EQ(Real("mplay_message_send", {RValue("alice"), 12.0, 5.0}), 1);
    ASSERT_TRUE(WaitFor([&] { return host.MessageCount(RValue(bob)) == 2; }, {}));
    // Message 11 is taken and 12 is left waiting, which gives the clear below something unread to
    // remove.
    ASSERT_TRUE(host.MessageReceive(RValue("bob")));
    EXPECT_EQ(host.LastMessage().id, 11);
    EXPECT_EQ(host.MessageName(), "bob");
    host.MessageClear(RValue(bob));
    EXPECT_EQ(host.MessageCount(RValue(0.0)), 0);

    // Shared data written on either side is read on both.
    EXPECT_EQ(Real("mplay_data_write", {5.0, RValue("five")}), 1);
    EXPECT_TRUE(host.DataWrite(6, RValue(std::string(33000, 'q'))));
    Call("mplay_data_mode", {0.0});
    EXPECT_EQ(Real("mplay_data_write", {7.0, 7.5}), 1);
    // DataRead returns a value of either kind, so the real part is compared; an entry not yet
    // written reads as 0 and keeps the loop going.
    ASSERT_TRUE(WaitFor([&] { return host.DataRead(7).real == 7.5; }, {}));
    EXPECT_EQ(host.DataRead(5).str.view(), "five");
    // The 33000 characters written by the host are cut to 32000 on the way, so the size shows both
    // that the value arrived and that the limit held.
    ASSERT_TRUE(WaitFor([] { return Call("mplay_data_read", {6.0}).str.size() == 32000; }, {&host}));
    EXPECT_EQ(Text("mplay_data_read", {5.0}), "five");
    EXPECT_EQ(Real("mplay_data_read", {8.0}), 0);

    // The joined player leaves; the host's list shrinks.
    Call("mplay_session_end");
    EXPECT_EQ(Real("mplay_session_status"), 0);
    EXPECT_TRUE(WaitFor([&] { return host.PlayerFind() == 1; }, {}));
}

// -- Sessions between services in this process -------------------------------------------------

struct Player {
    CMultiplayer m;
    // The port has two uses: SessionCreate opens the session on it, and a player who wants to join
    // looks for a session there. Several players can therefore be built with the same port as long
    // as one of them hosts. The check is an EXPECT because a gtest ASSERT cannot be used in a
    // constructor.
    explicit Player(uint16_t port, uint32_t peer_timeout_ms = 0) {
        m.guid = TestGuid;
        m.timing = MultiplayerTiming{500, 3000, peer_timeout_ms};
        EXPECT_TRUE(m.InitTcpip(Loopback(port)));
    }
    bool Join(const std::string &name, std::vector<CMultiplayer *> others) {
        // Search and join both block, so they run together on the thread while the others answer.
        // The list must contain the host. Exactly one session has to be found, and a failed search
        // skips the join.
        return WhilePumping(others, [&] { return m.SessionFind() == 1 && m.SessionJoin(0, name); });
    }
};

std::vector<int32_t> Ids(CMultiplayer &m) {
    std::vector<int32_t> ids;
    // PlayerFind is called once, before the loop, and its count bounds the indexes. The own id
    // comes first in the result.
    for (int32_t i = 0, n = m.PlayerFind(); i < n; ++i)
        ids.push_back(m.PlayerId(i));
    return ids;
}

// A UDP relay on 127.0.0.1 between one player and a host's port that, once made lossy, stalls
// (drops everything) for half a second and then drops a fifth of the datagrams each way.
class LossyRelay {
public:
    // The player sends to outside_, and the host sees inside_ as the sender, so its replies come
    // back to that socket. Port 0 leaves the outside port to the system, and getsockname reads
    // back which one it chose.
    explicit LossyRelay(uint16_t host_port) {
        outside_ = Bound(0);
        inside_ = Bound(0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(outside_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        host_.sin_family = AF_INET;
        host_.sin_port = htons(host_port);
        host_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The thread starts last because Run uses both sockets and the host's address as soon as
        // it begins.
        thread_ = std::thread([this] { Run(); });
    }
    // The thread is stopped and joined before the sockets are closed, so Run never polls a closed
    // descriptor. The poll timeout keeps the wait short.
    ~LossyRelay() {
        stop_ = true;
        thread_.join();
        ::close(outside_);
        ::close(inside_);
    }
    uint16_t Port() const { return port_; }
    void SetLossy() {
        // The end of the stall is a plain value, so it must be written before the atomic flag:
        // Drop reads it only after seeing the flag set. This order covers a single call per relay.
        stall_end_ = std::chrono::steady_clock::now() + 500ms;
        lossy_ = true;
    }
    int Dropped() const { return dropped_; }

private:
    static int Bound(uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        return fd;
    }
    bool Drop() {
        if (!lossy_) return false;
        // During the stall the first test fails and every datagram is dropped without a draw.
        // Afterwards a draw from 0 to 4 drops on 0, one in five. The generator is used on the
        // relay's thread alone.
        if (std::chrono::steady_clock::now() >= stall_end_ &&
            std::uniform_int_distribution<int>(0, 4)(random_) != 0)
            return false;
        ++dropped_;
        return true;
    }
    void Run() {
        // 65536 bytes hold the largest UDP payload, so nothing is cut short in the relay.
        std::vector<uint8_t> buf(65536);
        sockaddr_in player{};
        bool known = false;
        while (!stop_) {
            pollfd fds[2] = {{outside_, POLLIN, 0}, {inside_, POLLIN, 0}};
            // The 5 ms timeout lets the loop notice stop_ when no traffic arrives; a failed poll
            // also just goes round again.
            if (::poll(fds, 2, 5) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // recvfrom overwrites the length, so it is set anew for each call. The sender's
                // address is kept as the destination of the replies, which is why one relay serves
                // one player.
                socklen_t len = sizeof player;
                const ssize_t n = ::recvfrom(outside_, buf.data(), buf.size(), 0,
                                             reinterpret_cast<sockaddr *>(&player), &len);
                // The address is noted even when the datagram is then dropped. Before the first
                // one arrives there is nowhere to send the host's replies.
                known = true;
                // The size is tested before Drop, so a failed or empty receive is neither
                // forwarded nor counted as lost.
                if (n > 0 && !Drop())
                    ::sendto(inside_, buf.data(), size_t(n), 0, reinterpret_cast<const sockaddr *>(&host_),
                             sizeof host_);
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::recv(inside_, buf.data(), buf.size(), 0);
                if (n > 0 && known && !Drop())
                    ::sendto(outside_, buf.data(), size_t(n), 0, reinterpret_cast<const sockaddr *>(&player),
                             sizeof player);
            }
        }
    }
    int outside_ = -1, inside_ = -1;
    uint16_t port_ = 0;
    sockaddr_in host_{};
    std::thread thread_;
    std::atomic<bool> stop_{false}, lossy_{false};
    std::atomic<int> dropped_{0};
    // A fixed seed repeats the same sequence of draws, though which datagram meets which draw
    // still depends on timing.
    std::mt19937 random_{20};
    std::chrono::steady_clock::time_point stall_end_;
};

TEST(MultiplayerSession, LeavingWaitsUntilTheGuaranteedMessagesArrivedDespiteLoss) {
    const uint16_t port = FreePort();
    Player host(port);
    ASSERT_TRUE(host.m.SessionCreate("Lossy", 0, "host"));
    LossyRelay relay(port);
    Player joiner(relay.Port());
    ASSERT_TRUE(joiner.Join("joiner", {&host.m}));
    ASSERT_TRUE(WaitFor([&] { return host.m.PlayerFind() == 2; }, {&joiner.m}));
    // The id is kept because the host's queue is still filtered by it after the joiner has left.
    const int32_t from = joiner.m.OwnId();

    // Loss starts once both sides are connected, so the join itself runs undisturbed and what is
    // tested is delivery and leaving.
    relay.SetLossy();
    constexpr int Count = 200;
    for (int i = 0; i < Count; ++i)
        ASSERT_TRUE(joiner.m.MessageSend(RValue(0.0), 1, RValue(double(i)), true));
    // The joiner leaves at once; the host keeps answering while it does.
    WhilePumping({&host.m}, [&] {
        joiner.m.End();
        return true;
    });
    // Without this check the test could pass on a relay that never lost a datagram.
    EXPECT_GT(relay.Dropped(), 0);
    ASSERT_TRUE(WaitFor([&] { return host.m.MessageCount(RValue(double(from))) == Count; }, {}, 5000ms))
        << host.m.MessageCount(RValue(double(from))) << " of " << Count << " arrived";
    for (int i = 0; i < Count; ++i) {
        // The count is exactly 200 and the values run from 0 to 199, so resending has neither
        // duplicated nor reordered a message.
        ASSERT_TRUE(host.m.MessageReceive(RValue(double(from))));
        EXPECT_EQ(host.m.LastMessage().value.real, double(i));
    }
}

TEST(MultiplayerSession, HostLeavesAndTheLowestRemainingIdTakesOver) {
    const uint16_t port = FreePort();
    Player a(port), b(port), c(port);
    // This mode lets another player take over the session; the next test leaves it out and ends up
    // with no host.
    a.m.SetSessionMode(true);
    // The limit 0 does not keep players out: three take part here.
    ASSERT_TRUE(a.m.SessionCreate("Migrating", 0, "a"));
    ASSERT_TRUE(b.Join("b", {&a.m}));
    ASSERT_TRUE(c.Join("c", {&a.m, &b.m}));
    ASSERT_TRUE(WaitFor([&] { return a.m.PlayerFind() == 3 && b.m.PlayerFind() == 3; }, {&c.m}));
    EXPECT_EQ(c.m.PlayerFind(), 3);
    // Everyone is connected to everyone: b reaches c directly.
    EXPECT_TRUE(b.m.MessageSend(RValue("c"), 1, RValue(1.0), true));
    ASSERT_TRUE(WaitFor([&] { return c.m.MessageCount(RValue(b.m.OwnId())) == 1; }, {&b.m}));

    // The expected host is worked out while the old one is still there; b and c must each arrive
    // at the same choice on their own.
    const int32_t next_host = std::min(b.m.OwnId(), c.m.OwnId());
    a.m.SessionEnd();
    ASSERT_TRUE(WaitFor([&] { return b.m.PlayerFind() == 2 && c.m.PlayerFind() == 2; }, {}));
    EXPECT_EQ(b.m.HostId(), next_host);
    EXPECT_EQ(c.m.HostId(), next_host);
    // The status stays Joined after the takeover, even if b is now the host.
    EXPECT_EQ(b.m.Status(), int32_t(SessionStatus::Joined));

    // The new host admits a newcomer, who asks for it at its own port.
    CMultiplayer &new_host = next_host == b.m.OwnId() ? b.m : c.m;
    Player d(new_host.Port());
    // Both remaining players are processed because a newcomer connects to each of them, not just
    // to the host.
    ASSERT_TRUE(d.Join("d", {&b.m, &c.m}));
    ASSERT_TRUE(WaitFor([&] { return b.m.PlayerFind() == 3 && c.m.PlayerFind() == 3; }, {&d.m}));
    std::vector<int32_t> ids = Ids(d.m);
    EXPECT_EQ(ids.size(), 3u);
    for (int32_t old : {a.m.OwnId(), b.m.OwnId(), c.m.OwnId()})
        EXPECT_NE(ids[0], old); // the newcomer's id is fresh, not one in use or left behind
}

TEST(MultiplayerSession, WithoutMigrationTheSessionGoesOnWithoutAHost) {
    const uint16_t port = FreePort();
    Player a(port), b(port), c(port);
    ASSERT_TRUE(a.m.SessionCreate("Fixed", 0, "a"));
    ASSERT_TRUE(b.Join("b", {&a.m}));
    ASSERT_TRUE(c.Join("c", {&a.m, &b.m}));
    ASSERT_TRUE(WaitFor([&] { return b.m.PlayerFind() == 3; }, {&a.m, &c.m}));
    a.m.SessionEnd();
    ASSERT_TRUE(WaitFor([&] { return b.m.PlayerFind() == 2 && c.m.PlayerFind() == 2; }, {}));
    // Host id 0 means that nobody hosts. The remaining players still reach each other directly, as
    // the message from c to b shows.
    EXPECT_EQ(b.m.HostId(), 0);
    EXPECT_EQ(c.m.HostId(), 0);
    EXPECT_TRUE(c.m.MessageSend(RValue("b"), 4, RValue(4.0), false));
    EXPECT_TRUE(WaitFor([&] { return b.m.MessageCount(RValue(0.0)) == 1; }, {&c.m}));
    // b is still in the session but does not host it, so a search at its port gets no answer and
    // ends with 0.
    Player d(b.m.Port());
    EXPECT_EQ(WhilePumping({&b.m, &c.m}, [&] { return d.m.SessionFind(); }), 0);
}

TEST(MultiplayerSession, AdmissionChecksTheGameTheLimitAndWhoSends) {
    const uint16_t port = FreePort();
    Player a(port), b(port), c(port), other_game(port);
    // The limit of 2 includes the host, so b takes the last place and c is turned away.
    ASSERT_TRUE(a.m.SessionCreate("Pair", 2, "a"));
    other_game.m.guid[0] = 99;
    EXPECT_EQ(WhilePumping({&a.m}, [&] { return other_game.m.SessionFind(); }), 0);
    ASSERT_TRUE(b.Join("b", {&a.m}));
    EXPECT_FALSE(c.Join("c", {&a.m, &b.m})); // the session is full
    EXPECT_EQ(c.m.Status(), 0);
    EXPECT_TRUE(WaitFor([&] { return a.m.PlayerFind() == 2; }, {&b.m}));

    // A connection that never joined is heard by nobody.
    std::unique_ptr<NetHost> stranger = NetHost::Create(0, 1, 1, 1000);
    NetAddress at;
    ASSERT_TRUE(NetResolve("127.0.0.1", port, at));
    const int slot = stranger->Connect(at, 1);
    NetEvent ev;
    bool connected = false;
    // The connection completes only while a is processed. Up to 300 rounds of at most 5 ms allow
    // about 1.5 seconds, and events other than the connect are passed over.
    for (int i = 0; i < 300 && !connected; ++i) {
        a.m.ProcessIncoming();
        connected = stranger->Service(ev, 5) && ev.type == NetEventType::Connect;
    }
    ASSERT_TRUE(connected);
    for (DatagramKind kind : {DatagramKind::Message, DatagramKind::SharedData}) {
        // The datagrams are well formed, so they can be turned away only because of who sends
        // them.
        const std::vector<uint8_t> b = EncodeDatagram(kind, 3, RValue(1.0));
        stranger->Send(slot, 0, b.data(), b.size(), true);
    }
    stranger->Flush();
    // The condition is never true on purpose: the full 300 ms pass, giving the datagrams time to
    // arrive before the checks that nothing came of them.
    WaitFor([] { return false; }, {&a.m}, 300ms);
    EXPECT_EQ(a.m.MessageCount(RValue(0.0)), 0);
    EXPECT_EQ(a.m.DataRead(3).real, 0);
    EXPECT_EQ(a.m.PlayerFind(), 2);
}

TEST(MultiplayerSession, APlayerThatVanishesLeavesTheListByTimeout) {
    const uint16_t port = FreePort();
    // The second argument is the peer timeout, 400 ms here. The wait of 5000 ms below leaves ample
    // room for it on a busy machine.
    Player a(port, 400), b(port, 400);
    ASSERT_TRUE(a.m.SessionCreate("Quiet", 0, "a"));
    ASSERT_TRUE(b.Join("b", {&a.m}));
    ASSERT_TRUE(WaitFor([&] { return a.m.PlayerFind() == 2; }, {&b.m}));
    // Unlike SessionEnd in the tests above, this stands for a player who disappears, so a has to
    // notice the silence by itself.
    b.m.SessionAbandon();
    EXPECT_TRUE(WaitFor([&] { return a.m.PlayerFind() == 1; }, {}, 5000ms));
}

} // namespace
} // namespace qx::test
