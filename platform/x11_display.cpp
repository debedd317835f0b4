// The display test made before Qt starts, which would otherwise abort without one.
#include "platform/display.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

bool GraphicalDisplayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Any named platform other than one starting with "xcb" is accepted without testing a
    // connection.
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // With no platform named, a Wayland session that also names a compositor socket is accepted.
    if ((platform == nullptr || *platform == '\0') && wayland != nullptr && *wayland != '\0' &&
        session != nullptr && std::strcmp(session, "wayland") == 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;
    // Otherwise an X server must answer, and the connection is closed again whether or not it
    // succeeded.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}
