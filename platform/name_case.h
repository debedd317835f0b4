// Letter case in the names of a package's parts: part names compare without regard to case,
// as the file systems that packages come from and go to compare them.
#pragma once

#include <string>
#include <string_view>

// The name with the letters A-Z and the Latin-1 capitals U+00C0 to U+00DE (U+00D7 aside),
// written in UTF-8, turned to lower case; every other byte stays.
std::string FoldCase(std::string_view name);

// The name of the entry of the folder that is `name` in any letter case: `name` itself when
// it stands there, else the first such entry in name order; empty when there is none.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);

// The path below `base` that `relative` ("/"-separated) names, each component spelt as the
// entry that stands there in any letter case, or as given where none does.
std::string ResolveCase(const std::string& base, std::string_view relative);
