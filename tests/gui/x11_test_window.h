// Top-level X11 windows with a chosen window class, made on a test's own Xvfb, as another
// program's main window would stand there.
#pragma once

#include <string>

struct xcb_connection_t;

class X11TestWindow {
public:
    // framed: the window sits in a frame window without a class, as a reparenting window
    // manager puts it.
    X11TestWindow(const std::string& display, const std::string& windowClass, const std::string& title,
                  bool framed = false);
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    unsigned Id() const { return m_window; }

private:
    xcb_connection_t* m_connection = nullptr;
    unsigned m_window = 0;
    unsigned m_frame = 0;
};
