// Text helpers for "/"-separated paths and for names and folders as the user types them: one
// definition each, so that every caller agrees on the empty path, the root and a bare name.
#pragma once

#include <string>
#include <string_view>

// The path with one "/" at its end. The empty path stays empty, so that it never turns into
// the root folder.
std::string WithTrailingSlash(std::string path);

// The path without any "/" at its end. The root folder ("/", "//") becomes the empty path,
// which every caller takes as no folder at all: nothing is ever listed, deleted or moved at
// the root through it.
std::string WithoutTrailingSlashes(std::string path);

// name inside folder, with exactly the one "/" the folder does not end in already. An empty
// folder gives the name alone, as std::filesystem joins it.
std::string Joined(const std::string& folder, const std::string& name);

// The last component of the path: the text after its last "/" (empty when the path ends in
// one), or the whole text when it holds no "/".
std::string FileName(const std::string& path);

// The text without the blanks (space, tab, line ends, vertical tab, form feed) at its ends.
std::string Trimmed(std::string_view text);

// The text with A-Z turned to a-z and every other byte as it is, whatever the locale.
std::string AsciiLower(std::string text);
