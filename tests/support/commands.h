// Running outside programs from tests: whether one is installed, and what a command prints.
#pragma once

#include <filesystem>
#include <string>

// True when the program can be found on PATH.
bool ProgramOnPath(const std::string& program);
// What the shell command writes to its standard output (empty when it cannot be run).
std::string CommandOutput(const std::string& command);
// The page count pdfinfo gives for a PDF, or -1 when it gives none.
int PdfPageCount(const std::filesystem::path& pdf);
