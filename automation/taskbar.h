// Keeping the automation server's window off the task bar.
#pragma once

#include <string>

// Removes the task-bar button of the top-level window titled caption. Our renderer is headless
// and shows no window, so there is none to find and nothing is done.
void HideFromTaskbar(std::string caption);
