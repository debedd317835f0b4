// Builds presentations of our own for end-to-end tests and benchmarks: the program's template
// presentation grown to any number of titled slides, each optionally with a picture.
#pragma once

#include "package/template_resource.h"
#include "tests/package/zip_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#include <zlib.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace deck_builder {

// A PNG of width x height RGB pixels. With noise the pixels are random (so the picture does
// not compress, like a photograph); otherwise one colour. The image data is stored in
// uncompressed deflate blocks so that building large pictures is quick.
inline std::string Png(unsigned width, unsigned height, bool noise, unsigned seed = 1)
{
    // Packs a value as four big-endian bytes, which is how PNG stores chunk lengths, image
    // dimensions and CRCs.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // A PNG chunk is the data's length (not counting the type), then the type and data, then a CRC
    // computed over the type and data together.
    auto chunk = [&](const std::string& type, const std::string& data) {
        std::string body = type + data;
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
    };
    std::string raw;
    // Each scanline is one filter byte plus three bytes per pixel; a 64 x 64 picture is 64 * 193 =
    // 12352 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    std::mt19937 rng(seed);
    for (unsigned y = 0; y < height; ++y) {
        // Filter type 0 (None), so the bytes that follow are the pixels exactly as written.
        raw += '\0';
        for (unsigned x = 0; x < width; ++x) {
            if (noise) {
                // One 32-bit draw supplies all three channels of a pixel; its top byte is dropped.
                std::uint32_t v = rng();
                raw += static_cast<char>(v);
                raw += static_cast<char>(v >> 8);
                raw += static_cast<char>(v >> 16);
            } else {
                // The colour depends on the seed, so plain pictures on different slides differ;
                // seed 3 gives 190, 120, 110. Larger seeds wrap, since only the low byte is kept.
                raw += static_cast<char>(40 + seed * 50);
                raw += static_cast<char>(120);
                raw += static_cast<char>(200 - seed * 30);
            }
        }
    }
    // compressBound is zlib's worst-case output size, so compress2 cannot run out of room. Level 0
    // stores noisy data uncompressed; level 6 is used for plain colour.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string idat(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), noise ? 0 : 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // Shrinks the buffer to the byte count that compress2 reported.
    idat.resize(size);
    // Bit depth 8, colour type 2 (truecolour RGB), then compression, filter and interlace methods
    // all 0.
    std::string ihdr = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
    // The eight-byte PNG signature, followed by exactly one IDAT chunk.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// The template presentation's parts, by name.
inline std::map<std::string, std::string> TemplateParts()
{
    // ReadZip reads from a path, so the embedded template bytes are first written to a file in a
    // temporary folder.
    std::size_t size = 0;
    const unsigned char* data = TemplatePackageData(&size);
    TempDir dir;
    WriteFileBytes(dir / "template.pptx", std::string(reinterpret_cast<const char*>(data), size));
    std::map<std::string, std::string> parts;
    // Should a name occur twice, the later entry overwrites the earlier one.
    for (auto& e : ReadZip((dir / "template.pptx").string()))
        parts[e.name] = std::move(e.content);
    return parts;
}

// Inserts before the first occurrence of tag only; throws when the tag is absent instead of
// leaving the part unchanged.
inline void InsertBefore(std::string& text, const std::string& tag, const std::string& what)
{
    std::size_t at = text.find(tag);
    if (at == std::string::npos)
        throw std::runtime_error("template part without " + tag);
    text.insert(at, what);
}

// Only slides 1 to slides are built, so a pictures value above slides adds nothing more.
struct DeckOptions {
    int slides = 3;
    int pictures = 0;            // the first `pictures` slides get a picture each
    unsigned pictureSide = 64;   // pixels
    bool noisyPictures = false;  // incompressible pictures, for size
};

// The bytes of the named file of a deck, for tests that change a deck's parts.
inline std::string& PartOf(std::vector<zip_builder::ArchiveFile>& files, const std::string& name)
{
    // Returns a reference to the first file with that name, so the caller edits the deck in place.
    for (auto& f : files)
        if (f.name == name)
            return f.bytes;
    throw std::runtime_error("no part " + name);
}

// The deck's files in package order: the content types first, then every other part.
inline std::vector<zip_builder::ArchiveFile> MakeDeck(const DeckOptions& options)
{
    // Generated slides are written over the template's parts of the same name, so the template's
    // slide 1 is replaced rather than kept.
    auto parts = TemplateParts();
    const std::string ns =
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const std::string relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

    // Three accumulators: list holds the sldId entries, presRels the presentation's slide
    // relationships, and types the content-type additions.
    std::string list, presRels, types;
    for (int k = 1; k <= options.slides; ++k) {
        const std::string n = std::to_string(k);
        const bool picture = k <= options.pictures;
        std::string slide =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld " + ns +
            "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
            "<p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
            "</p:cNvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
            "<a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Slide " + n + "</a:t></a:r></a:p></p:txBody></p:sp>";
        // The blip's r:embed="rId2" must match the image relationship added to this slide's rels
        // below.
        if (picture)
            slide += "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture " + n +
                     "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/><a:stretch>"
                     "<a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"1524000\" y=\"2286000\"/>"
                     "<a:ext cx=\"3048000\" cy=\"2286000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
                     "</p:spPr></p:pic>";
        slide += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
        parts["ppt/slides/slide" + n + ".xml"] = slide;

        // Every slide points to the template's slideLayout6 as rId1.
        std::string rels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
            relType + "slideLayout\" Target=\"../slideLayouts/slideLayout6.xml\"/>";
        if (picture) {
            rels += "<Relationship Id=\"rId2\" Type=\"" + relType + "image\" Target=\"../media/image" + n + ".png\"/>";
            parts["ppt/media/image" + n + ".png"] =
                Png(options.pictureSide, options.pictureSide, options.noisyPictures, static_cast<unsigned>(k));
        }
        parts["ppt/slides/_rels/slide" + n + ".xml.rels"] = rels + "</Relationships>";

        // Slide k gets sldId 255 + k and relationship rId(100 + k); for slide 3 that is id 258 and
        // rId103.
        list += "<p:sldId id=\"" + std::to_string(255 + k) + "\" r:id=\"rId" + std::to_string(100 + k) + "\"/>";
        presRels += "<Relationship Id=\"rId" + std::to_string(100 + k) + "\" Type=\"" + relType +
                    "slide\" Target=\"slides/slide" + n + ".xml\"/>";
        // No override is added for slide 1, so the template's content types must already declare
        // slide1.xml.
        if (k > 1)
            types += "<Override PartName=\"/ppt/slides/slide" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
    }
    // A single png Default covers every picture, and it is added only when at least one slide has
    // a picture.
    if (options.pictures > 0)
        types += "<Default Extension=\"png\" ContentType=\"image/png\"/>";

    std::string& presentation = parts.at("ppt/presentation.xml");
    // Both tags must be present; otherwise the slide list cannot be replaced.
    std::size_t a = presentation.find("<p:sldIdLst>"), b = presentation.find("</p:sldIdLst>");
    if (a == std::string::npos || b == std::string::npos)
        throw std::runtime_error("template presentation without a slide list");
    // 12 is the length of "<p:sldIdLst>"; only the text between the two tags is replaced, and the
    // tags themselves stay.
    presentation.replace(a + 12, b - a - 12, list);
    // The template's slide relationship (rId2) would name slide 1 twice: give it up.
    std::string& rels = parts.at("ppt/_rels/presentation.xml.rels");
    std::size_t r = rels.find("Id=\"rId2\"");
    if (r != std::string::npos) {
        // Erases the whole element, from the nearest "<Relationship " before the Id up to its
        // closing "/>", which assumes the element is self-closing.
        std::size_t start = rels.rfind("<Relationship ", r), end = rels.find("/>", r) + 2;
        rels.erase(start, end - start);
    }
    InsertBefore(rels, "</Relationships>", presRels);
    InsertBefore(parts.at("[Content_Types].xml"), "</Types>", types);
    // The template's notes slide belongs to its own first slide, which is replaced.
    parts.erase("ppt/notesSlides/notesSlide1.xml");
    parts.erase("ppt/notesSlides/_rels/notesSlide1.xml.rels");
    // Without the notes slide part, its content-type override would name a part the package no
    // longer has.
    std::string& ct = parts.at("[Content_Types].xml");
    std::size_t notes = ct.find("<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\"");
    if (notes != std::string::npos)
        ct.erase(notes, ct.find("/>", notes) + 2 - notes);

    std::vector<zip_builder::ArchiveFile> files;
    // The content types go first; the other parts follow in the map's name order.
    files.push_back({"[Content_Types].xml", parts.at("[Content_Types].xml"), true, false});
    for (auto& [name, bytes] : parts)
        if (name != "[Content_Types].xml")
            files.push_back({name, bytes, true, false});
    return files;
}

}  // namespace deck_builder
