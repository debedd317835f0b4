// A window handle that receives messages: the stand-in for HWND and SendMessageW.
// SendMessage runs the receiver's handler on its own thread and waits for the result.
#pragma once

#include "platform/win_types.h"

class Window {
public:
    virtual ~Window() = default;
    // Delivers the message synchronously and returns the handler's result.
    virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

using HWND = Window*;

// A null handle receives nothing and gives 0, as a send to no window does.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
