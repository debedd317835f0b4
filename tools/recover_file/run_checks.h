// Checks the headless driver makes before a command touches the work folder: the run's hold
// on the work folder, and paths that must not lie inside it.
#pragma once

#include "package/work_dir_lock.h"

#include <string>

// The exit code of a command refused because another recovery holds the work folder.
inline constexpr int kExitAnotherRecovery = 4;

// Takes the work folder for this run. On failure says why on the error output and gives the
// exit code (kExitAnotherRecovery when another run holds it, 1 otherwise); 0 on success.
int HoldWorkFolder(WorkDirLock& lock, const char* command);

// True when the path, once its links are resolved, lies inside the folder. The work folder is
// emptied at the start and at the end of a run, so no file the user gives may lie in it.
bool LiesInside(const std::string& path, const std::string& folder);
