// Starting a headless soffice that never outlives the program that started it, with its own
// temporary folder and a locale in which the paths handed to it arrive intact.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A file:// URL for a local path. Bytes past ASCII are taken as Latin-1 characters, which
// LibreOffice turns back into the same bytes in the C locale (see SofficeEnvironment).
std::string FileUrl(const std::string& path);

// The environment soffice runs with: this process's, with TMPDIR set to tmpDir (where
// LibreOffice leaves its "lu*.tmp" folders when it crashes) and, when any path handed to it
// holds a byte past ASCII, with LC_ALL=C: LibreOffice converts the paths and URLs it is given
// through the locale's character set, and in the C locale that maps every byte to itself.
std::vector<std::string> SofficeEnvironment(const std::string& tmpDir, bool pathsPastAscii);

// Starts argv[0] (an absolute path) with the environment, standard input and outputs on
// /dev/null, under a guardian process that leads a process group of its own: when the thread
// that called this ends, or its process (by any signal, SIGKILL included), the guardian kills
// the whole group, soffice and every process it started. The guardian exits with soffice's
// exit status. Returns the guardian's id (the group's id), or -1 when nothing could be started.
pid_t StartGuardedSoffice(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
