// The opener switch of the shell's "open".
#include "platform/shell_open.h"

#include <mutex>

namespace {

std::mutex g_mutex;
ShellOpener g_opener;

}  // namespace

ShellOpener SetShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(g_opener, opener);
    return opener;
}

void ShellOpenFile(const std::string& path)
{
    ShellOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied under the lock and called outside it, so an opener that waits, or that installs
        // another opener, never blocks on g_mutex.
        opener = g_opener;
    }
    if (opener)
        opener(path);
}
