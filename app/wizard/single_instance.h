// The single-instance object: takes the program's machine-wide name when it is constructed and
// keeps the outcome for the start-up test.
#pragma once

#include "platform/single_instance.h"

inline constexpr char kSingleInstanceName[] = "Global\\{TARNWICK_DECKMENDER_V2.0}";
inline constexpr unsigned ERROR_ALREADY_EXISTS = 183;

class CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    MachineWideName m_hMutex;      // held until the process ends
    unsigned m_dwCreateError = 0;  // ERROR_ALREADY_EXISTS when another instance holds the name
};
