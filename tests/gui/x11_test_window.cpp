// Creating a mapped X11 window with WM_CLASS and WM_NAME through xcb.
#include "x11_test_window.h"

#include <cstdlib>
#include <xcb/xcb.h>

X11TestWindow::X11TestWindow(const std::string& display, const std::string& windowClass,
                             const std::string& title, bool framed)
{
    m_connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    xcb_window_t parent = screen->root;
    if (framed) {
        parent = m_frame = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, parent);
    }
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, parent, 10, 10, 100, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS: the instance name, then the class name, each ended by a NUL.
    const std::string value = "instance" + std::string(1, '\0') + windowClass + std::string(1, '\0');
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.data());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_map_window(m_connection, m_window);
    // A round trip, so the window exists for every other client once the constructor returns.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

X11TestWindow::~X11TestWindow()
{
    // Gone for every other client once the destructor returns: a closed connection's windows
    // go only when the server gets round to it.
    if (!xcb_connection_has_error(m_connection)) {
        xcb_destroy_window(m_connection, m_frame != 0 ? m_frame : m_window);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    xcb_disconnect(m_connection);
}
