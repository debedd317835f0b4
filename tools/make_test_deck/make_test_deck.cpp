// make_test_deck: writes a damaged deck of our own (the template grown to titled slides with
// pictures, its central directory wiped) for the scripted GUI run and the benchmarks.
#include "tests/e2e/deck_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Zeroes everything from the central directory on, as a transfer cut short and padded does.
std::string WipeCentralDirectory(std::string bytes)
{
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 20 > bytes.size())
        return bytes;
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i)
        offset = offset << 8 | static_cast<unsigned char>(bytes[end + 16 + i]);
    if (offset < bytes.size())
        std::fill(bytes.begin() + offset, bytes.end(), '\0');
    return bytes;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 4) {
        std::fputs("usage: make_test_deck OUT.pptx [SLIDES [PICTURES]]\n", stderr);
        return 2;
    }
    deck_builder::DeckOptions options;
    options.slides = argc > 2 ? std::atoi(argv[2]) : 5;
    options.pictures = argc > 3 ? std::atoi(argv[3]) : 2;
    options.pictureSide = 96;
    if (options.slides < 1 || options.pictures < 0 || options.pictures > options.slides) {
        std::fputs("make_test_deck: SLIDES must be 1 or more and PICTURES at most SLIDES\n", stderr);
        return 2;
    }
    try {
        TempDir dir;
        zip_builder::WriteArchive(dir / "deck.pptx", deck_builder::MakeDeck(options));
        WriteFileBytes(argv[1], WipeCentralDirectory(ReadFileBytes(dir / "deck.pptx")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_deck: %s\n", e.what());
        return 1;
    }
    return 0;
}
