// Small but complete .pptx decks for the automation tests and the preview benchmark: one
// master, one layout, one theme, and slides each showing a coloured box with a caption.
#pragma once

#include "tests/support/zip_builder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace minimal_deck {

struct Slide {
    std::string caption;
    std::string colour = "C0504D";  // RRGGBB of the box
    bool hidden = false;            // show="0": hidden in a slide show
};

// The box covers x 1/8..7/8 and y 1/4..3/4 of the slide; at 800 x 600 that is x 100..700,
// y 150..450, with the caption at its top.
inline void Write(const std::filesystem::path& path, const std::vector<Slide>& slides)
{
    const std::string ns =
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    const std::string relsOpen = head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Builds one relationship entry; for example, relationship(3, "slide", "slides/slide1.xml")
    // gives Id "rId3".
    auto relationship = [&](int id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
    };
    const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
    const int count = static_cast<int>(slides.size());

    std::string types = head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + pml + "presentation.main+xml\"/>"
        "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" + pml + "slideMaster+xml\"/>"
        "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" + pml + "slideLayout+xml\"/>"
        "<Override PartName=\"/ppt/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
    for (int i = 1; i <= count; ++i)
        types += "<Override PartName=\"/ppt/slides/slide" + std::to_string(i) + ".xml\" ContentType=\"" + pml + "slide+xml\"/>";
    types += "</Types>";

    // Slide ids start at 256, since 255 + i is 256 for the first slide. Relationship ids start at
    // rId3 because rId1 and rId2 are taken by the master and the theme in presentationRels. With
    // no slides, the slide id list is left out entirely.
    std::string presentation = head + "<p:presentation " + ns + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>";
    if (count > 0) {
        presentation += "<p:sldIdLst>";
        for (int i = 1; i <= count; ++i)
            presentation += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(i + 2) + "\"/>";
        presentation += "</p:sldIdLst>";
    }
    // The slide is 9144000 by 6858000 EMU, a 4:3 shape that matches the 800 x 600 figures above.
    presentation += "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    std::string presentationRels = relsOpen + relationship(1, "slideMaster", "slideMasters/slideMaster1.xml") +
                                   relationship(2, "theme", "theme/theme1.xml");
    for (int i = 1; i <= count; ++i)
        presentationRels += relationship(i + 2, "slide", "slides/slide" + std::to_string(i) + ".xml");
    presentationRels += "</Relationships>";

    // Wraps shapes in the group shape tree that every slide, layout and master body carries. An
    // empty string gives a part with no shapes.
    auto shapes = [](const std::string& inner) {
        return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
               "<p:grpSpPr/>" + inner + "</p:spTree></p:cSld>";
    };
    // The master has no shapes and maps each colour name to the theme entry of the same name. Its
    // single layout is rId1, matching the first entry in masterRels.
    const std::string master = head + "<p:sldMaster " + ns + ">" + shapes("") +
        "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
        "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
        "folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
        "</p:sldLayoutIdLst></p:sldMaster>";
    const std::string masterRels = relsOpen + relationship(1, "slideLayout", "../slideLayouts/slideLayout1.xml") +
                                   relationship(2, "theme", "../theme/theme1.xml") + "</Relationships>";
    const std::string layout = head + "<p:sldLayout " + ns + ">" + shapes("") +
                               "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
    const std::string layoutRels = relsOpen + relationship(1, "slideMaster", "../slideMasters/slideMaster1.xml") +
                                   "</Relationships>";
    // Builds one named theme colour as an explicit RGB value.
    auto colour = [](const std::string& name, const std::string& value) {
        return "<a:" + name + "><a:srgbClr val=\"" + value + "\"/></a:" + name + ">";
    };
    // The theme sets the dark and light colours first; all six accents then share one blue.
    std::string theme = head + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Plain\">"
        "<a:themeElements><a:clrScheme name=\"Plain\">" + colour("dk1", "000000") + colour("lt1", "FFFFFF") +
        colour("dk2", "1F497D") + colour("lt2", "EEECE1");
    for (int i = 1; i <= 6; ++i)
        theme += colour("accent" + std::to_string(i), "4F81BD");
    theme += colour("hlink", "0000FF") + colour("folHlink", "800080") + "</a:clrScheme>"
        "<a:fontScheme name=\"Plain\"><a:majorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
        "</a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
        "</a:fontScheme><a:fmtScheme name=\"Plain\"><a:fillStyleLst>";
    // Each fill and line style uses the placeholder colour, and three entries are written to each
    // style list.
    const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    theme += fill + fill + fill + "</a:fillStyleLst><a:lnStyleLst>";
    for (int i = 0; i < 3; ++i)
        theme += "<a:ln w=\"9525\">" + fill + "</a:ln>";
    theme += "</a:lnStyleLst><a:effectStyleLst>";
    for (int i = 0; i < 3; ++i)
        theme += "<a:effectStyle><a:effectLst/></a:effectStyle>";
    theme += "</a:effectStyleLst><a:bgFillStyleLst>" + fill + fill + fill + "</a:bgFillStyleLst></a:fmtScheme>"
             "</a:themeElements></a:theme>";

    // Fixed parts come first; slide parts and their relationship parts are appended per slide
    // below.
    std::vector<zip_builder::ArchiveFile> files = {
        {"[Content_Types].xml", types},
        {"_rels/.rels", relsOpen + relationship(1, "officeDocument", "ppt/presentation.xml") + "</Relationships>"},
        {"ppt/presentation.xml", presentation},
        {"ppt/_rels/presentation.xml.rels", presentationRels},
        {"ppt/slideMasters/slideMaster1.xml", master},
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels", masterRels},
        {"ppt/slideLayouts/slideLayout1.xml", layout},
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels", layoutRels},
        {"ppt/theme/theme1.xml", theme},
    };
    for (int i = 1; i <= count; ++i) {
        const Slide& slide = slides[static_cast<std::size_t>(i - 1)];
        // Box offsets are derived from the slide size: 9144000 / 8 = 1143000 and 6858000 / 4 =
        // 1714500. The width 6858000 ends at 8001000, which is 7/8 of the slide width. The height
        // 3429000 ends at 5143500, which is 3/4 of the slide height. The top anchor keeps the 20
        // pt caption at the box's top edge.
        const std::string box =
            "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
            "<a:xfrm><a:off x=\"1143000\" y=\"1714500\"/><a:ext cx=\"6858000\" cy=\"3429000\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" + slide.colour +
            "\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr><p:txBody><a:bodyPr anchor=\"t\"/><a:lstStyle/><a:p><a:r>"
            "<a:rPr lang=\"en-US\" sz=\"2000\"/><a:t>" + slide.caption + "</a:t></a:r></a:p></p:txBody></p:sp>";
        // Only hidden slides get show="0"; on visible slides the attribute is left out.
        files.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml",
                         head + "<p:sld " + ns + (slide.hidden ? " show=\"0\"" : "") + ">" + shapes(box) +
                             "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>"});
        // Every slide relates to the single layout, which in turn leads to the master and the
        // theme.
        files.push_back({"ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels",
                         relsOpen + relationship(1, "slideLayout", "../slideLayouts/slideLayout1.xml") + "</Relationships>"});
    }
    // All parts are written into the archive at path in a single call.
    zip_builder::WriteArchive(path, files);
}

}  // namespace minimal_deck
