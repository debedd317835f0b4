// Case-blind lookups of the names of a package's parts in folders on disk.
#include "platform/name_case.h"

#include "platform/file_system.h"

#include <vector>

std::string FoldCase(std::string_view name)
{
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            // Adding 32 moves 'A' (0x41) to 'a' (0x61).
            folded[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                folded[i + 1] = static_cast<char>(next + 0x20);
            // Skips the second byte so it is never taken as a lead byte or an ASCII letter.
            ++i;
        }
    }
    return folded;
}

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name)
{
    std::vector<FindEntry> entries;
    if (!ListFolder(folder, entries))
        return {};
    const std::string folded = FoldCase(name);
    std::string match;
    for (const FindEntry& e : entries) {
        // An exact match wins even after a case-only match earlier in name order.
        if (e.name == name)
            return name;
        // Only the first fold match is kept, and ListFolder sorts, so that is the lowest in byte
        // order.
        if (match.empty() && FoldCase(e.name) == folded)
            match = e.name;
    }
    return match;
}

std::string ResolveCase(const std::string& base, std::string_view relative)
{
    std::string path = base;
    std::size_t start = 0;
    // The `<=` lets the component after the last "/" be handled. Empty components from "//" or a
    // trailing "/" are skipped. Components under a folder that is not found keep their given
    // spelling, because ListFolder fails there.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string part(relative.substr(start, end - start));
        if (!part.empty()) {
            const std::string found = FindNameIgnoringCase(path, part);
            path += "/" + (found.empty() ? part : found);
        }
        start = end + 1;
    }
    return path;
}
