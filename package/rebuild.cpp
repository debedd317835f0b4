// The package rebuild: moves what the damaged package still has over the unpacked template
// and, in Standard mode, fits the template's presentation part to the recovered slides.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/content_types.h"
#include "package/file_operations.h"
#include "package/standard_repairs.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/name_case.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Files that the template's folder has and the damaged package's folder lacks go into the
// damaged folder before it replaces the template's, so a folder that lost some of its parts
// (docProps without app.xml, a theme folder without theme2.xml, ...) does not take the
// template's complete ones with it: the relationships would point at parts that no longer
// exist. The damaged package's own files win wherever both have a name.
void KeepTemplateFiles(const std::string& templateFolder, const std::string& damagedFolder)
{
    std::vector<FindEntry> entries;
    if (!ListFolder(templateFolder, entries))
        return;
    for (const FindEntry& e : entries) {
        if (e.isSymlink)
            continue;
        const std::string from = templateFolder + "/" + e.name;
        const std::string existing = FindNameIgnoringCase(damagedFolder, e.name);
        if (existing.empty())
            MoveFile(from, damagedFolder + "/" + e.name);
        else if (e.isFolder && IsFolder(damagedFolder + "/" + existing))
            KeepTemplateFiles(from, damagedFolder + "/" + existing);
    }
}

// Moves D + name, in any letter case, over T + name.
void MovePart(const std::string& damaged, const std::string& templ, const char* name)
{
    const std::string source = ResolveCase(damaged, name);
    const std::string destination = templ + name;
    if (IsFolder(source) && IsFolder(destination))
        KeepTemplateFiles(destination, source);
    MoveReplace(source, destination);
}

// True when the text of the open file, up to its first NUL byte, holds "</Types>" and the first
// one does not stand at its very start. The file comes from the damaged package and may be of
// any size, so it is searched in blocks instead of being read whole.
bool HasEndTagPastStart(File& in)
{
    static const std::string tag = "</Types>";
    std::vector<char> block(1 << 16);
    std::string window;  // the tail of the text searched so far, then the next block
    std::uint64_t windowStart = 0;
    for (;;) {
        const std::size_t got = in.Read(block.data(), block.size());
        if (got == 0)
            return false;
        window.append(block.data(), got);
        const std::size_t nul = window.find('\0');
        if (nul != std::string::npos)
            window.resize(nul);
        const std::size_t hit = window.find(tag);
        if (hit != std::string::npos)
            return windowStart + hit != 0;
        if (nul != std::string::npos)
            return false;
        const std::size_t keep = std::min(window.size(), tag.size() - 1);
        windowStart += window.size() - keep;
        window.erase(0, window.size() - keep);
    }
}

// True when the damaged package's content types should replace the template's.
bool AcceptContentTypes(const std::string& path)
{
    bool opened = false;
    bool accepted = false;
    try {
        File in;
        if (!in.Open(path, File::modeRead))
            return false;
        opened = true;
        if (in.GetLength() > 2048)
            accepted = HasEndTagPastStart(in);
    } catch (const FileException&) {
        accepted = false;
    } catch (const std::bad_alloc&) {
        accepted = false;
    }
    if (!opened)
        return false;
    PackagePause(1000);
    return accepted;
}

}  // namespace

int CTarnSlidemendDlgProjApp::RebuildPackage(std::string damagedFolder, std::string templateFolder)
{
    if (m_bRunning.load() == 0)
        return 0;

    std::string d = damagedFolder;
    std::string t = templateFolder;

    MovePart(d, t, "/xl");
    MovePart(d, t, "/customXml");
    MovePart(d, t, "/docProps");

    // Part names match in any letter case: the damaged package's are looked for so, and what
    // is moved takes the template's spelling.
    const std::string contentTypes = ResolveCase(d, "/[Content_Types].xml");
    const bool contentTypesAccepted = AcceptContentTypes(contentTypes);
    if (contentTypesAccepted)
        MoveReplace(contentTypes, t + "/[Content_Types].xml");

    d = ResolveCase(d, "/ppt");
    t += "/ppt";

    // A repair whose write failed (a full disk) has left its part cut short: the rebuilt
    // package would be broken, so the rebuild fails instead.
    int count = 0;
    try {
        if (m_nRecoveryMode == 2) {
            MoveReplace(ResolveCase(d, "/presentation.xml"), t + "/presentation.xml");
        } else {
            count = CountSlideFiles(d);
            if (count >= 1) {
                const std::vector<int> slideNumbers = SlideFileNumbers(d, count);
                if (PathExists(t + "/presentation.xml")) {
                    RewriteSlideList(t, count);
                    CarrySlideSize(d, t);
                    WritePresentationRels(d, slideNumbers);
                }
                // Content types that were not taken leave the template's, which know one slide.
                if (!contentTypesAccepted)
                    AppendContentTypeOverrides(slideNumbers, templateFolder + "/[Content_Types].xml");
            } else {
                // Without slides the template's presentation part keeps its slide list, which
                // names the template's own relationships: the damaged package's would name
                // other parts under the same ids.
                DeleteFile(ResolveCase(d, "/_rels/presentation.xml.rels"));
            }
        }
        FillNotesSlides(d, t, count);
    } catch (const FileException&) {
        return 0;
    }

    static const char* const finalMoves[] = {
        "/presProps.xml", "/tableStyles.xml", "/viewProps.xml", "/slides",      "/_rels",
        "/media",         "/slideLayouts",    "/slideMasters",  "/notesMasters", "/tags",
        "/theme",         "/notesSlides",     "/drawings",      "/charts",      "/embeddings",
        "/diagrams",      "/comments",        "/handoutMasters", "/commentAuthors.xml",
    };
    for (const char* name : finalMoves)
        MovePart(d, t, name);

    // The content types that stand now, the damaged package's or the template's, were written
    // for another set of parts than the rebuilt tree holds.
    try {
        DeclareEveryPart(templateFolder);
    } catch (const FileException&) {
        return 0;
    }
    return 1;
}
