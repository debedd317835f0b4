// The frame every wizard page shares: the frame controls' look, the Help menu, minimise,
// Close, Home, the running-flag guard, and how a page opens the next one and goes back.
#pragma once

#include "platform/message_box.h"
#include "platform/qt_dialog.h"

#include <memory>
#include <string>

inline constexpr int IDC_HELP_BUTTON = 1004;
inline constexpr int IDC_MINIMIZE_BUTTON = 1005;
inline constexpr int IDC_CLOSE_IMAGE_BUTTON = 1007;
inline constexpr int IDC_BACK_BUTTON = 1010;
inline constexpr int ID_HELP_COMMAND = 32771;
inline constexpr int ID_ABOUT_COMMAND = 32773;

inline constexpr char kPleaseWaitText[] = "Please wait while process is running.";
inline constexpr char kCloseQuestionText[] = "Do you want to close the application?";
inline constexpr char kProductPageName[] = "Tarnwick Deckmender.html";

// Resource paths of the program's art by number.
QString PngImage(int number);
QString IconImage(int number);
QString BitmapImage(int number);

// A page in the wizard frame. How a page is written on it (the template table and the control
// access are QtDialog's, platform/qt_dialog.h):
//
//   const DialogTemplate kPreviewTemplate{130, 500, 300, false, {
//       {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
//       {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 5, 277, 55, 18},
//       {1016, ControlKind::PushButton, "Home", 65, 277, 55, 18}, ...}};
//
//   CTarnFilePreviewDlg::CTarnFilePreviewDlg(QtDialog* parent)
//       : CTarnWizardPage(kPreviewTemplate, parent)
//   {
//       AfxGetApp()->m_bRunning.store(0);
//       OnFrameCommands(true);                                          // frame handlers
//       OnCommand(1016, &CTarnFilePreviewDlg::OnHome);
//       OnCommand(1018, &CTarnFilePreviewDlg::OnNext);                  // the page's own
//       ShowScanProgressOn(1020);                                       // the scanner's bar
//   }
//   bool CTarnFilePreviewDlg::OnInitDialog()
//   {
//       SetUpFrame(1018, 1016);     // Next and Home ids; 0 for a page without one
//       SetButtonLook(1033, 157, 158, "...");   // the page's own images and tooltips
//       ...
//   }
//   void CTarnFilePreviewDlg::OnNext()
//   {
//       if (CTarnSaveFilesDlg* save = CreateNextPage(m_pSaveDlg))   // std::unique_ptr member
//           save->SetSaveProvider(this);
//   }
//
// Controls: Item(id) (show, enable, text, check), Progress(id), List(id) from any thread;
// GetDlgItem(id) for the widget itself on the UI thread; GetSafeHwnd() as the owner of message
// boxes and the window that receives the scanner's messages.
class CTarnWizardPage : public QtDialog {
public:
    CTarnWizardPage(const DialogTemplate& dialogTemplate, QtDialog* parent);

protected:
    // The frame set-up: Help menu, the frame controls' images and tooltips that the page's
    // template has (Help, Close, Next under nextId, Back, Home under homeId, minimise and close
    // image buttons) and the window title.
    void SetUpFrame(int nextId, int homeId);
    void SetButtonLook(int id, int png, int hotPng, const std::string& toolTip);
    void SetImageButtonLook(int id, int icon, int hotIcon, const std::string& toolTip);

    // The frame's commands: the Help menu, minimise, and Close with the close image button,
    // guarded by the running flag on a page whose worker may be running.
    void OnFrameCommands(bool guardedClose);
    // The scanner's range and position messages to this page drive its progress bar progressId.
    void ShowScanProgressOn(int progressId);

    // The running-flag guard: true, after the notice, when a worker's job is running.
    bool GuardRunning();

    void OnHelpMenu();
    void OnMinimize();
    void OnCloseApp();
    void OnCloseAppGuarded();
    void OnHome();
    // Back with the running-flag guard (save and multiple-files pages).
    void OnBackGuarded();

    // Next's common part: the old page object of that kind goes (with its window and the
    // windows of the pages it created), a new one is made with this page as parent, shown, and
    // this page hidden. Any exception ends it silently; the result is then null.
    template <class Page>
    Page* CreateNextPage(std::unique_ptr<Page>& slot)
    {
        try {
            slot.reset();
            slot = std::make_unique<Page>(this);
            slot->Create();
            slot->MoveToWindowOf(*this);
            slot->ShowWindow(SW_SHOW);
            ShowWindow(SW_HIDE);
            return slot.get();
        } catch (...) {
            return nullptr;
        }
    }

    // Back's common part: the creator is shown and this page's window destroyed.
    void BackToParent();
    // Shows the page the given number of creators up, where this page stands.
    void ShowAncestor(int levels);
};
