// The desktop portal's file chooser, asked on a private bus of its own where a small fake portal
// answers: the request it receives and the answers it gives.
#include "platform/Platform_Portal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

using namespace qx;

namespace {

// Tests PortalChooseFile end to end without a desktop, by giving it the address of a private bus
// on which a fake portal owns the portal's name. The fake runs its own main loop on a second
// thread: it returns a request handle, records what was asked, and then sends the prepared
// response as a signal, or nothing. The test thread makes the blocking call and afterwards
// compares the answer, the path and the recorded options. Response, URI and the answer switch must
// be set before Start, because the portal's thread reads them without the lock.
const char *Introspection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
</node>)";

// A dbus-daemon of our own, ended by its process id.
struct PrivateBus {
    std::string address;
    pid_t pid = 0;
    PrivateBus() {
        // The daemon prints its address on the first line and its process id on the second.
        // Because it forks, the command itself ends and pclose returns while the bus keeps
        // running, so the printed id is the way to stop it later.
        FILE *p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p) return;
        char line[512] = {};
        if (fgets(line, sizeof line, p)) address = line;
        if (fgets(line, sizeof line, p)) pid = pid_t(std::atol(line));
        pclose(p);
        // fgets keeps the line end, which is no part of the address. An address that stays empty
        // means the daemon did not start, which the fixture checks.
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
            address.pop_back();
    }
    ~PrivateBus() {
        // Without the check an id of 0 would signal the whole process group, the test program
        // included.
        if (pid > 0) kill(pid, SIGTERM);
    }
};

// A portal that answers every call with a fixed response and URI, and keeps what it was asked.
struct FakePortal {
    guint32 response = 0;
    std::string uri;
    bool answer = true; // false: accept the call and never send the response
    // Guards method, title and options, which the portal's thread writes and the test thread
    // reads.
    std::mutex lock;
    std::string method, title, options;

    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    GDBusConnection *bus = nullptr;
    std::thread thread;

    // Runs on the portal's thread for both OpenFile and SaveFile. The order is fixed: reply with
    // the handle, record the request, then signal the response on that handle.
    static void Call(GDBusConnection *c, const gchar *sender, const gchar *, const gchar *, const gchar *name,
                     GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
        FakePortal &f = *static_cast<FakePortal *>(data);
        const gchar *parent = nullptr, *title = nullptr;
        GVariant *opts = nullptr;
        // parent and title are borrowed from params, while opts is a reference of our own that has
        // to be released.
        g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &opts);
        const gchar *token = "t";
        g_variant_lookup(opts, "handle_token", "&s", &token);
        // The request path is built from the caller's bus name without its colon and with dots
        // replaced, so :1.5 becomes 1_5. Together with the token this lets the caller work out the
        // path and listen before the reply arrives.
        std::string s = sender + 1;
        for (char &ch : s)
            if (ch == '.') ch = '_';
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + s + "/" + token;
        gchar *printed = g_variant_print(opts, FALSE);
        // Copied now because the borrowed title may go once the invocation is answered. The handle
        // above likewise had to be built before opts, which owns the token, is released.
        const std::string options = printed, asked_title = title;
        g_free(printed);
        g_variant_unref(opts);
        g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", handle.c_str()));
        g_dbus_connection_flush_sync(c, nullptr, nullptr);
        {
            // Recorded once the reply has gone, so a test that waits for it knows the call returned.
            std::lock_guard<std::mutex> g(f.lock);
            f.method = name;
            f.title = asked_title;
            f.options = options;
        }
        if (!f.answer) return;
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        // With no URI the results stay an empty dictionary, which is how the table produces a
        // choice without a file.
        if (!f.uri.empty()) {
            const gchar *uris[] = {f.uri.c_str(), nullptr};
            g_variant_builder_add(&b, "{sv}", "uris", g_variant_new_strv(uris, 1));
        }
        // Sent to the caller alone, from the object path returned as the handle.
        g_dbus_connection_emit_signal(c, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", f.response, &b), nullptr);
    }

    bool Start(const std::string &address) {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        // GIO delivers method calls to the context that is the thread's default when the object is
        // registered. Pushing ours first makes Call run in the loop started below instead of the
        // test's own context.
        g_main_context_push_thread_default(context);
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        bool ok = bus != nullptr;
        if (ok) {
            GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(Introspection, nullptr);
            static const GDBusInterfaceVTable vtable = {Call, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so a caller that finds the
            // name also finds the chooser behind it.
            ok = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                                   node->interfaces[0], &vtable, this, nullptr, nullptr) != 0;
            g_dbus_node_info_unref(node);
            GVariant *r = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            ok = ok && r;
            if (r) g_variant_unref(r);
        }
        g_main_context_pop_thread_default(context);
        // Started even when ok is false, so the destructor ends the loop the same way in both
        // cases.
        thread = std::thread([this] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
        return ok;
    }
    // The loop is stopped and its thread joined before the connection closes, so no call is still
    // using the members as they go. Closing the connection also gives up the portal's name on the
    // bus.
    ~FakePortal() {
        if (thread.joinable()) {
            g_main_loop_quit(loop);
            thread.join();
        }
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (loop) g_main_loop_unref(loop);
        if (context) g_main_context_unref(context);
    }
};

struct PortalFixture : testing::Test {
    std::unique_ptr<PrivateBus> bus;
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // use bus without checking it.
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->address.empty());
    }
};

} // namespace

TEST_F(PortalFixture, AnswersAndRequestsTable) {
    // The option strings are matched as pieces of the printed dictionary, where only the first
    // number of an array carries its uint32. The first case also expects *.* to be sent as *, and
    // %20 in the URI to come back as a space.
    const struct {
        PortalFileRequest request;
        guint32 response;
        std::string uri;
        PortalAnswer answer;
        std::string path, method;
        std::vector<std::string> in_options, not_in_options;
    } cases[] = {
        {{PortalFileRequest::Open,
          "Open",
          {{"Text", {"*.txt", "*.log"}}, {"All", {"*.*"}}},
          "ignored",
          "/tmp"},
         0,
         "file:///tmp/a%20b.txt",
         PortalAnswer::Chosen,
         "/tmp/a b.txt",
         "OpenFile",
         {"'filters': <[('Text', [(uint32 0, '*.txt'), (0, '*.log')]), ('All', [(0, '*')])]>",
          "'current_filter': <('Text', [(uint32 0, '*.txt'), (0, '*.log')])>", "'current_folder': <b'/tmp'>",
          "'handle_token': <'qx", "'modal': <true>"},
         {"directory", "current_name"}},
        {{PortalFileRequest::Save, "Save As", {}, "game.sav", ""},
         1,
         "",
         PortalAnswer::Cancelled,
         "",
         "SaveFile",
         {"'current_name': <'game.sav'>"},
         {"filters", "current_folder", "directory"}},
        {{PortalFileRequest::Folder, "Pick", {{"Text", {"*.txt"}}}, "", "/home"},
         0,
         "file:///home/x",
         PortalAnswer::Chosen,
         "/home/x",
         "OpenFile",
         {"'directory': <true>", "'current_folder': <b'/home'>"},
         {"filters"}},
        // a chosen URI the file system cannot reach is no file name
        {{PortalFileRequest::Open, "Open", {}, "", ""},
         0,
         "https://example.invalid/x",
         PortalAnswer::Cancelled,
         "",
         "OpenFile",
         {},
         {}},
        // chosen, but no URI came with the answer
        {{PortalFileRequest::Open, "Open", {}, "", ""},
         0,
         "",
         PortalAnswer::Cancelled,
         "",
         "OpenFile",
         {},
         {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        // A new portal for each case; leaving the loop body closes its connection and frees the
        // name for the next one.
        FakePortal fake;
        fake.response = c.response;
        fake.uri = c.uri;
        ASSERT_TRUE(fake.Start(bus->address));
        // A leftover value, so the cancelled cases prove that the path is emptied and not merely
        // left alone.
        std::string path = "stale";
        EXPECT_EQ(PortalChooseFile(c.request, path, bus->address), c.answer) << "case " << i;
        EXPECT_EQ(path, c.path) << "case " << i;
        // The request is recorded before the response is signalled, so the fields are filled by
        // now. Declared after fake, the guard also unlocks before the mutex is destroyed.
        std::lock_guard<std::mutex> g(fake.lock);
        EXPECT_EQ(fake.method, c.method) << "case " << i;
        EXPECT_EQ(fake.title, c.request.title) << "case " << i;
        for (const std::string &s : c.in_options)
            EXPECT_NE(fake.options.find(s), std::string::npos)
                << "case " << i << ": " << s << " in " << fake.options;
        for (const std::string &s : c.not_in_options)
            EXPECT_EQ(fake.options.find(s), std::string::npos)
                << "case " << i << ": " << s << " in " << fake.options;
    }
}

// Two ways of having no portal: a working bus where nobody owns the name, and an address where
// there is no bus.
TEST_F(PortalFixture, NoPortalOnTheBusIsUnavailable) {
    std::string path;
    EXPECT_EQ(PortalChooseFile({}, path, bus->address, 2000), PortalAnswer::Unavailable);
    EXPECT_EQ(PortalChooseFile({}, path, "unix:path=/nonexistent/qx-no-bus", 2000),
              PortalAnswer::Unavailable);
}

// A portal that took the call and then vanished counts as Cancelled, unlike one that was never
// there, which is Unavailable.
TEST_F(PortalFixture, PortalLeavingTheBusEndsTheWait) {
    auto fake = std::make_unique<FakePortal>();
    fake->answer = false;
    ASSERT_TRUE(fake->Start(bus->address));
    std::thread leave([&] {
        // Once the call has reached it, the portal goes away without answering.
        for (int i = 0; i < 400; ++i) {
            {
                // The inner scope releases the lock before the sleep, so Call can record, and
                // before reset destroys the mutex. The loop gives up after 400 * 5 ms, about two
                // seconds.
                std::lock_guard<std::mutex> g(fake->lock);
                if (!fake->method.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        fake.reset();
    });
    std::string path;
    EXPECT_EQ(PortalChooseFile({}, path, bus->address), PortalAnswer::Cancelled);
    // The thread uses fake by reference, so it must end before fake leaves scope.
    leave.join();
}
