// A name held by one process of the machine at a time, for every user: the stand-in for a
// named mutex in the global namespace. The name goes when its holder ends, however it ends.
#pragma once

#include <string>

class MachineWideName {
public:
    MachineWideName() = default;
    ~MachineWideName();
    MachineWideName(const MachineWideName&) = delete;
    MachineWideName& operator=(const MachineWideName&) = delete;

    // Takes the name. False when it is held already (AlreadyHeld() then says so) or when it
    // cannot be taken at all.
    bool Take(const std::string& name);
    bool AlreadyHeld() const { return m_alreadyHeld; }
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
    bool m_alreadyHeld = false;
};
