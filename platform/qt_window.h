// A Window whose handler runs on the thread of a QObject (the UI thread for a page).
// From another thread the send is a blocking queued call; on the owner's thread a direct call.
#pragma once

#include "platform/window.h"

#include <QObject>
#include <functional>

class QtWindow : public QObject, public Window {
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

    explicit QtWindow(Handler handler, QObject* parent = nullptr);

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Handler m_handler;
};
