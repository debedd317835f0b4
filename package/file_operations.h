// Plain file operations of the package rebuilder: permanent deletion of a tree and a move
// that replaces what stands at the destination, retried while it fails.
#pragma once

#include <functional>
#include <string>

// Deletes a file, a symbolic link (never what it points to) or a whole folder tree,
// read-only files included. True when nothing is left at the path.
bool ShellDelete(std::string path);

// Moves a file or folder to the destination, deleting what stands there first (a folder is
// replaced whole, never merged). A failing move is tried again after a pause, 101 attempts in
// all; after that the source stays where it is, without a report.
void MoveReplace(std::string source, std::string destination);

// The pause between two attempts of MoveReplace (500 ms). Tests put a function of their own in
// its place; set it only while no move is running. Returns the function it replaces.
using MoveRetryWait = std::function<void(unsigned milliseconds)>;
MoveRetryWait SetMoveRetryWait(MoveRetryWait wait);
