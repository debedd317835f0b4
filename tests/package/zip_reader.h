// Reads a whole ZIP archive back with minizip's reader, for tests of what was written.
#pragma once

#include <minizip/unzip.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct ReadEntry {
    std::string name;  // raw 8-bit name as stored
    int method = -1;   // 0 stored, 8 deflated
    std::string content;
    unsigned long dosDate = 0;
};

// The entries in archive order, each read through its CRC check. Throws when the archive or
// any entry cannot be read.
inline std::vector<ReadEntry> ReadZip(const std::string& path)
{
    std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(path.c_str()), &unzClose);
    if (!zip)
        throw std::runtime_error("not a ZIP archive: " + path);
    std::vector<ReadEntry> entries;
    int rc = unzGoToFirstFile(zip.get());
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char name[65536];
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw std::runtime_error("bad central entry");
        ReadEntry entry;
        entry.name.assign(name, info.size_filename);
        entry.method = static_cast<int>(info.compression_method);
        entry.dosDate = info.dosDate;
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            throw std::runtime_error("cannot open entry " + entry.name);
        char buffer[65536];
        int got;
        while ((got = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0)
            entry.content.append(buffer, static_cast<std::size_t>(got));
        // unzCloseCurrentFile reports a CRC mismatch once the whole entry was read.
        if (got < 0 || unzCloseCurrentFile(zip.get()) != UNZ_OK)
            throw std::runtime_error("bad data in entry " + entry.name);
        entries.push_back(std::move(entry));
        rc = unzGoToNextFile(zip.get());
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        throw std::runtime_error("bad central directory");
    return entries;
}
