// A strict reading of a written package: content types, relationship targets and the slide list,
// read with minizip and Qt's XML reader.
#include "tests/support/package_check.h"

#include "tests/package/zip_reader.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

namespace package_check {

namespace {

// The content type every part named in the slide list must have, when [Content_Types].xml was
// read.
const std::string kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// Part names are compared as Open Packaging compares them: percent escapes decoded, ASCII
// letters without regard to case.
std::string Folded(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // A "%" followed by two hex digits is decoded, e.g. "%41" becomes 'A' and then folds to
        // 'a'; a "%" without two hex digits after it stays as it is.
        if (c == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            c = static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        // Only ASCII A–Z are lowered, so other bytes compare exactly.
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// The folder of a part name with its trailing slash, e.g. "ppt/presentation.xml" gives "ppt/"; a
// name with no slash gives "", the package root.
std::string Folder(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A relationship's target resolved against the folder of its source, "." and ".." applied.
std::optional<std::string> Resolve(const std::string& base, std::string target)
{
    // Anything from '#' on is dropped; a target that is empty or only a fragment names no part.
    target = target.substr(0, target.find('#'));
    if (target.empty())
        return std::nullopt;
    // A leading '/' makes the target absolute from the package root; otherwise it is relative to
    // base. Results carry no leading slash, as the keys of the parts do not.
    const std::string path = target[0] == '/' ? target.substr(1) : base + target;
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash - start);
        // ".." pops one segment, and climbing above the root gives nullopt; empty segments and "."
        // are skipped. Example: base "ppt/slides/", target "../media/a.png" gives
        // "ppt/media/a.png".
        if (segment == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

struct Part {
    std::string name;
    // Points into the content of a ReadEntry in Checker::m_entries, so those entries must not
    // change while parts are in use.
    const std::string* bytes = nullptr;
};

// The elements of an XML part with the given local name (only those inside an element named
// `within`, when given), each as its attributes: by local name, or as "{namespace}name" for an
// attribute in a namespace. nullopt when the part is not well-formed XML.
using Attributes = std::map<std::string, std::string>;
std::optional<std::vector<Attributes>> Elements(const std::string& bytes, const std::string& localName,
                                                const std::string& within = {})
{
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::vector<Attributes> found;
    // With no `within`, every matching element counts; otherwise inside counts the open `within`
    // elements, so nesting is handled and only elements below one are taken.
    int inside = within.empty() ? 1 : 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const std::string name = xml.name().toString().toStdString();
            if (name == within)
                ++inside;
            if (name == localName && inside > 0) {
                Attributes attributes;
                for (const auto& a : xml.attributes()) {
                    const std::string ns = a.namespaceUri().toString().toStdString();
                    // Example: an attribute id in the relationships namespace becomes
                    // "{namespace-uri}id", while an unprefixed Id stays "Id".
                    const std::string key = (ns.empty() ? "" : "{" + ns + "}") + a.name().toString().toStdString();
                    attributes[key] = a.value().toString().toStdString();
                }
                found.push_back(std::move(attributes));
            }
        } else if (token == QXmlStreamReader::EndElement && !within.empty() && xml.name().toString().toStdString() == within) {
            --inside;
        }
    }
    // Reading stops at the first error, so any elements found before it are dropped along with the
    // part.
    if (xml.hasError())
        return std::nullopt;
    return found;
}

class Checker {
public:
    explicit Checker(const std::filesystem::path& package) : m_package(package) {}

    std::vector<Problem> Run()
    {
        try {
            // m_entries holds the bytes that every Part points to for the rest of Run.
            m_entries = ReadZip(m_package.string());
        } catch (const std::exception& e) {
            // A package that cannot be read gives this one problem and no further checks.
            Add(Kind::Archive, "", std::string("not a readable ZIP archive: ") + e.what());
            return m_problems;
        }
        for (const ReadEntry& e : m_entries) {
            // Directory entries (names ending in '/') and nameless entries are not parts.
            if (e.name.empty() || e.name.back() == '/')
                continue;
            // Names are keyed folded, so "ppt/Slide1.xml" and "ppt/slide1.xml" collide and the
            // second is reported.
            if (!m_parts.emplace(Folded(e.name), Part{e.name, &e.content}).second)
                Add(Kind::Archive, e.name, "a second part of this name");
        }
        // Parts are checked for a content type only when [Content_Types].xml was read; otherwise
        // its absence or malformation is the one ContentTypes problem, and slide types go
        // unchecked too.
        const bool typed = ReadContentTypes();
        if (typed)
            for (const auto& [folded, part] : m_parts)
                if (part.name != "[Content_Types].xml" && !ContentType(part.name))
                    Add(Kind::ContentTypes, part.name, "no content type: no Override or Default covers it");
        for (const auto& [folded, part] : m_parts)
            if (IsRelationshipsPart(part.name))
                CheckRelationships(part);
        CheckSlideList(typed);
        return m_problems;
    }

private:
    void Add(Kind kind, const std::string& part, const std::string& what, bool empty = false)
    {
        m_problems.push_back({kind, part, what, empty});
    }

    const Part* Find(const std::string& name) const
    {
        // Lookups fold the name like the keys, so a target differing only in case or escapes still
        // finds its part.
        const auto it = m_parts.find(Folded(name));
        return it == m_parts.end() ? nullptr : &it->second;
    }

    // Reads a part as XML; a part that is missing or not well-formed is a problem.
    std::optional<std::vector<Attributes>> Read(Kind kind, const std::string& name, const std::string& element,
                                                const std::string& within = {})
    {
        const Part* part = Find(name);
        if (part == nullptr) {
            // Reported under the name asked for, since there is no part whose own spelling could
            // be given.
            Add(kind, name, "missing");
            return std::nullopt;
        }
        auto found = Elements(*part->bytes, element, within);
        if (!found)
            Add(kind, part->name, "not well-formed XML", part->bytes->empty());
        return found;
    }

    bool ReadContentTypes()
    {
        // The Default elements are taken first; the Override elements are read from the same bytes
        // further down.
        const auto defaults = Read(Kind::ContentTypes, "[Content_Types].xml", "Default");
        if (!defaults)
            return false;
        // Read succeeded, so the part exists and Find cannot return null here.
        const Part& types = *Find("[Content_Types].xml");
        // One Default per extension and one Override per part name, each with a content type.
        for (const auto& d : *defaults) {
            // Extensions are keyed folded, so a second Default whose extension differs only in
            // case counts as a duplicate.
            const std::string extension = d.count("Extension") ? d.at("Extension") : "";
            if (extension.empty() || !d.count("ContentType") || d.at("ContentType").empty())
                Add(Kind::ContentTypes, types.name, "a Default without its extension or content type");
            else if (!m_defaults.emplace(Folded(extension), d.at("ContentType")).second)
                Add(Kind::ContentTypes, types.name, "a second Default for the extension " + extension);
        }
        // The same bytes parsed without error above, so value_or covers a case that is not
        // expected.
        const auto overrides = Elements(*types.bytes, "Override");
        for (const auto& o : overrides.value_or(std::vector<Attributes>{})) {
            const std::string name = o.count("PartName") ? o.at("PartName") : "";
            if (name.empty() || !o.count("ContentType") || o.at("ContentType").empty())
                Add(Kind::ContentTypes, types.name, "an Override without its part name or content type");
            else if (!m_overrides.emplace(Folded(name), o.at("ContentType")).second)
                Add(Kind::ContentTypes, types.name, "a second Override for " + name);
        }
        return true;
    }

    std::optional<std::string> ContentType(const std::string& name) const
    {
        // Overrides are keyed by PartName, which starts with '/', so "/" is added:
        // "ppt/slides/slide1.xml" looks up "/ppt/slides/slide1.xml".
        if (const auto it = m_overrides.find(Folded("/" + name)); it != m_overrides.end())
            return it->second;
        // Otherwise the Default for the extension of the last segment: "slide1.xml" gives "xml"; a
        // name with no dot has no type.
        const std::string last = name.substr(name.rfind('/') + 1);
        const std::size_t dot = last.rfind('.');
        if (dot == std::string::npos)
            return std::nullopt;
        if (const auto it = m_defaults.find(Folded(last.substr(dot + 1))); it != m_defaults.end())
            return it->second;
        return std::nullopt;
    }

    static bool IsRelationshipsPart(const std::string& name)
    {
        const std::string folded = Folded(name);
        const std::size_t rels = folded.rfind("_rels/");
        // Example: "ppt/slides/_rels/slide1.xml.rels" qualifies: it ends in ".rels", "_rels/"
        // starts a segment, and no '/' follows it. "ppt/x_rels/a.rels" does not, since "_rels" is
        // not a whole segment there.
        return folded.size() > 5 && folded.compare(folded.size() - 5, 5, ".rels") == 0 && rels != std::string::npos &&
               (rels == 0 || folded[rels - 1] == '/') && folded.find('/', rels + 6) == std::string::npos;
    }

    // The part whose relationships the relationships part holds ("" for the package itself).
    static std::string SourceOf(const std::string& relsName)
    {
        // Example: "ppt/_rels/presentation.xml.rels" gives "ppt/" plus "presentation.xml";
        // "_rels/.rels" gives "", the package itself.
        const std::size_t rels = Folded(relsName).rfind("_rels/");
        const std::string file = relsName.substr(rels + 6);
        return relsName.substr(0, rels) + file.substr(0, file.size() - 5);
    }

    void CheckRelationships(const Part& rels)
    {
        const std::string source = SourceOf(rels.name);
        // Relationships of a part the package does not hold are never read.
        if (!source.empty() && Find(source) == nullptr)
            return;
        const auto relationships = Read(Kind::Relationships, rels.name, "Relationship");
        if (!relationships)
            return;
        for (const auto& r : *relationships) {
            // External targets such as web links lie outside the package and are not checked.
            if (r.count("TargetMode") && r.at("TargetMode") == "External")
                continue;
            const std::string id = r.count("Id") ? r.at("Id") : "";
            const std::string target = r.count("Target") ? r.at("Target") : "";
            // Targets are resolved against the folder of the source part, not that of the
            // relationships part.
            const auto resolved = Resolve(Folder(source), target);
            // nullopt means the target was empty or climbed above the root with "..", so no part
            // can be named.
            if (!resolved)
                Add(Kind::Relationships, rels.name, "relationship " + id + " without a target in the package");
            else if (Find(*resolved) == nullptr)
                Add(Kind::Relationships, rels.name,
                    "relationship " + id + " names " + *resolved + ", which the package does not hold");
        }
    }

    void CheckSlideList(bool typed)
    {
        const Part* rootRels = Find("_rels/.rels");
        std::string presentation;
        // A missing or malformed root relationships part leaves presentation empty and is reported
        // as no presentation part.
        const auto root = rootRels ? Elements(*rootRels->bytes, "Relationship") : std::nullopt;
        for (const auto& r : root.value_or(std::vector<Attributes>{}))
            if (r.count("Type") && r.at("Type").ends_with("/officeDocument") && r.count("Target"))
                presentation = Resolve("", r.at("Target")).value_or("");
        if (presentation.empty() || Find(presentation) == nullptr) {
            Add(Kind::SlideList, "_rels/.rels", "no presentation part");
            return;
        }
        // The part's own spelling is taken, so names built from it, such as its relationships
        // part, follow the stored case.
        presentation = Find(presentation)->name;
        const auto slides = Read(Kind::SlideList, presentation, "sldId", "sldIdLst");
        // A presentation without a slide list, or with an empty one, has nothing more to check; a
        // missing or malformed one was already reported by Read.
        if (!slides || slides->empty())
            return;
        const std::string folder = Folder(presentation);
        // Example: "ppt/presentation.xml" gives "ppt/_rels/presentation.xml.rels".
        const std::string relsName = folder + "_rels/" + presentation.substr(folder.size()) + ".rels";
        const Part* rels = Find(relsName);
        if (rels == nullptr) {
            Add(Kind::SlideList, presentation, "a slide list, but no " + relsName);
            return;
        }
        // A relationships part that cannot be read is reported as such.
        const auto relationships = Elements(*rels->bytes, "Relationship");
        // CheckRelationships has already run on every relationships part, and reported this one
        // there if it is malformed.
        if (!relationships)
            return;
        std::map<std::string, Attributes> byId;
        for (const auto& r : *relationships)
            byId.emplace(r.count("Id") ? r.at("Id") : "", r);
        for (const auto& s : *slides)
            CheckSlideEntry(presentation, s, byId, typed);
    }

    // One entry of the slide list names, through its r:id, a slide relationship whose target
    // is a slide part.
    void CheckSlideEntry(const std::string& presentation, const Attributes& entry,
                         const std::map<std::string, Attributes>& byId, bool typed)
    {
        // r:id is the attribute "id" in the relationships namespace (transitional or strict).
        auto rid = entry.begin();
        // Both namespaces end in "relationships", so a key ending in "relationships}id" picks out
        // r:id for either.
        while (rid != entry.end() && !(rid->first.starts_with("{") && rid->first.ends_with("relationships}id")))
            ++rid;
        if (rid == entry.end()) {
            Add(Kind::SlideList, presentation, "a slide list entry without a relationship id");
            return;
        }
        const std::string named = "the slide list names " + rid->second;
        const auto r = byId.find(rid->second);
        if (r == byId.end()) {
            Add(Kind::SlideList, presentation, named + ", which its relationships do not hold");
            return;
        }
        const Attributes& rel = r->second;
        const std::string target = rel.count("Target") ? rel.at("Target") : "";
        // A relationship that is not a slide's is reported, but checking goes on, so its target is
        // still looked up.
        if (!rel.count("Type") || !rel.at("Type").ends_with("/slide"))
            Add(Kind::SlideList, presentation, named + ", a relationship to " + target + " that is not a slide's");
        const auto resolved = Resolve(Folder(presentation), target);
        const Part* slide = resolved ? Find(*resolved) : nullptr;
        if (slide == nullptr) {
            Add(Kind::SlideList, presentation, named + ", whose target " + target + " the package does not hold");
            return;
        }
        const std::string type = ContentType(slide->name).value_or("");
        // An empty type means no Override or Default covered the slide; with typed false the types
        // are unknown, so nothing is checked.
        if (typed && type != kSlideType)
            Add(Kind::SlideList, slide->name, "named in the slide list, but of the content type \"" + type + "\"");
    }

    std::filesystem::path m_package;
    std::vector<ReadEntry> m_entries;
    std::map<std::string, Part> m_parts;  // by folded name
    // Default content types keyed by folded extension, without the dot.
    std::map<std::string, std::string> m_defaults;
    // Override content types keyed by folded PartName, leading '/' kept.
    std::map<std::string, std::string> m_overrides;
    std::vector<Problem> m_problems;
};

}  // namespace

std::vector<Problem> Check(const std::filesystem::path& package)
{
    return Checker(package).Run();
}

bool OnlyEmptyParts(const std::vector<Problem>& problems)
{
    // No problems at all gives false: an accepted package is not one of only empty parts.
    if (problems.empty())
        return false;
    for (const Problem& p : problems)
        if (!p.emptyPart)
            return false;
    return true;
}

std::string Describe(const std::vector<Problem>& problems)
{
    std::string text;
    for (const Problem& p : problems)
        text += (p.part.empty() ? std::string("(archive)") : p.part) + ": " + p.what +
                (p.emptyPart ? " (0 bytes)" : "") + "\n";
    return text;
}

}  // namespace package_check
