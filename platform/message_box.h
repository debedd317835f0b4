// The message box of the program: every message the user sees goes through MessageBox, with
// the program's caption, an owner page and a style; it returns the identifier of the button
// pressed. Who presents the box is set once: the wizard installs its dialog, tests install an
// answerer that records each box, and without either a box is printed and answered at once.
// Callable from any thread: the presenter decides where the box runs; the caller waits.
#pragma once

#include "platform/win_types.h"
#include "platform/window.h"

#include <functional>
#include <string>

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr char kMessageBoxCaption[] = "Tarnwick Deckmender(Demo) v2.0";
inline constexpr char kDoNotShowAgainText[] = "Do not show again";

struct MessageBoxRequest {
    HWND owner = nullptr;        // the page that shows the message, or none
    std::string text;
    std::string caption;         // always kMessageBoxCaption
    UINT style = MB_OK;
    bool doNotShowAgain = false; // the variant with the "Do not show again" check box
};

struct MessageBoxReply {
    int button = IDOK;           // IDOK, IDYES or IDNO
    bool checked = false;        // the "Do not show again" box was ticked
};

using MessageBoxPresenter = std::function<MessageBoxReply(const MessageBoxRequest&)>;

// Installs the presenter and returns the one it replaces (an empty function restores the
// default, which prints the text on stdout and answers IDOK, or IDNO to a question).
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The plain form: the owner, the text and the style; the caption is the program's.
int MessageBox(HWND owner, const std::string& text, UINT style);

// The "Do not show again" variant: no owner, MB_ICONINFORMATION. *checkedButton is left as
// the identifier of the closing button when the check box was ticked, 0 otherwise.
int MessageBoxDoNotShowAgain(const std::string& text, int* checkedButton);
