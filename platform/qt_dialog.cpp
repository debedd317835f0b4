// Building a page window from its template, the page keyboard (Tab in template order, Enter and
// Escape swallowed), dragging by any free point, modal runs and the quit that ends them.
#include "platform/qt_dialog.h"

#include "platform/qt_fitted_label.h"
#include "platform/qt_list_view.h"
#include "platform/qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

std::vector<QEventLoop*> g_modalLoops;
constexpr int kCancelCommand = 2;  // IDCANCEL

bool IsSwallowedKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

// Swaps a button's icon for its hot image while the pointer is over it.
class HotImage : public QObject {
public:
    HotImage(QPushButton* button, QIcon normal, QIcon hot)
        : QObject(button), m_normal(std::move(normal)), m_hot(std::move(hot))
    {
        button->setIcon(m_normal);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A button being destroyed is no longer a QPushButton by then.
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button == nullptr)
            return false;
        if (event->type() == QEvent::Enter)
            button->setIcon(m_hot);
        else if (event->type() == QEvent::Leave)
            button->setIcon(m_normal);
        return false;
    }

private:
    QIcon m_normal;
    QIcon m_hot;
};

}  // namespace

// The page's window handle: messages sent to it run the page's handlers on the UI thread.
class QtDialog::Handle : public QtWindow {
public:
    explicit Handle(QtDialog* page)
        : QtWindow([page](UINT message, WPARAM wParam, LPARAM lParam) {
              return page->Dispatch(message, wParam, lParam);
          }),
          m_page(page)
    {
    }
    QtDialog* Page() const { return m_page; }

private:
    QtDialog* m_page;
};

// The top-level widget of a page: dragged by any point that no control takes, and deaf to
// Enter and Escape in itself and in every control, so no key presses a button or ends a page.
class QtDialog::PageWindow : public QWidget {
public:
    PageWindow(QtDialog* page, QWidget* parent, Qt::WindowType type)
        : QWidget(parent, type | Qt::FramelessWindowHint), m_page(page)
    {
    }

    void WatchKeys(QWidget* control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (IsSwallowedKey(event)) {
            event->accept();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (IsSwallowedKey(event))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_pressed = true;
        m_pressPoint = event->globalPosition().toPoint();
        m_dragOffset = m_pressPoint - frameGeometry().topLeft();
    }

    // The move starts once the pointer has gone some way with the button held: a window
    // manager asked to move on the press itself may not see a quick click's release and then
    // keeps the page on the pointer until the next click.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint point = event->globalPosition().toPoint();
        if (m_pressed && !m_dragging &&
            (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressed = false;
            // The window manager moves the window when it can; without one we move it ourselves.
            if (windowHandle() != nullptr && windowHandle()->startSystemMove())
                return;
            m_dragging = true;
        }
        if (m_dragging)
            move(point - m_dragOffset);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressed = false;
        m_dragging = false;
        QWidget::mouseReleaseEvent(event);
    }

    // The system's close command (the window manager's close, Alt+F4) is the dialog's cancel:
    // the page's handler of IDCANCEL decides, as its Close button does.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        m_page->SystemClose();
    }

private:
    QtDialog* m_page;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QPoint m_dragOffset;
};

QtDialog::QtDialog(const DialogTemplate& dialogTemplate, QtDialog* parent)
    : m_template(dialogTemplate), m_parent(parent), m_handle(std::make_unique<Handle>(this))
{
}

QtDialog::~QtDialog()
{
    if (m_modalLoop != nullptr)
        m_modalLoop->exit(m_modalResult);
    delete m_window.data();
}

bool QtDialog::Create()
{
    if (IsWindow())
        return false;
    QWidget* parentWindow = m_parent != nullptr ? m_parent->GetWindow() : nullptr;
    auto* window = new PageWindow(this, parentWindow, WindowType());
    m_window = window;
    window->setObjectName(WindowObjectName());
    window->setFixedSize(DialogUnitsToPixelsX(m_template.cx), DialogUnitsToPixelsY(m_template.cy));
    // A box over the pages (About) stands over the page the user is on, wherever it was dragged.
    QWidget* over = WindowType() == Qt::Dialog ? QApplication::activeWindow() : nullptr;
    if (parentWindow != nullptr) {
        window->move(parentWindow->pos());
    } else if (QScreen* screen = QGuiApplication::primaryScreen(); over != nullptr || screen != nullptr) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(over != nullptr ? over->frameGeometry().center() : screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // A later page is a window of its own with its own task-bar entry, not a transient
    // dialog of its creator; the Qt parent only ties its lifetime to the creator's window.
    // Its native window would otherwise turn every control of the creator, its siblings, into
    // a native window too.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    window->winId();
    if (window->windowHandle() != nullptr)
        window->windowHandle()->setTransientParent(over != nullptr ? over->windowHandle() : nullptr);
    BuildControls();
    OnInitDialog();
    if (m_template.visible && IsWindow())
        ShowWindow(SW_SHOW);
    return true;
}

void QtDialog::BuildControls()
{
    auto* window = static_cast<PageWindow*>(m_window.data());
    m_items.clear();
    m_controls.clear();
    m_progress.clear();
    m_lists.clear();
    QWidget* previous = nullptr;
    for (const ControlTemplate& control : m_template.controls) {
        QWidget* widget = MakeControl(control, window);
        int width = DialogUnitsToPixelsX(control.cx);
        // The templates were laid out for a narrower font: a radio button's or check box's
        // caption may run on to the right rather than be cut off.
        if (control.kind == ControlKind::RadioButton || control.kind == ControlKind::CheckBox)
            width = std::max(width, widget->sizeHint().width());
        widget->setGeometry(DialogUnitsToPixelsX(control.x), DialogUnitsToPixelsY(control.y), width,
                            DialogUnitsToPixelsY(control.cy));
        // A group box is a frame drawn around its controls, yet its widget covers the whole
        // rectangle: one that comes after them in the template would stand over them and take
        // their mouse clicks (the slide list's box does). Every group box stays behind.
        if (control.kind == ControlKind::GroupBox)
            widget->lower();
        window->WatchKeys(widget);
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
        if (control.id == IDC_STATIC)
            continue;
        widget->setObjectName(QString::number(control.id));
        m_items[control.id] = widget;
        m_controls[control.id] = std::make_unique<QtControl>(widget);
        if (auto* bar = qobject_cast<QProgressBar*>(widget))
            m_progress[control.id] = std::make_unique<QtProgressBar>(bar);
        if (auto* list = qobject_cast<QListWidget*>(widget))
            m_lists[control.id] = std::make_unique<QtListView>(list);
    }
}

QWidget* QtDialog::MakeControl(const ControlTemplate& control, QWidget* window)
{
    const QString text = QString::fromStdString(control.text);
    const int id = control.id;
    auto clickable = [this, id](QAbstractButton* button) {
        QObject::connect(button, &QAbstractButton::clicked, button, [this, id] { Clicked(id); });
        return button;
    };
    switch (control.kind) {
    case ControlKind::Bitmap: {
        auto* label = new QLabel(window);
        label->setPixmap(QPixmap(text));
        label->setScaledContents(true);
        return label;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, window);
    case ControlKind::Static: {
        auto* label = new QtFittedLabel(window);
        // Texts show file names: a name that looks like markup is still shown as written.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Edit:
        return new QLineEdit(window);
    case ControlKind::PushButton:
        return clickable(new QPushButton(text, window));
    case ControlKind::MenuButton: {
        auto* button = new QPushButton(text, window);
        QObject::connect(button, &QAbstractButton::clicked, button, [this, id] { ShowButtonMenu(id); });
        return button;
    }
    case ControlKind::ImageButton:
    case ControlKind::IconButton: {
        auto* button = new QPushButton(window);
        button->setFlat(true);
        button->setProperty(control.kind == ControlKind::ImageButton ? "imageButton" : "iconButton", true);
        button->setIconSize(QSize(DialogUnitsToPixelsX(control.cx), DialogUnitsToPixelsY(control.cy)));
        return clickable(button);
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, window);
        radio->setAutoExclusive(false);
        return clickable(radio);
    }
    case ControlKind::CheckBox:
        return clickable(new QCheckBox(text, window));
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(window);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::ListView:
        return new QListWidget(window);
    case ControlKind::ReportView:
        return new QTableWidget(window);
    }
    return new QWidget(window);
}

void QtDialog::Clicked(int id)
{
    // An automatic radio button is checked by its click, even when it was checked already.
    if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id)))
        radio->setChecked(true);
    auto it = m_commands.find(id);
    if (it != m_commands.end())
        it->second();
}

void QtDialog::SystemClose()
{
    auto it = m_commands.find(kCancelCommand);
    if (it != m_commands.end())
        it->second();
    else
        EndDialog(kCancelCommand);
}

void QtDialog::ShowButtonMenu(int id)
{
    auto* button = qobject_cast<QPushButton*>(GetDlgItem(id));
    auto commands = m_menus.find(id);
    if (button == nullptr || commands == m_menus.end())
        return;
    auto* menu = new QMenu(button);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [command, text] : commands->second)
        menu->addAction(QString::fromStdString(text))->setData(command);
    // Dismissing the menu reports nothing; a chosen command is kept and reported as a click.
    QObject::connect(menu, &QMenu::triggered, button, [this, id](QAction* action) {
        m_menuCommands[id] = action->data().toInt();
        auto handler = m_commands.find(id);
        if (handler != m_commands.end())
            handler->second();
    });
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

int QtDialog::DoModal(Qt::WindowModality modality)
{
    if (!IsWindow() && !Create())
        return -1;
    m_window->setWindowModality(modality);
    ShowWindow(SW_SHOW);
    QEventLoop loop;
    m_modalLoop = &loop;
    m_modalResult = 0;
    g_modalLoops.push_back(&loop);
    const int result = loop.exec();
    g_modalLoops.erase(std::find(g_modalLoops.begin(), g_modalLoops.end(), &loop));
    m_modalLoop = nullptr;
    if (IsWindow())
        m_window->hide();
    return result;
}

void QtDialog::EndDialog(int result)
{
    m_modalResult = result;
    if (IsWindow())
        m_window->hide();
    if (m_modalLoop != nullptr)
        m_modalLoop->exit(result);
}

void QtDialog::PostQuitMessage(int exitCode)
{
    QMetaObject::invokeMethod(
        qApp,
        [exitCode] {
            for (QEventLoop* loop : g_modalLoops)
                loop->exit(exitCode);
        },
        Qt::QueuedConnection);
}

void QtDialog::ShowWindow(int command)
{
    if (!IsWindow())
        return;
    switch (command) {
    case SW_HIDE:
        m_window->hide();
        break;
    case SW_MINIMIZE:
        m_window->showMinimized();
        break;
    case SW_SHOWNORMAL:
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        break;
    default:
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        break;
    }
}

void QtDialog::DestroyWindow()
{
    if (!IsWindow())
        return;
    // The window may be the one whose button is being handled: hide it now, delete it once
    // control is back in the event loop.
    QWidget* window = m_window;
    m_window = nullptr;
    window->hide();
    window->deleteLater();
}

bool QtDialog::IsWindowVisible() const
{
    return IsWindow() && m_window->isVisible();
}

void QtDialog::SetWindowText(const std::string& text)
{
    if (IsWindow())
        m_window->setWindowTitle(QString::fromStdString(text));
}

void QtDialog::MoveToWindowOf(const QtDialog& other)
{
    if (IsWindow() && other.IsWindow())
        m_window->move(other.GetWindow()->pos());
}

HWND QtDialog::GetSafeHwnd() const
{
    return m_handle.get();
}

QtDialog* QtDialog::FromHandle(HWND handle)
{
    auto* pageHandle = dynamic_cast<Handle*>(handle);
    return pageHandle != nullptr ? pageHandle->Page() : nullptr;
}

QWidget* QtDialog::WindowFromHandle(HWND handle)
{
    QtDialog* page = FromHandle(handle);
    return page != nullptr ? page->GetWindow() : nullptr;
}

QWidget* QtDialog::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it != m_items.end() ? it->second.data() : nullptr;
}

Control* QtDialog::Item(int id) const
{
    auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second.get() : nullptr;
}

QtProgressBar* QtDialog::Progress(int id) const
{
    auto it = m_progress.find(id);
    return it != m_progress.end() ? it->second.get() : nullptr;
}

QtListView* QtDialog::List(int id) const
{
    auto it = m_lists.find(id);
    return it != m_lists.end() ? it->second.get() : nullptr;
}

void QtDialog::OnCommand(int id, std::function<void()> handler)
{
    m_commands[id] = std::move(handler);
}

void QtDialog::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    m_messages[message] = std::move(handler);
}

LRESULT QtDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    // As with a destroyed window, a message to a page without its window does nothing.
    auto it = m_messages.find(message);
    if (!IsWindow() || it == m_messages.end())
        return 0;
    return it->second(wParam, lParam);
}

void QtDialog::SetButtonImages(int id, const QString& normal, const QString& hot)
{
    auto* button = qobject_cast<QPushButton*>(GetDlgItem(id));
    if (button == nullptr)
        return;
    // A missing image gives a null icon, which draws nothing.
    new HotImage(button, QIcon(normal), QIcon(hot));
    const QPixmap pixmap(normal);
    if (!button->isFlat() && !pixmap.isNull())
        button->setIconSize(pixmap.size().boundedTo(button->size()));
}

void QtDialog::SetToolTip(int id, const std::string& text)
{
    if (QWidget* widget = GetDlgItem(id))
        widget->setToolTip(PlainToolTip(text));
}

void QtDialog::SetButtonMenu(int id, std::vector<std::pair<int, std::string>> commands)
{
    m_menus[id] = std::move(commands);
}

int QtDialog::GetMenuCommand(int id) const
{
    auto it = m_menuCommands.find(id);
    return it != m_menuCommands.end() ? it->second : 0;
}
