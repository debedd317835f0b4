// QMessageBox as the presenter of MessageBox: caption, icon, Yes/No or OK, owner page.
#include "platform/qt_message_box.h"

#include "platform/qt_dialog.h"
#include "platform/qt_ui_thread.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room beside the caption for the window manager's icon and buttons on the caption bar.
constexpr int kCaptionBarRoom = 120;

// A short message would make a box narrower than its caption, which the window manager would
// then cut off; the box is widened for the whole caption, as the system's message box does.
void MakeRoomForTheCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    QFont captionFont = box.font();
    captionFont.setBold(true);
    const int width = QFontMetrics(captionFont).horizontalAdvance(box.windowTitle()) + kCaptionBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

MessageBoxReply ShowQtMessageBox(const MessageBoxRequest& request)
{
    return RunOnUiThread([&] {
        const bool question = (request.style & MB_YESNO) == MB_YESNO;
        const QMessageBox::Icon icon = (request.style & MB_ICONQUESTION) == MB_ICONQUESTION
                                           ? QMessageBox::Question
                                           : QMessageBox::Information;
        QMessageBox box(icon, QString::fromStdString(request.caption),
                        QString::fromStdString(request.text),
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                        QtDialog::WindowFromHandle(request.owner));
        box.setObjectName(QStringLiteral("MessageBox"));
        // Messages name files, and a name that looks like markup is still shown as written.
        box.setTextFormat(Qt::PlainText);
        if (request.doNotShowAgain)
            box.setCheckBox(new QCheckBox(QString::fromUtf8(kDoNotShowAgainText)));
        MakeRoomForTheCaption(box);
        box.exec();
        return QtMessageBoxReply(box);
    });
}

}  // namespace

MessageBoxReply QtMessageBoxReply(const QMessageBox& box)
{
    MessageBoxReply reply;
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Yes))
        reply.button = IDYES;
    else if (clicked == box.button(QMessageBox::No) || box.button(QMessageBox::Yes) != nullptr)
        reply.button = IDNO;  // a question closed any other way acts as No
    else
        reply.button = IDOK;
    reply.checked = box.checkBox() != nullptr && box.checkBox()->isChecked();
    return reply;
}

void InstallQtMessageBoxPresenter()
{
    SetMessageBoxPresenter(ShowQtMessageBox);
}
