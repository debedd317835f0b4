// pack_template: packs the template presentation's readable part sources into the ZIP package
// that the program carries, and writes that package as a C++ byte array to compile in.
//
// usage: pack_template MANIFEST SOURCE_DIR OUT_PACKAGE OUT_CPP
//
// Each XML part is written as its declaration, CR LF, then the whole document on one line: the
// source lines are trimmed and joined, with one blank between two lines only where neither side
// is a tag boundary (an attribute list continued on the next line). Text content must therefore
// never be broken across source lines.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char kDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kFlags = 6;
constexpr std::uint16_t kDosTime = 0;        // 00:00:00
constexpr std::uint16_t kDosDate = 0x0021;   // 1980-01-01
constexpr std::uint16_t kGrowthHintId = 0xA220;
constexpr std::uint16_t kGrowthHintSignature = 0xA028;

struct Entry {
    std::string name;
    bool deflate = true;
    unsigned growthHint = 0;  // whole extra field size, 0 for none
    std::string source;
    std::string content;      // the part's bytes as they go into the package
    std::string data;         // as stored in the archive
    std::uint32_t crc = 0;
    std::uint32_t offset = 0;
};

[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error(message);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        Fail("cannot write " + path);
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Trim(const std::string& line)
{
    const char* blanks = " \t\r";
    auto first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    auto last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

bool IsValidUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t'))
            return false;
        if (i + static_cast<std::size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 0x2)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Declaration, CR LF, then the document on one line.
std::string FlattenXml(const std::string& source, const std::string& name)
{
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0)
        Fail(name + ": byte-order mark in the source");
    if (!IsValidUtf8(source))
        Fail(name + ": not UTF-8 text");
    std::istringstream in(source);
    std::string line;
    std::getline(in, line);
    if (Trim(line) != kDeclaration)
        Fail(name + ": the first line must be the standalone UTF-8 declaration");
    std::string body;
    while (std::getline(in, line)) {
        std::string piece = Trim(line);
        if (piece.empty())
            continue;
        if (!body.empty() && body.back() != '>' && piece.front() != '<')
            body += ' ';
        body += piece;
    }
    if (body.empty() || body.front() != '<' || body.back() != '>')
        Fail(name + ": no document after the declaration");
    return std::string(kDeclaration) + "\r\n" + body;
}

std::string RawDeflate(const std::string& raw, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("deflateInit2 failed");
    std::string out(deflateBound(&zs, static_cast<uLong>(raw.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        Fail("deflate failed");
    return out;
}

std::vector<Entry> ReadManifest(const std::string& manifestPath, const std::string& sourceDir)
{
    std::istringstream in(ReadAll(manifestPath));
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream fields(line);
        Entry e;
        std::string method, source;
        if (!(fields >> e.name >> method >> e.growthHint >> source))
            Fail("manifest line not understood: " + line);
        if (method != "deflate" && method != "stored")
            Fail("unknown method " + method);
        if (e.growthHint != 0 && (e.growthHint < 8 || e.growthHint > 0xFFFF))
            Fail("growth hint size out of range for " + e.name);
        e.deflate = method == "deflate";
        e.source = sourceDir + "/" + (source == "=" ? e.name : source);
        entries.push_back(std::move(e));
    }
    if (entries.empty())
        Fail("empty manifest");
    return entries;
}

void Put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The Open Packaging growth hint: room reserved for a part to grow in place.
std::string GrowthHint(unsigned size)
{
    std::string extra;
    Put16(extra, kGrowthHintId);
    Put16(extra, size - 4);
    Put16(extra, kGrowthHintSignature);
    Put16(extra, size - 8);
    extra.append(size - 8, '\0');
    return extra;
}

void Prepare(Entry& e)
{
    std::string raw = ReadAll(e.source);
    bool xml = EndsWith(e.name, ".xml") || EndsWith(e.name, ".rels");
    e.content = xml ? FlattenXml(raw, e.name) : raw;
    e.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
    if (!e.deflate) {
        e.data = e.content;
        return;
    }
    // A deflated entry whose two sizes are equal would be copied raw by the scanner.
    for (int level = 9; level >= 1; --level) {
        e.data = RawDeflate(e.content, level);
        if (e.data.size() != e.content.size())
            return;
    }
    Fail(e.name + ": no deflate level gives a size different from the part's size");
}

std::size_t CountOf(const std::string& haystack, const std::string& needle)
{
    std::size_t count = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1))
        ++count;
    return count;
}

// The fields a local header and its central-directory record share, from "version needed"
// through the name length.
void PutSharedHeaderFields(std::string& zip, const Entry& e)
{
    Put16(zip, kVersionNeeded);
    Put16(zip, kFlags);
    Put16(zip, e.deflate ? 8 : 0);
    Put16(zip, kDosTime);
    Put16(zip, kDosDate);
    Put32(zip, e.crc);
    Put32(zip, static_cast<std::uint32_t>(e.data.size()));
    Put32(zip, static_cast<std::uint32_t>(e.content.size()));
    Put16(zip, static_cast<unsigned>(e.name.size()));
}

std::string BuildArchive(std::vector<Entry>& entries)
{
    std::string zip;
    for (Entry& e : entries) {
        if (zip.size() > 0xFFFFFFF0u || e.name.size() > 0xFFFF)
            Fail("archive too large");
        e.offset = static_cast<std::uint32_t>(zip.size());
        std::string extra = e.growthHint ? GrowthHint(e.growthHint) : std::string();
        Put32(zip, 0x04034b50);
        PutSharedHeaderFields(zip, e);
        Put16(zip, static_cast<unsigned>(extra.size()));
        zip += e.name;
        zip += extra;
        zip += e.data;
    }
    auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    for (const Entry& e : entries) {
        Put32(zip, 0x02014b50);
        Put16(zip, kVersionNeeded);  // made by: version 2.0, MS-DOS attributes
        PutSharedHeaderFields(zip, e);
        Put16(zip, 0);  // extra field: the growth hint lives in the local header only
        Put16(zip, 0);  // comment
        Put16(zip, 0);  // disk
        Put16(zip, 0);  // internal attributes
        Put32(zip, 0);  // external attributes
        Put32(zip, e.offset);
        zip += e.name;
    }
    auto directorySize = static_cast<std::uint32_t>(zip.size() - directoryOffset);
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<unsigned>(entries.size()));
    Put16(zip, static_cast<unsigned>(entries.size()));
    Put32(zip, directorySize);
    Put32(zip, directoryOffset);
    Put16(zip, 0);  // no archive comment

    // The program's own scanner finds entries by their signatures alone, so no part's data
    // may happen to hold one.
    if (CountOf(zip, std::string("PK\x03\x04", 4)) != entries.size() ||
        CountOf(zip, std::string("PK\x01\x02", 4)) != entries.size())
        Fail("a header signature occurs inside an entry's data");
    return zip;
}

std::string AsCpp(const std::string& zip)
{
    std::string out =
        "// Generated by pack_template from resources/template; do not edit.\n"
        "#include \"package/template_resource.h\"\n\n"
        "namespace {\n\nconst unsigned char kTemplatePackage[] = {\n";
    char buffer[16];
    for (std::size_t i = 0; i < zip.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s0x%02x,", i % 16 == 0 ? "    " : " ",
                      static_cast<unsigned char>(zip[i]));
        out += buffer;
        if (i % 16 == 15 || i + 1 == zip.size())
            out += '\n';
    }
    out += "};\n\n}  // namespace\n\n"
           "const unsigned char* TemplatePackageData(std::size_t* size)\n{\n"
           "    if (size != nullptr)\n"
           "        *size = sizeof kTemplatePackage;\n"
           "    return kTemplatePackage;\n}\n";
    return out;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fputs("usage: pack_template MANIFEST SOURCE_DIR OUT_PACKAGE OUT_CPP\n", stderr);
        return 2;
    }
    try {
        std::vector<Entry> entries = ReadManifest(argv[1], argv[2]);
        for (Entry& e : entries)
            Prepare(e);
        std::string zip = BuildArchive(entries);
        WriteAll(argv[3], zip);
        WriteAll(argv[4], AsCpp(zip));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack_template: %s\n", e.what());
        return 1;
    }
    return 0;
}
