// Running outside programs from tests.
#include "tests/support/commands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

bool ProgramOnPath(const std::string& program)
{
    // The shell's command -v exits 0 when it finds the name; its output is discarded so only the
    // exit status counts.
    return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        output += buffer;
    return output;
}

int PdfPageCount(const std::filesystem::path& pdf)
{
    const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    // Each pass starts at the beginning of a line; at the last line find gives npos, and the check
    // below ends the loop there instead of letting npos + 1 wrap line back to 0.
    for (std::size_t line = 0; line < info.size(); line = info.find('\n', line) + 1) {
        int pages = 0;
        if (std::sscanf(info.c_str() + line, "Pages: %d", &pages) == 1)
            return pages;
        if (info.find('\n', line) == std::string::npos)
            break;
    }
    return -1;
}
