// Taking the program's machine-wide name at construction, releasing it at destruction.
#include "app/wizard/single_instance.h"

CSingleInstance::CSingleInstance()
{
    if (!m_hMutex.Take(kSingleInstanceName) && m_hMutex.AlreadyHeld())
        m_dwCreateError = ERROR_ALREADY_EXISTS;
}

CSingleInstance::~CSingleInstance()
{
    m_hMutex.Release();
}
