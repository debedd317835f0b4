// The presenter switch of the message box and its default, a printed message.
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace {

// Guards only the copy and the swap of g_presenter; no presenter ever runs while it is held.
std::mutex g_presenterMutex;
// Empty until SetMessageBoxPresenter installs one, and empty again after an empty function is
// installed; while empty, Present falls back to PrintedMessageBox.
MessageBoxPresenter g_presenter;

MessageBoxReply PrintedMessageBox(const MessageBoxRequest& request)
{
    std::printf("%s\n", request.text.c_str());
    std::fflush(stdout);
    MessageBoxReply reply;
    // Only when both MB_YESNO bits are set: MB_YESNO | MB_ICONQUESTION (0x24) answers IDNO, while
    // MB_OK or MB_ICONINFORMATION answers IDOK.
    reply.button = (request.style & MB_YESNO) == MB_YESNO ? IDNO : IDOK;
    return reply;
}

MessageBoxReply Present(const MessageBoxRequest& request)
{
    MessageBoxPresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_presenterMutex);
        // The presenter is copied under the lock and called after it is released, so a presenter
        // that waits for the UI thread, or installs another presenter, cannot deadlock on this
        // mutex.
        presenter = g_presenter;
    }
    return presenter ? presenter(request) : PrintedMessageBox(request);
}

}  // namespace

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    std::swap(g_presenter, presenter);
    return presenter;
}

int MessageBox(HWND owner, const std::string& text, UINT style)
{
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = kMessageBoxCaption;
    request.style = style;
    return Present(request).button;
}

int MessageBoxDoNotShowAgain(const std::string& text, int* checkedButton)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = kMessageBoxCaption;
    request.style = MB_ICONINFORMATION;
    request.doNotShowAgain = true;
    const MessageBoxReply reply = Present(request);
    // A ticked box reports the closing button (IDOK gives 1), an unticked one 0.
    if (checkedButton != nullptr)
        *checkedButton = reply.checked ? reply.button : 0;
    return reply.button;
}
