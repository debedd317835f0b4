// Top-level window search over the X display named by $DISPLAY, through xcb.
#include "platform/find_window.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// xcb replies are allocated with malloc, so each reply is released with std::free when its pointer
// goes out of scope.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// WM_CLASS holds two strings, instance then class, each ended by a NUL.
bool HasClass(xcb_connection_t* connection, xcb_window_t window, const std::string& windowClass)
{
    // The length counts 4-byte units, so up to 1,024 bytes of WM_CLASS are fetched; delete is 0,
    // so the property stays on the window.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A missing reply, such as for a window that has gone, or a property not made of 8-bit items
    // counts as no match.
    if (!reply || reply->format != 8)
        return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    const void* end = std::memchr(value, '\0', static_cast<size_t>(length));
    if (end == nullptr)
        return false;
    // Example: the value "xterm\0XTerm\0" has length 12, so end is at index 5 and classStart at 6.
    // remaining is 6, and strnlen gives 5, so "XTerm" is compared. A class without its own NUL is
    // bounded by remaining.
    const char* classStart = static_cast<const char*>(end) + 1;
    const size_t remaining = static_cast<size_t>(value + length - classStart);
    const size_t classLength = strnlen(classStart, remaining);
    return std::string(classStart, classLength) == windowClass;
}

bool HasWmClass(xcb_connection_t* connection, xcb_window_t window)
{
    // A length of 0 returns only the property's type, which tells whether WM_CLASS exists at all
    // without copying its value.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 0);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    return reply && reply->type != XCB_ATOM_NONE;
}

std::vector<xcb_window_t> Children(xcb_connection_t* connection, xcb_window_t window)
{
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    // A failed query, for example on a window destroyed meanwhile, gives no children rather than
    // an error.
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

}  // namespace

// Returns the first matching window's X id, or 0 when there is no display or no match. Only the
// roots' children are looked at, and the children of those that lack WM_CLASS.
std::uint32_t FindTopLevelWindowByClass(const std::string& windowClass)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return 0;
    Connection connection(xcb_connect(display, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return 0;
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (xcb_window_t top : Children(connection.get(), screen.data->root)) {
            if (HasWmClass(connection.get(), top)) {
                if (HasClass(connection.get(), top, windowClass))
                    return top;
                // A top-level window that has WM_CLASS is the client itself, so its children are
                // never searched, even when its class did not match.
                continue;
            }
            // A reparenting window manager's frame: its client is the top-level window.
            for (xcb_window_t client : Children(connection.get(), top)) {
                if (HasClass(connection.get(), client, windowClass))
                    return client;
            }
        }
    }
    return 0;
}
