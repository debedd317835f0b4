// The machine-wide name as an abstract Unix socket: shared by all users of the machine, never
// a file that a killed process could leave behind, and gone with the last descriptor.
#include "platform/single_instance.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

MachineWideName::~MachineWideName()
{
    Release();
}

bool MachineWideName::Take(const std::string& name)
{
    Release();
    m_alreadyHeld = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof(address.sun_path))
        return false;
    // A leading NUL puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    // Close-on-exec: a program we start (the browser, the help viewer) must not keep the name.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        m_alreadyHeld = errno == EADDRINUSE;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void MachineWideName::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
