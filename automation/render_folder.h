// The renderer's private folders in the user's temporary folder: each is locked by the process
// that owns it, so that folders left by a process that was killed can be told apart and removed.
#pragma once

#include <string>

// Makes a new private folder (mode 0700) "deckmender-render-" + six random characters under
// workRoot (which ends in "/") and gives it with its trailing "/"; empty when none can be made.
// *lockFd receives the descriptor that holds the folder's lock: the folder counts as owned
// until it is closed (the system closes it when the process ends in any way).
std::string MakeRenderFolder(const std::string& workRoot, int* lockFd);

// Removes every render folder of this user under workRoot whose owner has ended.
void RemoveAbandonedRenderFolders(const std::string& workRoot);
