// The shell's "open" on the desktop: QDesktopServices (xdg-open on Linux desktops).
#pragma once

// Makes ShellOpenFile open files with the desktop's default program.
void InstallQtShellOpener();
