// A dialog page on Qt: a frameless top-level window built from a template table, its controls
// reached by control id, its clicks and window messages bound to handlers of the page object.
#pragma once

#include "platform/qt_controls.h"
#include "platform/qt_dialog_template.h"
#include "platform/window.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QEventLoop;
class QWidget;
class QListWidget;
class QtListView;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;

// How a page is written on this base:
//
//   const DialogTemplate kTemplate{130, 500, 300, false, {
//       {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
//       {1018, ControlKind::PushButton, "Next", 380, 277, 55, 18}, ...}};
//
//   class CMyDlg : public QtDialog {          // wizard pages derive from CTarnWizardPage
//   public:
//       explicit CMyDlg(QtDialog* parent) : QtDialog(kTemplate, parent)
//       {
//           OnCommand(1018, &CMyDlg::OnNext);                  // the message map
//           OnMessage(WM_SCAN_SETPOS, [this](WPARAM w, LPARAM) { ...; return 1; });
//       }
//   protected:
//       bool OnInitDialog() override;          // runs once the window and its controls exist
//   };
//
// The creator makes the next page with `page->Create()` (window created hidden unless the
// template says visible, Qt parent = the creator's window) and then `page->ShowWindow(SW_SHOW)`.
// Controls: GetDlgItem(id) gives the widget (UI thread only); Item(id), Progress(id) and
// List(id) give stand-ins that any thread may call. GetSafeHwnd() is the page's window handle
// for SendMessage and for the owner of a message box; it lives as long as the page object.
class QtDialog {
public:
    QtDialog(const DialogTemplate& dialogTemplate, QtDialog* parent);
    virtual ~QtDialog();
    QtDialog(const QtDialog&) = delete;
    QtDialog& operator=(const QtDialog&) = delete;

    // Creates the window from the template and runs OnInitDialog. False when it exists already.
    bool Create();
    // Creates and shows the window and runs a local event loop until EndDialog or a quit.
    int DoModal(Qt::WindowModality modality = Qt::NonModal);
    // Hides the window and, for a modal run, ends it with the result.
    void EndDialog(int result);
    void ShowWindow(int command);
    // The window goes (with the windows of the pages created from it); the object stays.
    void DestroyWindow();
    bool IsWindow() const { return !m_window.isNull(); }
    bool IsWindowVisible() const;
    void SetWindowText(const std::string& text);
    // Places this page's window where another page's window stands.
    void MoveToWindowOf(const QtDialog& other);

    QtDialog* GetParent() const { return m_parent; }
    QWidget* GetWindow() const { return m_window; }
    HWND GetSafeHwnd() const;
    int TemplateId() const { return m_template.id; }

    QWidget* GetDlgItem(int id) const;
    Control* Item(int id) const;
    QtProgressBar* Progress(int id) const;
    QtListView* List(int id) const;

    // The page whose window handle this is, or none.
    static QtDialog* FromHandle(HWND handle);
    // That page's window, the owner of a box or dialog shown for it, or none.
    static QWidget* WindowFromHandle(HWND handle);
    // Ends every running modal loop once control returns to the event loop, as a posted
    // WM_QUIT ends a modal run from whichever page posts it.
    static void PostQuitMessage(int exitCode);

protected:
    virtual bool OnInitDialog() { return true; }
    // The window's object name, the style sheet's hook for the kind of window.
    virtual QString WindowObjectName() const { return QStringLiteral("WizardPage"); }
    // A wizard page is a window of its own with its own task-bar entry; a box that only sits
    // over the pages (About) is a dialog, which the task bar leaves out.
    virtual Qt::WindowType WindowType() const { return Qt::Window; }

    void OnCommand(int id, std::function<void()> handler);
    template <class Page>
    void OnCommand(int id, void (Page::*handler)())
    {
        Page* page = static_cast<Page*>(this);
        OnCommand(id, [page, handler] { (page->*handler)(); });
    }
    void OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);

    // Push-button images: the normal one, and the hot one while the pointer is over it.
    void SetButtonImages(int id, const QString& normal, const QString& hot);
    void SetToolTip(int id, const std::string& text);
    // The menu that a MenuButton drops down: a chosen command is kept and reported as a click.
    void SetButtonMenu(int id, std::vector<std::pair<int, std::string>> commands);
    int GetMenuCommand(int id) const;

private:
    class Handle;
    class PageWindow;

    void BuildControls();
    QWidget* MakeControl(const ControlTemplate& control, QWidget* window);
    void Clicked(int id);
    void SystemClose();
    void ShowButtonMenu(int id);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    const DialogTemplate& m_template;
    QtDialog* m_parent;
    QPointer<QWidget> m_window;
    std::unique_ptr<Handle> m_handle;
    std::map<int, std::function<void()>> m_commands;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messages;
    std::map<int, std::vector<std::pair<int, std::string>>> m_menus;
    std::map<int, int> m_menuCommands;
    std::map<int, QPointer<QWidget>> m_items;
    std::map<int, std::unique_ptr<QtControl>> m_controls;
    std::map<int, std::unique_ptr<QtProgressBar>> m_progress;
    std::map<int, std::unique_ptr<QtListView>> m_lists;
    QEventLoop* m_modalLoop = nullptr;
    int m_modalResult = 0;
};
