// Loaded into LibreOffice (LD_PRELOAD) by the tests that end it in the middle of a conversion:
// soffice.bin stops itself once it has made its "lu*.tmp" folder, long before it can finish.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>

namespace {

bool IsTemporaryFolder(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const std::size_t length = std::strlen(name);
    return std::strncmp(name, "lu", 2) == 0 && length > 6 && std::strcmp(name + length - 4, ".tmp") == 0;
}

}  // namespace

// Every other process LibreOffice starts (its scripts, oosplash) loads this too and is left alone.
extern "C" int mkdir(const char* path, mode_t mode)
{
    using Mkdir = int (*)(const char*, mode_t);
    static const Mkdir real = reinterpret_cast<Mkdir>(::dlsym(RTLD_NEXT, "mkdir"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = real(path, mode);
    if (result == 0 && std::strcmp(program_invocation_short_name, "soffice.bin") == 0 && IsTemporaryFolder(path))
        ::raise(SIGSTOP);  // the test kills it from here; nothing continues it
    return result;
}
