// Checks the headless driver makes before a command touches the work folder.
#include "tools/recover_file/run_checks.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

int HoldWorkFolder(WorkDirLock& lock, const char* command)
{
    if (lock.TryAcquire())
        return 0;
    if (lock.Busy()) {
        std::fprintf(stderr, "%s\n", kAnotherRecoveryRunningMessage);
        return kExitAnotherRecovery;
    }
    std::fprintf(stderr, "recover_file %s: cannot lock the work folder (%s): %s\n", command,
                 WorkDirLock::LockFilePath().c_str(), std::strerror(lock.Error()));
    return 1;
}

bool LiesInside(const std::string& path, const std::string& folder)
{
    std::error_code ec;
    // Links in the existing part of the path are resolved, so a not-yet-made output still compares
    // through its parent; any error counts as outside.
    const fs::path inner = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    const fs::path outer = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    // Inner must start with every component of outer; the empty last element that a trailing "/"
    // yields ends the match, so /w/run/a lies inside /w/run/, as does /w/run itself.
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end() && !o->empty(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}
