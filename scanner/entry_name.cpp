// Entry names to output paths: the name's folders are made one by one, the text after its last
// "/" names the file, and nothing may climb out of the output folder.
#include "scanner/entry_name.h"

#include <algorithm>

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Splits at both separators; empty parts are kept so callers decide what they mean.
std::vector<std::string_view> SplitAll(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

std::string WidenLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

EntryPath MapEntryName(std::string_view nameBytes)
{
    EntryPath result;
    std::string_view name = nameBytes.substr(0, std::min(nameBytes.find('\0'), nameBytes.size()));
    if (name.empty())
        return result;

    const auto all = SplitAll(name);
    if (std::any_of(all.begin(), all.end(), [](std::string_view p) { return p == ".."; })) {
        result.kind = EntryPath::Kind::Hostile;
        return result;
    }

    // A leading separator names the same place below the output folder as the name without
    // it, as the output folder's path and the name joined on Windows do.
    // Folders come only from a name with a "/" past its first character. On Windows a "\" is a
    // separator as well, so the parts between either kind of separator are folders, except the
    // last part; the file is still everything after the last "/".
    const std::size_t k = name.rfind('/');
    std::string_view fileName = name;
    if (k != std::string_view::npos && k > 0) {
        std::vector<std::string_view> parts;
        for (auto p : all)
            if (!p.empty())
                parts.push_back(p);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            if (parts[i] != ".")
                result.folders.push_back(WidenLatin1(parts[i]));
        fileName = name.substr(k + 1);
    }

    // A "\" inside the file name still separates: a path below a folder that may not exist.
    if (fileName.empty() || fileName.back() == '\\')
        return result;
    for (auto p : SplitAll(fileName)) {
        if (p.empty() || p == ".")
            continue;
        if (!result.file.empty())
            result.file += '/';
        result.file += WidenLatin1(p);
    }
    if (!result.file.empty())
        result.kind = EntryPath::Kind::File;
    return result;
}
