// Private folders in the user's temporary folder that belong to the process that made them: each
// is locked by its owner, so that folders left by a process that was killed can be removed.
#pragma once

#include <string>

// Makes a new private folder (mode 0700) named prefix + six random letters or digits under root
// (which ends in "/") and gives its path, without a trailing "/"; empty when none can be made.
// *lockFd receives the descriptor that holds the folder's lock: the folder counts as owned until
// it is closed (the system closes it when the process ends in any way).
std::string MakeOwnedFolder(const std::string& root, const std::string& prefix, int* lockFd);

// Removes every folder directly under root that is named prefix + six letters or digits, belongs
// to this user and has no owner left. Links are neither removed as such nor followed.
void RemoveAbandonedFolders(const std::string& root, const std::string& prefix);
