// Plain file operations of the package rebuilder: permanent deletion of a tree and a move
// that replaces what stands at the destination, retried while it fails.
#pragma once

#include <string>

bool ShellDelete(std::string path);
void MoveReplace(std::string source, std::string destination);
