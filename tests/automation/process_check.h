// Finding processes by their command line, to check that no soffice outlives a test.
#pragma once

#include <string>
#include <vector>

// Processes (other than this one) whose command line mentions text, as "pid: command line".
std::vector<std::string> ProcessesMentioning(const std::string& text);
// The same after giving killed processes up to a minute to leave the process table.
std::vector<std::string> SurvivorsMentioning(const std::string& text);
