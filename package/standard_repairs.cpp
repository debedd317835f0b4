// Standard-mode repairs: fit the template's "presentation.xml", its relationships, the
// content types and the notes slides to the slides found in the damaged package.
#include "package/standard_repairs.h"

#include "package/content_types.h"

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/name_case.h"

#include <atomic>
#include <chrono>
#include <map>
#include <algorithm>
#include <cctype>
#include <optional>
#include <new>
#include <thread>
#include <vector>

namespace {

void RealSleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::atomic<PackagePauseFn> g_pause{&RealSleep};

// The text of a part as the rebuild reads it: its bytes up to the first NUL. Every byte stands
// for one character (Latin-1), so whatever is not edited is written back unchanged.
std::string UpToNul(std::string bytes)
{
    std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return bytes;
}

// Reads the whole open file from its start.
std::string ReadAll(File& file)
{
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    file.Seek(0, File::begin);
    std::size_t got = file.Read(bytes.data(), bytes.size());
    bytes.resize(got);
    return bytes;
}

// Replaces every occurrence of `from`, left to right, without looking at replaced text again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

// The framework's Mid: a negative count gives an empty text, a long one stops at the end.
std::string Mid(const std::string& text, std::size_t first, long long count)
{
    if (count <= 0 || first >= text.size())
        return {};
    return text.substr(first, static_cast<std::size_t>(count));
}

// False when the file cannot be opened; a failed write throws, since it leaves the part
// truncated.
bool WriteNewFile(const std::string& path, const std::string& bytes)
{
    File out;
    if (!out.Open(path, File::modeCreate | File::modeWrite))
        return false;
    out.Write(bytes.data(), bytes.size());
    return true;
}

// "slide*.xml", compared without regard to case as the system's file search does.
bool MatchesSlidePattern(const std::string& name)
{
    const std::string n = FoldCase(name);
    return n.size() >= 9 && n.compare(0, 5, "slide") == 0 && n.compare(n.size() - 4, 4, ".xml") == 0;
}

}  // namespace

PackagePauseFn SetPackagePause(PackagePauseFn pause)
{
    return g_pause.exchange(pause != nullptr ? pause : &RealSleep);
}

void PackagePause(unsigned milliseconds)
{
    g_pause.load()(milliseconds);
}

int CountSlideFiles(std::string damagedPpt)
{
    std::vector<FindEntry> entries;
    if (!ListFolder(ResolveCase(damagedPpt, "slides"), entries))
        return 0;
    int count = 0;
    for (const FindEntry& e : entries)
        if (MatchesSlidePattern(e.name))
            ++count;
    return count;
}

void RewriteSlideList(std::string templatePpt, int count)
{
    std::string text;
    const std::string path = templatePpt + "/presentation.xml";
    try {
        std::string list;
        for (int k = 1; k <= count; ++k)
            list += "<p:sldId id= \" " + std::to_string(k + 255) + "\" r:id=\"rId" +
                    std::to_string(k + 1) + "\" />";

        {
            File file;
            if (!file.Open(path, File::modeReadWrite))
                return;
            text = UpToNul(ReadAll(file));
        }

        static const std::string notesStart = "<p:notesMasterIdLst>";
        static const std::string notesEnd = "</p:notesMasterIdLst>";
        std::size_t s = text.find(notesStart);
        std::size_t e = text.find(notesEnd);
        if (s != std::string::npos && e != std::string::npos && s != 0 && e != 0) {
            long long length = static_cast<long long>(e) - static_cast<long long>(s) +
                               static_cast<long long>(notesEnd.size());
            ReplaceAll(text, Mid(text, s, length), std::string());
        }

        static const std::string listStart = "<p:sldIdLst>";
        static const std::string listEnd = "</p:sldIdLst>";
        std::size_t a = text.find(listStart);
        std::size_t b = text.find(listEnd);
        if (a != std::string::npos && b != std::string::npos) {
            long long length = static_cast<long long>(b) - static_cast<long long>(a) -
                               static_cast<long long>(listStart.size());
            std::string old = Mid(text, a + listStart.size(), length);
            if (!old.empty())
                ReplaceAll(text, old, list);
        }
    } catch (const FileException&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    WriteNewFile(path, text);
}

std::vector<int> SlideFileNumbers(const std::string& damagedPpt, int count)
{
    std::vector<int> numbers;
    std::vector<FindEntry> entries;
    if (ListFolder(ResolveCase(damagedPpt, "slides"), entries)) {
        for (const FindEntry& e : entries) {
            const std::string n = FoldCase(e.name);
            if (e.isFolder || n.size() < 10 || n.size() > 18 || n.compare(0, 5, "slide") != 0 ||
                n.compare(n.size() - 4, 4, ".xml") != 0)
                continue;
            const std::string digits = n.substr(5, n.size() - 9);
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
                continue;
            numbers.push_back(std::stoi(digits));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // Entries beyond the numbered files (names the wildcard matched without a number) go on
    // after the highest number, so that no two entries name the same file.
    numbers.resize(std::min(numbers.size(), static_cast<std::size_t>(std::max(count, 0))));
    while (static_cast<int>(numbers.size()) < count)
        numbers.push_back(numbers.empty() ? 1 : numbers.back() + 1);
    return numbers;
}

namespace {

std::vector<int> OneTo(int count)
{
    std::vector<int> numbers;
    for (int k = 1; k <= count; ++k)
        numbers.push_back(k);
    return numbers;
}

}  // namespace

void WritePresentationRels(std::string damagedPpt, int count)
{
    WritePresentationRels(std::move(damagedPpt), OneTo(count));
}

int AppendContentTypeOverrides(int count, std::string contentTypesPath)
{
    return AppendContentTypeOverrides(OneTo(count), std::move(contentTypesPath));
}

void WritePresentationRels(std::string damagedPpt, const std::vector<int>& slideNumbers)
{
    const int count = static_cast<int>(slideNumbers.size());
    // Without a folder of its own the template's relationships part would stay, and the new
    // slide list would name its other relationships (notes master, properties) as slides.
    const std::string folder = ResolveCase(damagedPpt, "_rels");
    if (!PathExists(folder))
        CreateFolder(folder);
    File out;
    if (!out.Open(ResolveCase(damagedPpt, "_rels/presentation.xml.rels"), File::modeCreate | File::modeWrite))
        return;
    std::string text;
    try {
        text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>";
        for (int k = 1; k <= count; ++k)
            text += "<Relationship Id=\"rId" + std::to_string(k + 1) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "slide\" Target=\"slides/slide" + std::to_string(slideNumbers[static_cast<std::size_t>(k - 1)]) +
                    ".xml\"/>";
        text += "</Relationships>";
    } catch (const std::bad_alloc&) {
        return;
    }
    out.Write(text.data(), text.size());
}

int AppendContentTypeOverrides(const std::vector<int>& slideNumbers, std::string contentTypesPath)
{
    const int count = static_cast<int>(slideNumbers.size());
    std::string text;
    try {
        {
            File in;
            if (!in.Open(contentTypesPath, File::modeRead))
                return 1;
            if (in.GetLength() <= 2048)
                return 1;
            text = ReadAll(in);
        }
        PackagePause(1000);

        text = UpToNul(std::move(text));
        std::size_t end = text.find("</Types>");
        // A file without its end tag is not a content-types part we can extend: cutting it at
        // a missing tag would leave nothing but the new lines, without the root element.
        if (end == std::string::npos)
            return 1;
        text.resize(end);

        // A part has one Override at most: the template's file declares slide 1, the layouts
        // 1 to 11 and notes slide 1 already, and their lines are left out.
        ContentTypeDeclarations declared(text);
        auto line = [&](const std::string& indent, const std::string& name, const char* type,
                        const std::string& after) {
            const std::string contentType = std::string("application/vnd.openxmlformats-officedocument."
                                                        "presentationml.") + type;
            if (declared.HasOverride(name))
                return;
            declared.AddOverride(name, contentType);
            text += indent + "<Override PartName=\"" + name + "\" ContentType=\"" + contentType + "\" />" + after;
        };
        for (int n = 1; n <= count; ++n) {
            const std::string num = std::to_string(n);
            line("", "/ppt/slides/slide" + std::to_string(slideNumbers[static_cast<std::size_t>(n - 1)]) + ".xml",
                 "slide+xml", " \n");
            line(" ", "/ppt/slideLayouts/slideLayout" + num + ".xml", "slideLayout+xml", "\n");
            line("  ", "/ppt/notesSlides/notesSlide" + num + ".xml", "notesSlide+xml", "\n");
        }
        text += "\n</Types>";
    } catch (const FileException&) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (!WriteNewFile(contentTypesPath, text))
        return 0;
    PackagePause(1000);
    return 1;
}

namespace {

// The value of the attribute in the element's text, between either kind of quotes.
std::optional<std::string> Attribute(const std::string& element, const std::string& name)
{
    for (std::size_t at = element.find(name + "="); at != std::string::npos; at = element.find(name + "=", at + 1)) {
        const std::size_t quote = at + name.size() + 1;
        if (at == 0 || std::string(" \t\r\n").find(element[at - 1]) == std::string::npos || quote >= element.size() ||
            (element[quote] != '"' && element[quote] != '\''))
            continue;
        const std::size_t end = element.find(element[quote], quote + 1);
        if (end == std::string::npos)
            return std::nullopt;
        return element.substr(quote + 1, end - quote - 1);
    }
    return std::nullopt;
}

bool IsNumberInRange(const std::string& text, long long low, long long high)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long value = std::stoll(text);
    return value >= low && value <= high;
}

// The element rebuilt from its own values when they can be read: cx and cy in range, and for
// the slide size an optional type that is a plain name. Only values checked here reach the
// rewritten part.
std::optional<std::string> SizeElement(const std::string& element, const std::string& tag, long long low,
                                       long long high, bool withType)
{
    const auto cx = Attribute(element, "cx");
    const auto cy = Attribute(element, "cy");
    if (!cx || !cy || !IsNumberInRange(*cx, low, high) || !IsNumberInRange(*cy, low, high))
        return std::nullopt;
    std::string result = tag + " cx=\"" + *cx + "\" cy=\"" + *cy + "\"";
    if (const auto type = Attribute(element, "type"); withType && type) {
        if (type->empty() || type->size() > 32 ||
            !std::all_of(type->begin(), type->end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        result += " type=\"" + *type + "\"";
    }
    return result + "/>";
}

// The text of the first element that opens with `tag`, up to its ">", found in the part's text
// up to its first NUL. The part comes from the damaged package and may be of any size, so it
// is read in blocks.
struct SizeElements {
    std::string slide;
    std::string notes;
};
SizeElements FindSizeElements(File& in)
{
    static const std::string kSlide = "<p:sldSz";
    static const std::string kNotes = "<p:notesSz";
    constexpr std::size_t kLongest = 1024;  // an element longer than this is not one we write
    SizeElements found;
    std::vector<char> block(1 << 16);
    std::string window;
    bool end = false;
    while (!end && (found.slide.empty() || found.notes.empty())) {
        const std::size_t got = in.Read(block.data(), block.size());
        end = got == 0;
        window.append(block.data(), got);
        if (const std::size_t nul = window.find('\0'); nul != std::string::npos) {
            window.resize(nul);
            end = true;
        }
        for (auto [tag, out] : {std::pair{&kSlide, &found.slide}, std::pair{&kNotes, &found.notes}}) {
            const std::size_t at = window.find(*tag);
            if (!out->empty() || at == std::string::npos)
                continue;
            const std::size_t close = window.find('>', at);
            if (close != std::string::npos && close - at < kLongest)
                *out = window.substr(at, close - at + 1);
            else if (close != std::string::npos || window.size() - at >= kLongest)
                *out = "-";  // not an element we can read: the template's stands
        }
        // Keep enough of the tail for an element that begins in it.
        if (window.size() > kLongest + kNotes.size())
            window.erase(0, window.size() - kLongest - kNotes.size());
    }
    return found;
}

// Replaces the first element opening with `tag` (up to its ">").
void ReplaceElement(std::string& text, const std::string& tag, const std::string& element)
{
    const std::size_t at = text.find(tag);
    const std::size_t close = at == std::string::npos ? std::string::npos : text.find('>', at);
    if (close != std::string::npos)
        text.replace(at, close - at + 1, element);
}

}  // namespace

void CarrySlideSize(std::string damagedPpt, std::string templatePpt)
{
    std::optional<std::string> slide;
    std::optional<std::string> notes;
    std::string text;
    const std::string path = templatePpt + "/presentation.xml";
    try {
        {
            File in;
            if (!in.Open(ResolveCase(damagedPpt, "presentation.xml"), File::modeRead))
                return;
            const SizeElements found = FindSizeElements(in);
            slide = SizeElement(found.slide, "<p:sldSz", 914400, 51206400, true);
            notes = SizeElement(found.notes, "<p:notesSz", 1, 2147483647, false);
        }
        if (!slide && !notes)
            return;
        File file;
        if (!file.Open(path, File::modeRead))
            return;
        text = UpToNul(ReadAll(file));
        if (slide)
            ReplaceElement(text, "<p:sldSz", *slide);
        if (notes)
            ReplaceElement(text, "<p:notesSz", *notes);
    } catch (const FileException&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    WriteNewFile(path, text);
}

void FillNotesSlides(std::string damagedPpt, std::string templatePpt, int count)
{
    std::string notesFolder = ResolveCase(damagedPpt, "notesSlides");
    if (!PathExists(notesFolder)) {
        notesFolder = damagedPpt + "/notesSlides";
        CreateFolder(notesFolder);
    }
    // The notes slides there by case-folded name, so that "NotesSlide1.xml" is notes slide 1.
    std::map<std::string, std::string> existing;
    std::vector<FindEntry> entries;
    if (ListFolder(notesFolder, entries))
        for (const FindEntry& e : entries)
            existing.emplace(FoldCase(e.name), e.name);

    std::string notes;
    try {
        File in;
        if (!in.Open(templatePpt + "/notesSlides/notesSlide1.xml", File::modeRead))
            return;
        notes = ReadAll(in);
    } catch (const FileException&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }

    for (int n = 1; n <= count; ++n) {
        const std::string name = "notesSlide" + std::to_string(n) + ".xml";
        const auto found = existing.find(FoldCase(name));
        if (found == existing.end()) {
            WriteNewFile(notesFolder + "/" + name, notes);
            continue;
        }
        const std::string path = notesFolder + "/" + found->second;
        std::uint64_t length = 0;
        try {
            File existing;
            if (!existing.Open(path, File::modeRead))
                continue;
            length = existing.GetLength();
        } catch (const FileException&) {
            continue;
        }
        if (length < 512)
            WriteNewFile(path, notes);
    }
}
