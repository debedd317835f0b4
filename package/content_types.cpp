// The content types of the rebuilt package: reads the declarations of "[Content_Types].xml" and
// adds those that the parts of the rebuilt tree still need.
#include "package/content_types.h"

#include "platform/file.h"
#include "platform/file_system.h"

#include <optional>
#include <vector>

namespace {

// Part names compare as ASCII without regard to case, with percent escapes decoded.
std::string Folded(const std::string& name)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Both digits must be present, so "%4" at the end of the name stays literal. Example:
        // "/PPT/Slide%41.XML" decodes %41 to 'A', which then folds like any A to Z, giving
        // "/ppt/slidea.xml".
        if (c == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
            c = static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        }
        // Only A to Z fold; decoded bytes at or above 0x80 pass unchanged.
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Escapes text for an attribute value written between double quotes, which is how AddOverride and
// AddDefault write it, so an apostrophe needs no escape.
std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Undoes the five predefined entities only; a numeric reference such as "&#47;" stays as written.
// Each entity is decoded once, so "&amp;lt;" gives "&lt;".
std::string FromXmlText(const std::string& text)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            // compare stops at the end of the text, so an entity cut short at the end does not
            // match and its bytes are copied as they are.
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                out += c;
                // Less one because the loop's ++i steps past the entity's last character.
                i += std::char_traits<char>::length(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

// The value of an attribute of the element's text ("<Override PartName=... />"), either quote.
std::optional<std::string> AttributeOf(const std::string& element, const std::string& name)
{
    // Every occurrence of the name is tried in turn, since the first may sit inside another name
    // or a value.
    for (std::size_t at = element.find(name); at != std::string::npos; at = element.find(name, at + 1)) {
        // The name must follow whitespace, so "ContentType" is not found inside "xContentType",
        // and position 0, the element's own tag, never counts.
        if (at == 0 || std::string(" \t\r\n").find(element[at - 1]) == std::string::npos)
            continue;
        // Whitespace may stand on either side of the "="; a name not followed by "=" is skipped.
        std::size_t p = element.find_first_not_of(" \t\r\n", at + name.size());
        if (p == std::string::npos || element[p] != '=')
            continue;
        p = element.find_first_not_of(" \t\r\n", p + 1);
        if (p == std::string::npos || (element[p] != '"' && element[p] != '\''))
            continue;
        // The value ends at the next quote of the same kind, so PartName='/a"b.xml' yields
        // /a"b.xml.
        const std::size_t end = element.find(element[p], p + 1);
        // An unclosed quote ends the search with no value; later occurrences are not tried.
        if (end == std::string::npos)
            return std::nullopt;
        return FromXmlText(element.substr(p + 1, end - p - 1));
    }
    return std::nullopt;
}

// The part name of a file of the tree: "/" and its path, each byte of the name as the archive
// writes it (a character up to U+00FF is its own byte), percent-escaped where a part name may
// not hold it. nullopt for a name that the archive cannot hold.
std::optional<std::string> PartName(const std::string& path)
{
    // Bytes a part name may hold as they are; all others, '%' and space among them, become percent
    // escapes.
    static const std::string kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/";
    std::string out = "/";
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A byte from 0x80 up is accepted only as a two-byte UTF-8 sequence led by 0xC2 or 0xC3,
        // covering U+0080 to U+00FF; any other high byte makes the name unrepresentable.
        if (c >= 0x80) {
            if ((c != 0xC2 && c != 0xC3) || i + 1 >= path.size() ||
                (static_cast<unsigned char>(path[i + 1]) & 0xC0) != 0x80)
                return std::nullopt;
            // Example: "é" is C3 A9; ((0xC3 & 0x03) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9,
            // written below as "%E9". The ++i consumes the continuation byte.
            c = static_cast<unsigned char>(((c & 0x03) << 6) | (static_cast<unsigned char>(path[++i]) & 0x3F));
        }
        if (kPlain.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            // Escapes use upper-case hex digits, so a space becomes "%20"; Folded decodes them
            // again for lookups.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Kinds of part that presentations name by folder and number, "<folder>/<stem><n>.xml", and
// their content types.
struct Kind {
    // Compared with the part name after Folded, which is why folders and stems are lower case.
    const char* folder;  // in lower case, as names are compared
    const char* stem;
    const char* type;
};
// KindType searches these in order; one folder may list several stems ("ppt/charts" has chart,
// style and colors), and "colors" appears under two folders with different types.
const Kind kNumberedKinds[] = {
    {"ppt/slides", "slide", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"},
    {"ppt/slidelayouts", "slidelayout", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
    {"ppt/slidemasters", "slidemaster", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
    {"ppt/notesslides", "notesslide", "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml"},
    {"ppt/notesmasters", "notesmaster", "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml"},
    {"ppt/handoutmasters", "handoutmaster",
     "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml"},
    {"ppt/theme", "theme", "application/vnd.openxmlformats-officedocument.theme+xml"},
    {"ppt/theme", "themeoverride", "application/vnd.openxmlformats-officedocument.themeOverride+xml"},
    {"ppt/tags", "tag", "application/vnd.openxmlformats-officedocument.presentationml.tags+xml"},
    {"ppt/comments", "comment", "application/vnd.openxmlformats-officedocument.presentationml.comments+xml"},
    {"ppt/charts", "chart", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"},
    {"ppt/charts", "style", "application/vnd.ms-office.chartstyle+xml"},
    {"ppt/charts", "colors", "application/vnd.ms-office.chartcolorstyle+xml"},
    {"ppt/drawings", "drawing", "application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml"},
    {"ppt/diagrams", "data", "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml"},
    {"ppt/diagrams", "layout", "application/vnd.openxmlformats-officedocument.drawingml.diagramLayout+xml"},
    {"ppt/diagrams", "quickstyle", "application/vnd.openxmlformats-officedocument.drawingml.diagramStyle+xml"},
    {"ppt/diagrams", "colors", "application/vnd.openxmlformats-officedocument.drawingml.diagramColors+xml"},
    {"ppt/diagrams", "drawing", "application/vnd.ms-office.drawingml.diagramDrawing+xml"},
    {"customxml", "itemprops", "application/vnd.openxmlformats-officedocument.customXmlProperties+xml"},
};
// Whole part names without the leading "/", in lower case for the same folded comparison.
const std::pair<const char*, const char*> kSingleParts[] = {
    {"ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
    {"ppt/presprops.xml", "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml"},
    {"ppt/viewprops.xml", "application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml"},
    {"ppt/tablestyles.xml", "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml"},
    {"ppt/commentauthors.xml", "application/vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml"},
    {"docprops/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
    {"docprops/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    {"docprops/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml"},
};
// Types of the extensions that the parts of a presentation have, for a Default.
const std::pair<const char*, const char*> kExtensions[] = {
    {"xml", "application/xml"},
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"},
    {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"emf", "image/x-emf"},
    {"wmf", "image/x-wmf"}, {"svg", "image/svg+xml"}, {"wdp", "image/vnd.ms-photo"},
    {"wav", "audio/wav"}, {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"mp4", "video/mp4"},
    {"mov", "video/quicktime"}, {"wmv", "video/x-ms-wmv"}, {"avi", "video/x-msvideo"},
    {"bin", "application/vnd.openxmlformats-officedocument.oleObject"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"xls", "application/vnd.ms-excel"},
};
// Given to an extension not listed and to a part without an extension.
const char kUnknownType[] = "application/octet-stream";

// The kind's type of the part ("/ppt/slides/slide3.xml"), or empty.
std::string KindType(const std::string& partName)
{
    // substr(1) drops the leading "/", so partName must begin with one, as PartName's result does.
    const std::string name = Folded(partName.substr(1));
    for (const auto& [single, type] : kSingleParts)
        if (name == single)
            return type;
    const std::size_t slash = name.rfind('/');
    // Only ".xml" parts can be numbered kinds; the size check keeps compare inside the string.
    if (slash == std::string::npos || name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0)
        return {};
    const std::string folder = name.substr(0, slash);
    // The name between the last slash and ".xml": "/ppt/slides/slide3.xml" gives folder
    // "ppt/slides" and file "slide3".
    const std::string file = name.substr(slash + 1, name.size() - slash - 5);
    for (const Kind& kind : kNumberedKinds) {
        const std::string stem = kind.stem;
        // At least one character must follow the stem and all must be digits: "slide.xml" and
        // "slide3a.xml" get no kind, "slide03.xml" does. "themeOverride1.xml" fails stem "theme"
        // at the 'o', then matches "themeoverride". The folder must match exactly, so a part one
        // folder deeper gets no kind.
        if (folder == kind.folder && file.size() > stem.size() && file.compare(0, stem.size(), stem) == 0 &&
            file.find_first_not_of("0123456789", stem.size()) == std::string::npos)
            return kind.type;
    }
    return {};
}

std::string ExtensionType(const std::string& extension)
{
    // Folded, so "PNG" and "png" both give image/png.
    const std::string folded = Folded(extension);
    for (const auto& [ext, type] : kExtensions)
        if (folded == ext)
            return type;
    return kUnknownType;
}

// The files of the tree below folder as the archive writer takes them (links left out), each
// as its path relative to the tree's root.
void ListParts(const std::string& root, const std::string& relative, std::vector<std::string>& parts)
{
    // A folder that cannot be listed adds nothing; the rest of the tree is still walked.
    std::vector<FindEntry> entries;
    if (!ListFolder(relative.empty() ? root : root + "/" + relative, entries))
        return;
    for (const FindEntry& e : entries) {
        // Links are skipped, folder links included, so the walk never leaves the tree or loops.
        if (e.isSymlink)
            continue;
        // Paths use "/" and never begin with one; PartName adds it.
        const std::string path = relative.empty() ? e.name : relative + "/" + e.name;
        if (e.isFolder)
            ListParts(root, path, parts);
        else
            parts.push_back(path);
    }
}

// The text of the file up to the first "</Types>" (and before any NUL byte), read in blocks so
// that a long tail after it is never held; nullopt without such an end tag.
std::optional<std::string> TextBeforeEndTag(File& in)
{
    static const std::string kEnd = "</Types>";
    // Reads 64 KiB at a time; the text before the tag is kept, nothing past the block that holds
    // it.
    std::vector<char> block(1 << 16);
    std::string text;
    for (;;) {
        const std::size_t got = in.Read(block.data(), block.size());
        // End of file reached without the tag.
        if (got == 0)
            return std::nullopt;
        // The search restarts seven bytes before the new block so a tag split across two reads is
        // still found. Example: after one full block of 65536 bytes, from = 65536 - 8 + 1 = 65529.
        const std::size_t from = text.size() < kEnd.size() ? 0 : text.size() - kEnd.size() + 1;
        text.append(block.data(), got);
        // Earlier text holds no NUL, since one found there would already have returned below.
        const std::size_t nul = text.find('\0', from);
        const std::size_t end = text.find(kEnd, from);
        // A tag counts only before the first NUL.
        if (end != std::string::npos && (nul == std::string::npos || end < nul))
            return text.substr(0, end);
        if (nul != std::string::npos)
            return std::nullopt;
    }
}

}  // namespace

ContentTypeDeclarations::ContentTypeDeclarations(const std::string& text)
{
    // Each "<" is tested; comments, the root and every element other than Default and Override are
    // passed over.
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const bool isDefault = text.compare(at, 8, "<Default") == 0;
        const bool isOverride = text.compare(at, 9, "<Override") == 0;
        if (!isDefault && !isOverride)
            continue;
        // Without a ">" the element runs to the end of the text.
        const std::size_t close = text.find('>', at);
        const std::string element = text.substr(at, close == std::string::npos ? std::string::npos : close - at);
        const auto key = AttributeOf(element, isDefault ? "Extension" : "PartName");
        const auto type = AttributeOf(element, "ContentType");
        // Elements lacking either attribute are dropped. emplace leaves an existing key untouched,
        // so the first declaration of a folded name wins; keys are folded, types kept as written.
        if (key && type)
            (isDefault ? m_defaults : m_overrides).emplace(Folded(*key), *type);
    }
}

bool ContentTypeDeclarations::HasOverride(const std::string& partName) const
{
    // Folded lookup: "/PPT/Slides/Slide1.xml" finds a declaration of "/ppt/slides/slide1.xml".
    return m_overrides.count(Folded(partName)) != 0;
}

bool ContentTypeDeclarations::HasDefault(const std::string& extension) const
{
    return m_defaults.count(Folded(extension)) != 0;
}

std::string ContentTypeDeclarations::DefaultType(const std::string& extension) const
{
    const auto it = m_defaults.find(Folded(extension));
    // An empty result never equals a kind's type, so in DeclareEveryPart a missing Default leads
    // to an Override.
    return it == m_defaults.end() ? std::string() : it->second;
}

std::string ContentTypeDeclarations::AddOverride(const std::string& partName, const std::string& contentType)
{
    // Recorded before returning so later checks in the same pass see it; the caller appends the
    // returned text.
    m_overrides.emplace(Folded(partName), contentType);
    // The part name keeps the case it was given; only the map key is folded.
    return "<Override PartName=\"" + XmlText(partName) + "\" ContentType=\"" + XmlText(contentType) + "\"/>";
}

std::string ContentTypeDeclarations::AddDefault(const std::string& extension, const std::string& contentType)
{
    m_defaults.emplace(Folded(extension), contentType);
    return "<Default Extension=\"" + XmlText(extension) + "\" ContentType=\"" + XmlText(contentType) + "\"/>";
}

void DeclareEveryPart(const std::string& folder)
{
    const std::string path = folder + "/[Content_Types].xml";
    std::optional<std::string> head;
    {
        File in;
        if (!in.Open(path, File::modeRead))
            return;
        head = TextBeforeEndTag(in);
    }
    if (!head)
        return;
    // Built from the text before the end tag, so only declarations the rewritten file keeps are
    // counted.
    ContentTypeDeclarations declared(*head);

    std::vector<std::string> parts;
    ListParts(folder, "", parts);
    std::string added;
    for (const std::string& part : parts) {
        const auto name = PartName(part);
        // Skips names PartName cannot represent, the content-types file itself in any letter case,
        // and any part that already has an Override.
        if (!name || Folded(*name) == "/[content_types].xml" || declared.HasOverride(*name))
            continue;
        // The extension follows the last dot of the last segment: "a.tar.gz" gives "gz"; "readme"
        // and "name." give none.
        const std::string last = name->substr(name->rfind('/') + 1);
        const std::size_t dot = last.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
        const std::string kind = KindType(*name);
        // A numbered kind needs its own type; only when the Default for its extension already
        // gives that type is no Override written.
        if (!kind.empty()) {
            if (declared.DefaultType(extension) != kind)
                added += declared.AddOverride(*name, kind);
        } else if (extension.empty()) {
            added += declared.AddOverride(*name, kUnknownType);
        } else if (!declared.HasDefault(extension)) {
            added += declared.AddDefault(extension, ExtensionType(extension));
        }
    }
    // Nothing added: the file is not rewritten.
    if (added.empty())
        return;
    File out;
    if (!out.Open(path, File::modeCreate | File::modeWrite))
        return;
    // The new elements follow the last declaration kept in the head.
    const std::string text = *head + added + "</Types>";
    out.Write(text.data(), text.size());
}
