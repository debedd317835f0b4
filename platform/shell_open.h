// The shell's "open" of a local file: the user's default program for it shows it. As with the
// message box, who opens is set once: the wizard installs the desktop's opener, tests install a
// recorder, and without either nothing is opened.
#pragma once

#include <functional>
#include <string>

using ShellOpener = std::function<void(const std::string& path)>;

// Installs the opener and returns the one it replaces.
ShellOpener SetShellOpener(ShellOpener opener);

// Opens the file with its default program. Whether that worked is not reported: no caller
// looks at it.
void ShellOpenFile(const std::string& path);
