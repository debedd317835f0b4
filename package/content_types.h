// The content types of the rebuilt package: what "[Content_Types].xml" declares, and the
// declarations added for the parts of the rebuilt tree that it leaves out.
#pragma once

#include <map>
#include <string>

// The Default and Override elements of a content-types text. Extensions and part names are
// kept as packages compare them: ASCII letters in lower case, percent escapes decoded.
class ContentTypeDeclarations {
public:
    explicit ContentTypeDeclarations(const std::string& text);

    bool HasOverride(const std::string& partName) const;  // "/ppt/slides/slide1.xml"
    bool HasDefault(const std::string& extension) const;  // "png"
    // The type a Default gives the extension; empty when there is none.
    std::string DefaultType(const std::string& extension) const;

    // The element's text, recorded as declared; one per part name or extension.
    std::string AddOverride(const std::string& partName, const std::string& contentType);
    std::string AddDefault(const std::string& extension, const std::string& contentType);

private:
    std::map<std::string, std::string> m_defaults;
    std::map<std::string, std::string> m_overrides;
};

// Declares every part of the rebuilt tree in folder + "/[Content_Types].xml": a part of a kind
// that presentations name by folder and number (slides, layouts, masters, themes, charts, ...)
// without an Override of its own gets one with its kind's type, since a Default only gives it
// its extension's; any other part that nothing covers gets a Default for its extension (an
// Override when it has none). The elements go in before the first "</Types>", and whatever
// followed that end tag, which no reader takes for part of the document, is left out. A file
// that is missing or has no "</Types>" stays as it is; a failed write throws FileException.
void DeclareEveryPart(const std::string& folder);
