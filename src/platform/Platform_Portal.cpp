// The desktop portal's FileChooser over D-Bus with GDBus: the call returns a request object whose
// Response signal carries the answer once the player has chosen.
#include "platform/Platform_Portal.h"

#include "platform/Platform_Signal.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace qx {

namespace {
// Lets the player pick a file or folder through the desktop portal and blocks until there is an
// outcome. PortalChooseFile opens its own bus connection, subscribes to the signals, makes the
// call and then runs a private main context; the callbacks report through one Waiting on its
// stack. The wait ends on a response, on the portal or the bus going away, or on a request to end
// the run. Without an address, a connection or a reply the result is Unavailable; after a reply it
// is Chosen or Cancelled.
constexpr const char *PortalName = "org.freedesktop.portal.Desktop";
constexpr const char *PortalPath = "/org/freedesktop/portal/desktop";

// The session bus address: the environment's, else the user's bus socket. No bus is started.
std::string SessionBusAddress() {
    if (const char *a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    const char *rt = std::getenv("XDG_RUNTIME_DIR");
    if (!rt || !*rt) return {};
    const std::string socket = std::string(rt) + "/bus";
    if (access(socket.c_str(), F_OK) != 0) return {};
    // Characters such as a comma separate parts of a D-Bus address, so the path is escaped before
    // it goes in.
    gchar *escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// Starting response at 2 means that a wait ended by OnOwnerChanged or OnClosed, which set only
// done, does not count as a choice.
struct Waiting {
    bool done = false;
    guint32 response = 2; // 0 chosen, 1 cancelled, 2 ended otherwise
    std::string uri;
};

void OnResponse(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                GVariant *parameters, gpointer data) {
    Waiting &w = *static_cast<Waiting *>(data);
    // g_variant_get needs a value that matches its format, so a signal of another type is ignored
    // and the wait goes on.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant *results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &w.response, &results);
    const gchar **uris = nullptr;
    // This format allocates only the array; the strings stay inside results. So the first one is
    // copied before results is released, and g_free frees just the array.
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) w.uri = uris[0];
    g_free(uris);
    g_variant_unref(results);
    w.done = true;
}

// The portal left the bus while the player was choosing: nobody will answer.
void OnOwnerChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                    GVariant *parameters, gpointer data) {
    const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    // An empty new owner means the name was given up; a change to another owner does not end the
    // wait.
    if (new_owner && !*new_owner) static_cast<Waiting *>(data)->done = true;
}

void OnClosed(GDBusConnection *, gboolean, GError *, gpointer data) {
    static_cast<Waiting *>(data)->done = true;
}

// "*.*" means every file where the filters come from; the portal's globs say "*".
GVariant *FilterVariant(const PortalFilter &f) {
    GVariantBuilder globs;
    g_variant_builder_init(&globs, G_VARIANT_TYPE("a(us)"));
    for (const std::string &g : f.globs)
        g_variant_builder_add(&globs, "(us)", 0u, g == "*.*" ? "*" : g.c_str());
    return g_variant_new("(sa(us))", f.name.c_str(), &globs);
}

GVariant *Options(const PortalFileRequest &r, const std::string &token) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (r.kind == PortalFileRequest::Folder)
        g_variant_builder_add(&b, "{sv}", "directory", g_variant_new_boolean(TRUE));
    if (!r.filters.empty() && r.kind != PortalFileRequest::Folder) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
        for (const PortalFilter &f : r.filters)
            g_variant_builder_add_value(&list, FilterVariant(f));
        g_variant_builder_add(&b, "{sv}", "filters", g_variant_builder_end(&list));
        // Built a second time to preselect the first filter, since the other variant went into the
        // list.
        g_variant_builder_add(&b, "{sv}", "current_filter", FilterVariant(r.filters.front()));
    }
    if (r.kind == PortalFileRequest::Save && !r.current_name.empty())
        g_variant_builder_add(&b, "{sv}", "current_name", g_variant_new_string(r.current_name.c_str()));
    // Sent as bytes rather than a string, as a path need not be valid UTF-8.
    if (!r.current_folder.empty())
        g_variant_builder_add(&b, "{sv}", "current_folder",
                              g_variant_new_bytestring(r.current_folder.c_str()));
    return g_variant_builder_end(&b);
}

// The portal derives the path by the same rule, which is what allows subscribing ahead of the
// call: sender :1.42 with token qx100_1 ends in request/1_42/qx100_1.
std::string RequestPath(GDBusConnection *c, const std::string &token) {
    std::string sender = g_dbus_connection_get_unique_name(c) ? g_dbus_connection_get_unique_name(c) : "";
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char &ch : sender)
        if (ch == '.') ch = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}
} // namespace

PortalAnswer PortalChooseFile(const PortalFileRequest &request, std::string &path,
                              const std::string &bus_address, int call_timeout_ms) {
    path.clear();
    const std::string address = bus_address.empty() ? SessionBusAddress() : bus_address;
    if (address.empty()) return PortalAnswer::Unavailable;

    // The answer arrives as a signal: it is dispatched in a context of our own, run only here.
    GMainContext *context = g_main_context_new();
    // Must come before the subscriptions are made, because GDBus delivers signals to the context
    // that is the thread default at subscription.
    g_main_context_push_thread_default(context);
    PortalAnswer answer = PortalAnswer::Unavailable;
    Waiting w;
    GError *error = nullptr;
    GDBusConnection *c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (c) {
        // With exit-on-close set, losing the bus would end the whole process; here OnClosed ends
        // the wait instead.
        g_dbus_connection_set_exit_on_close(c, FALSE);
        static std::atomic<unsigned> serial{0};
        // Differs for each call: process 100 uses qx100_1, then qx100_2, so requests do not share
        // a path.
        const std::string token = "qx" + std::to_string(getpid()) + "_" + std::to_string(++serial);
        std::string handle = RequestPath(c, token);
        // Subscribed before the call, so an answer that comes at once is not missed.
        guint response = g_dbus_connection_signal_subscribe(
            c, nullptr, "org.freedesktop.portal.Request", "Response", handle.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &w, nullptr);
        const guint owner = g_dbus_connection_signal_subscribe(
            c, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            PortalName, G_DBUS_SIGNAL_FLAGS_NONE, OnOwnerChanged, &w, nullptr);
        const gulong closed = g_signal_connect(c, "closed", G_CALLBACK(OnClosed), &w);
        const char *method = request.kind == PortalFileRequest::Save ? "SaveFile" : "OpenFile";
        // The reply brings only the request's path, not the choice, so call_timeout_ms does not
        // limit how long the player may take. Without auto-start, a portal that is not running
        // makes the call fail.
        GVariant *reply = g_dbus_connection_call_sync(
            c, PortalName, PortalPath, "org.freedesktop.portal.FileChooser", method,
            g_variant_new("(ss@a{sv})", "", request.title.c_str(), Options(request, token)),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, &error);
        g_clear_error(&error);
        if (reply) {
            const gchar *returned = nullptr;
            g_variant_get(reply, "(&o)", &returned);
            if (returned && handle != returned) { // an older portal chose its own request path
                g_dbus_connection_signal_unsubscribe(c, response);
                handle = returned;
                response = g_dbus_connection_signal_subscribe(
                    c, nullptr, "org.freedesktop.portal.Request", "Response", handle.c_str(), nullptr,
                    G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &w, nullptr);
            }
            g_variant_unref(reply);
            // A run asked to end stops waiting: the signal wakes the poll, and the choice is cancelled.
            while (!w.done && !EndRequested())
                g_main_context_iteration(context, TRUE);
            // The portal accepted the request, so from here only a usable path turns the answer
            // into anything but Cancelled.
            answer = PortalAnswer::Cancelled;
            if (w.response == 0 && !w.uri.empty()) {
                // Undoes the URI's escapes, a%20b becoming a b; a URI that names no local file
                // gives null, and the answer stays Cancelled.
                if (gchar *file = g_filename_from_uri(w.uri.c_str(), nullptr, nullptr)) {
                    path = file;
                    g_free(file);
                    answer = PortalAnswer::Chosen;
                }
            }
        }
        // The callbacks point at w on this stack, so they are all detached before the function
        // returns.
        g_signal_handler_disconnect(c, closed);
        g_dbus_connection_signal_unsubscribe(c, response);
        g_dbus_connection_signal_unsubscribe(c, owner);
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
    // Let the unsubscriptions' pending callbacks run before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return answer;
}

} // namespace qx
