// Turns the 8-bit name of a ZIP entry into the folders to create and the file to write below
// the output folder, refusing names that would lead outside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct EntryPath {
    enum class Kind {
        File,     // write `file` after creating `folders`
        NoFile,   // create `folders`, write nothing (empty name, name ending in a separator)
        Hostile,  // a ".." component would lead outside the output folder: nothing at all
    };
    Kind kind = Kind::NoFile;
    std::vector<std::string> folders;  // UTF-8, in creation order, each below the previous
    std::string file;                  // UTF-8 path below the last folder, "/" between parts
};

// Each byte of value v becomes the character U+00v, written in UTF-8.
std::string WidenLatin1(std::string_view bytes);

// The name is taken up to its first zero byte. Both "/" and "\" separate components.
EntryPath MapEntryName(std::string_view nameBytes);
