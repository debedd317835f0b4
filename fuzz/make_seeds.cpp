// Writes the fuzzer's seed archives into a folder: small crafted entries of every kind the
// scanner handles, a real minizip archive and one that spans a chunk boundary.
#include "tests/support/zip_builder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace zip_builder;
namespace fs = std::filesystem;

namespace {

void Save(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    // Writes the bytes verbatim, replacing any earlier file of that name.
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(std::size_t size)
{
    // Repeats numbered tags until the text reaches size, then cuts it. For example, Text(10) gives
    // "<p:sld>0</".
    std::string out;
    for (int i = 0; out.size() < size; ++i)
        out += "<p:sld>" + std::to_string(i) + "</p:sld>";
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_make_seeds FOLDER\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const std::string end("PK\x01\x02", 4);

    Save(folder, "stored_deflated", BuildArchive({StoredEntry("[Content_Types].xml", Text(300)),
                                                  DeflatedEntry("ppt/slides/slide1.xml", Text(4000))}));
    LocalEntry dd = DeflatedEntry("ppt/dd.xml", Text(2000));
    // Flag bit 3 moves the CRC and sizes into a data descriptor. The descriptor is built from the
    // real values before the next line zeros them in the header.
    dd.flags = 8;
    dd.descriptor = DataDescriptor(dd.crc, dd.compressedSize, dd.uncompressedSize);
    dd.crc = dd.compressedSize = dd.uncompressedSize = 0;
    Save(folder, "descriptor", Concat({dd}) + end);
    LocalEntry z64 = DeflatedEntry("ppt/z64.xml", Text(3000));
    // Version 45 is the ZIP64 version needed. A compressed size of 0xFFFFFFFF sends readers to the
    // ZIP64 extra for the real sizes.
    z64.version = 45;
    z64.extra = Zip64Extra(z64.uncompressedSize, z64.compressedSize);
    z64.compressedSize = 0xFFFFFFFF;
    LocalEntry z64dd = DeflatedEntry("ppt/z64dd.xml", Text(1000));
    z64dd.version = 45;
    z64dd.flags = 8;
    z64dd.descriptor = Zip64DataDescriptor(z64dd.crc, z64dd.compressedSize, z64dd.uncompressedSize);
    z64dd.crc = z64dd.compressedSize = z64dd.uncompressedSize = 0;
    Save(folder, "zip64", Concat({z64, z64dd}) + end);
    // The names cover parent steps, backslashes, an absolute path, dot and doubled separators, a
    // 0xE9 byte and a folder entry.
    Save(folder, "names", BuildArchive({StoredEntry("../up.txt", "x"), StoredEntry("a\\..\\..\\b", "x"),
                                        StoredEntry("/abs", "x"), StoredEntry("a/./b//c\xE9.txt", "x"),
                                        StoredEntry("a/b\\c", "x"), StoredEntry("dir/", "")}));
    // 4 MiB of zeros deflate to little, while the header declares only 100 uncompressed bytes.
    LocalEntry bomb = DeflatedEntry("bomb.bin", std::string(4 << 20, '\0'));
    bomb.uncompressedSize = 100;
    Save(folder, "bomb", Concat({bomb}) + end);
    // minizip writes to a temporary file, which is read back whole and removed.
    Save(folder, "minizip.pptx", [&] {
        const fs::path tmp = folder / "minizip.tmp";
        WriteArchive(tmp, {{"[Content_Types].xml", Text(500), true, false},
                           {"ppt/media/image1.png", Text(20000), false, false},
                           {"ppt/slides/slide1.xml", Text(30000), true, true}});
        std::ifstream in(tmp, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(tmp);
        return bytes;
    }());
    // A header on the first chunk's last tested offset, seen by both chunks.
    std::string boundary(1048576 - 31, 'x');
    // The 1048545 filler bytes put the header's first byte 31 bytes before the 1 MiB mark, with
    // 200 bytes after the entry.
    boundary += StoredEntry("edge.txt", Text(100)).Bytes() + std::string(200, 'y');
    Save(folder, "chunk_boundary", boundary);
    return 0;
}
