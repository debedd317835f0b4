// Sub-commands of the headless recovery driver. Each command file registers itself.
#pragma once

#include <string>
#include <vector>

using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, CommandFn fn);
};
