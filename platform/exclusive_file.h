// New files in folders that others may write to: created exclusively and never through a
// symbolic link, so that a name planted there in advance makes the creation fail.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// The call that gives an unnamed temporary file its first name (linkat of the descriptor);
// like SetRenameNoReplaceCall, for tests that refuse it. Null restores the system's. Returns
// the call it replaces.
using LinkUnnamedCall = int (*)(int fd, const char* destination);
LinkUnnamedCall SetLinkUnnamedCall(LinkUnnamedCall call);

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    // Closes the file and removes it, unless Finish or RenameTo succeeded.
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Creates a new file at the path for writing; fails when anything (a file, a link, even a
    // dangling one) stands there already. The mode goes through the process's umask.
    bool Create(const std::string& path, mode_t mode = 0666);
    // Creates a new file in target's folder that LinkTo puts in place. Where the file system
    // allows it the file has no name until then, so a program that is killed leaves nothing
    // behind; elsewhere it is named "." + target's name + "." and six random characters.
    // mode (through the umask) is given to it.
    bool CreateTemporaryBeside(const std::string& target, mode_t mode = 0666);

    // Writes every byte; false on a failed or short write (a full disk).
    bool Write(const void* data, std::size_t size);
    // Appends the whole content of the source file.
    bool CopyFrom(const std::string& source);
    // Writes the file out to the disk and closes it; it stays under its name.
    bool Finish();
    // Writes a temporary file out to the disk and puts it in place under target. Nothing that
    // stands at target is ever replaced or followed: the call then fails with EEXIST and the
    // file stays ready for another target.
    bool LinkTo(const std::string& target);

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // Empty for a temporary file without a name.
    const std::string& Path() const { return m_path; }
    // The errno of the last failure.
    int Error() const { return m_error; }

private:
    bool Fail();
    void Discard();

    int m_fd = -1;
    std::string m_path;
    bool m_temporary = false;
    bool m_synced = false;
    bool m_kept = false;
    int m_error = 0;
};
