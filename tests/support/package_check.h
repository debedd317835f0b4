// A strict reading of a written package, as a careful reader of Open Packaging makes it: every
// part has a content type, every internal relationship reaches a part, and the presentation's
// slide list names slide parts. A test helper: the program itself never reads its output back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace package_check {

enum class Kind {
    Archive,        // not a ZIP archive that can be read whole, or two parts of one name
    ContentTypes,   // "[Content_Types].xml" missing or unreadable, or a part it leaves without a type
    Relationships,  // a relationships part that cannot be read, or a target the package lacks
    SlideList,      // the presentation part, or a slide list entry that does not name a slide part
};

struct Problem {
    Kind kind;
    std::string part;        // the part where the problem is found ("" for the archive itself)
    std::string what;
    bool emptyPart = false;  // the part that could not be read holds no bytes at all
};

// What a strict reader refuses in the package; nothing when it accepts it.
std::vector<Problem> Check(const std::filesystem::path& package);

// True when there are problems and every one of them is an empty part that cannot be read.
bool OnlyEmptyParts(const std::vector<Problem>& problems);

// One line per problem, for a test's failure message.
std::string Describe(const std::vector<Problem>& problems);

}  // namespace package_check
