// The message box of the program on Qt: a QMessageBox with the program's caption, the style's
// icon and buttons and, for the variant, the "Do not show again" check box.
#pragma once

#include "platform/message_box.h"

class QMessageBox;

// Makes MessageBox show Qt message boxes, owned by the page whose handle the caller gives. The
// box runs on the UI thread; a caller on another thread waits for the answer.
void InstallQtMessageBoxPresenter();

// The reply that the box gives once it has been closed with the given button.
MessageBoxReply QtMessageBoxReply(const QMessageBox& box);
