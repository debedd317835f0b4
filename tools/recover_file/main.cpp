// recover_file: runs the recovery steps without the wizard, for tests and benchmarks.
#include "tools/recover_file/commands.h"

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* usage;
    CommandFn fn;
};

std::map<std::string, Command>& Commands()
{
    static std::map<std::string, Command> commands;
    return commands;
}

int Usage()
{
    std::fputs("usage:\n", stderr);
    for (const auto& [name, command] : Commands())
        std::fprintf(stderr, "  recover_file %s %s\n", name.c_str(), command.usage);
    return 2;
}

}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, CommandFn fn)
{
    Commands()[name] = Command{usage, fn};
}

int main(int argc, char* argv[])
{
    if (argc < 2)
        return Usage();
    auto it = Commands().find(argv[1]);
    if (it == Commands().end())
        return Usage();
    // No command takes an empty path or word.
    for (int i = 2; i < argc; ++i)
        if (argv[i][0] == '\0')
            return Usage();
    std::vector<std::string> arguments(argv + 2, argv + argc);
    // Qt's image plugins belong to the thread that makes its first object: the main thread.
    QCoreApplication qt(argc, argv);
    return it->second.fn(arguments);
}
