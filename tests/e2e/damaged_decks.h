// A set of damaged decks of our own for batch tests and benchmarks: decks of a few slides
// with pictures, each cut short so that its central directory and its last parts are gone.
#pragma once

#include "tests/e2e/deck_builder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace damaged_decks {

// Writes `count` decks named "deck<k>.pptx" into folder and returns their paths. Deck k has
// 3 + k % 5 slides, a picture on each of the first two, and keeps only the first
// 75 + (k * 7) % 20 per cent of its bytes, so its central directory and its last parts are gone.
inline std::vector<std::filesystem::path> Make(const std::filesystem::path& folder, int count)
{
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> decks;
    for (int k = 0; k < count; ++k) {
        deck_builder::DeckOptions options;
        options.slides = 3 + k % 5;
        options.pictures = 2;
        options.pictureSide = 48 + 8 * static_cast<unsigned>(k % 4);
        const std::filesystem::path whole = folder / ("whole" + std::to_string(k) + ".zip");
        zip_builder::WriteArchive(whole, deck_builder::MakeDeck(options));
        std::string bytes = ReadFileBytes(whole);
        std::filesystem::remove(whole);
        bytes.resize(bytes.size() * static_cast<std::size_t>(75 + (k * 7) % 20) / 100);
        const std::filesystem::path deck = folder / ("deck" + std::to_string(k) + ".pptx");
        WriteFileBytes(deck, bytes);
        decks.push_back(deck);
    }
    return decks;
}

}  // namespace damaged_decks
