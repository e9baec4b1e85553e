/*
 * Asks the X server which windows are visible and pairs each with the process id in its
 * _NET_WM_PID property. onScreen() opens a connection of its own, looks up the atoms it needs,
 * gathers candidate windows from every screen, sends its questions about them and then filters the
 * answers. An XCB request returns a cookie at once and only fetching the reply waits, which is why
 * requests go out in batches before replies are read. Smart pointers own the connection and the
 * replies, so early returns release them too.
 */
#include "platform/WindowList.h"

#include <QSet>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Replies of XCB are allocated with malloc and freed by the caller.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// xcb_connect() returns an object even when it fails, and that object has to be disconnected as
// well.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// XCB_ATOM_NONE marks a name the server does not know. Without the process id atom there is
// nothing to report, while the other atoms only switch off the step that needs them.
struct Atoms {
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t desktopType = XCB_ATOM_NONE;
};

// Only atoms that exist already: a property nobody has ever set cannot be on any window.
Atoms internAtoms(xcb_connection_t* connection)
{
    // The order matches the fields of Atoms, which are filled by position at the end.
    const char* names[] = {"_NET_WM_PID", "_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_intern_atom(connection, 1, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t found[4];
    for (int i = 0; i < 4; ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        found[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return {found[0], found[1], found[2], found[3]};
}

// The root is kept because the window's position is later translated into the coordinates of its
// own screen.
struct Candidate {
    xcb_window_t window;
    xcb_window_t root;
};

} // namespace

namespace WindowList {

QList<Window> onScreen()
{
    const std::unique_ptr<xcb_connection_t, Disconnect> owned(xcb_connect(nullptr, nullptr));
    xcb_connection_t* connection = owned.get();
    if (!connection || xcb_connection_has_error(connection))
        return {};
    const Atoms atoms = internAtoms(connection);
    if (atoms.pid == XCB_ATOM_NONE)
        return {};

    // The top-level windows: what lies directly on each root, and the clients a window manager
    // has framed (their frames, the root's children, carry no process id of their own).
    std::vector<Candidate> candidates;
    // A client without a frame is both a child of the root and in the client list. The set keeps
    // it from being reported twice.
    QSet<xcb_window_t> seen;
    const auto add = [&](xcb_window_t window, xcb_window_t root) {
        if (!seen.contains(window)) {
            seen.insert(window);
            candidates.push_back({window, root});
        }
    };
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);
        std::optional<xcb_get_property_cookie_t> clientsCookie;
        // The length limit counts units of 32 bits, so up to 65536 window ids are fetched.
        if (atoms.clientList != XCB_ATOM_NONE)
            clientsCookie = xcb_get_property(connection, 0, root, atoms.clientList, XCB_ATOM_WINDOW, 0, 1 << 16);
        if (const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, nullptr)); tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i)
                add(children[i], root);
        }
        if (clientsCookie) {
            const Reply<xcb_get_property_reply_t> clients(xcb_get_property_reply(connection, *clientsCookie, nullptr));
            // A property that is not set answers with a reply too, but with no type and format 0,
            // so a reply alone proves nothing.
            if (clients && clients->type == XCB_ATOM_WINDOW && clients->format == 32) {
                const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
                // The length is in bytes and an id takes four: 12 bytes hold 3 windows.
                for (int i = 0, n = xcb_get_property_value_length(clients.get()) / 4; i < n; ++i)
                    add(windows[i], root);
            }
        }
    }

    // Every question for every window is sent before the first answer is read: one round trip
    // for all of them instead of five per window.
    struct Questions {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t pid;
        std::optional<xcb_get_property_cookie_t> type;
    };
    std::vector<Questions> questions;
    questions.reserve(candidates.size());
    for (const Candidate& candidate : candidates) {
        // Translating the window's corner (0, 0) to the root gives its place on the screen even
        // inside a frame, where its geometry is relative to the frame.
        Questions asked {xcb_get_window_attributes(connection, candidate.window),
            xcb_get_geometry(connection, candidate.window),
            xcb_translate_coordinates(connection, candidate.window, candidate.root, 0, 0),
            xcb_get_property(connection, 0, candidate.window, atoms.pid, XCB_ATOM_CARDINAL, 0, 1), std::nullopt};
        // If either atom is unknown, no window can be marked as a desktop element and the question
        // is left out.
        if (atoms.windowType != XCB_ATOM_NONE && atoms.desktopType != XCB_ATOM_NONE)
            asked.type = xcb_get_property(connection, 0, candidate.window, atoms.windowType, XCB_ATOM_ATOM, 0, 32);
        questions.push_back(asked);
    }

    QList<Window> windows;
    for (const Questions& asked : questions) {
        // A window that went away meanwhile answers with an error: no reply, and it is skipped.
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, asked.attributes, nullptr));
        const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, asked.geometry, nullptr));
        const Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(connection, asked.origin, nullptr));
        const Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(connection, asked.pid, nullptr));
        Reply<xcb_get_property_reply_t> type;
        if (asked.type)
            type.reset(xcb_get_property_reply(connection, *asked.type, nullptr));

        // This check comes after all replies are fetched, so a skipped window leaves none of them
        // queued in the connection.
        if (!attributes || !geometry || !origin || !pid)
            continue;
        // Viewable means that the window and all its ancestors are mapped, so a client in a hidden
        // frame is dropped here.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (pid->type != XCB_ATOM_CARDINAL || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4)
            continue;
        // The property is a list, and a desktop entry at any place in it excludes the window. A
        // window without the property passes.
        if (type && type->type == XCB_ATOM_ATOM && type->format == 32) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            const int count = xcb_get_property_value_length(type.get()) / 4;
            if (std::find(types, types + count, atoms.desktopType) != types + count)
                continue;
        }
        const quint32 owner = *static_cast<const quint32*>(xcb_get_property_value(pid.get()));
        windows.append({qint32(owner), QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)});
    }
    return windows;
}

} // namespace WindowList
