// SendMessage over the Window interface.
#include "platform/window.h"

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == nullptr)
        return 0;
    return hWnd->Send(message, wParam, lParam);
}
