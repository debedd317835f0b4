// The file dialog and the folder browser on Qt's own (non-native) dialogs, so that they behave
// the same on every desktop, under Xvfb and in tests.
#pragma once

#include "platform/shell_dialogs.h"

#include <QString>

// Makes ShowOpenFileDialog and BrowseForFolder show Qt dialogs on the UI thread; a caller on
// another thread waits for the answer.
void InstallQtShellDialogPresenters();

// A filter of "description|patterns" pairs ("Text|*.a;*.b|Other|*.c||") as a Qt name-filter list.
QString QtNameFilters(const std::string& filter);
