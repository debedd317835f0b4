// Small file-system functions with the contracts of the Windows calls they stand in for
// (create folder, existence test, delete file, remove folder, move, find, temporary path).
// None of them follows a symbolic link at the path it changes.
#pragma once

#include <string>
#include <vector>

// Creates one folder (the parent must exist). False when it exists already or cannot be made.
bool CreateFolder(const std::string& path);
// True when anything (file, folder, symbolic link) stands at the path.
bool PathExists(const std::string& path);
// True for a real folder; a symbolic link to a folder is not one.
bool IsFolder(const std::string& path);
// Deletes a file or a symbolic link. Like a Windows read-only file, a file without its owner's
// write permission is not deleted.
bool DeleteFile(const std::string& path);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);
// Moves a file or folder; fails when the destination exists. Where the file system refuses
// an atomic no-replace move, a file moves by a hard link (which cannot replace either), and a
// folder, or a file where there are no hard links, by a rename after a check that the
// destination is absent.
bool MoveFile(const std::string& source, const std::string& destination);
// The no-replace move MoveFile makes first (renameat2 with RENAME_NOREPLACE). Tests put a
// call of their own in its place to refuse it as other file systems do; null restores the
// system's. Returns the call it replaces.
using RenameNoReplaceCall = int (*)(const char* source, const char* destination);
RenameNoReplaceCall SetRenameNoReplaceCall(RenameNoReplaceCall call);

struct FindEntry {
    std::string name;
    bool isFolder = false;   // a real folder, never a link
    bool isSymlink = false;
};
// The entries of a folder except "." and "..", in name order (bytes ascending).
// False when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FindEntry>& entries);

// Takes an exclusive lock (flock) on an open file or folder without waiting. False, with errno
// set (EWOULDBLOCK when another open description holds it), when it cannot be had.
bool TryLockExclusive(int fd);

// The user's own temporary folder, ending in "/": $TMPDIR when it is a folder the user owns,
// else a private folder (mode 0700, owned by the user, not a link) under /tmp.
// Empty when no such folder can be had.
std::string GetTempPath();

// Full path of the running executable.
std::string GetModuleFileName();
