// The package archive writer: writes the rebuilt tree as a ZIP package with minizip, counting
// the files first so that the progress bar has its range before the first one is added.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/zip64_end_records.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

namespace {

// The archive handle that the walk passes around: minizip's handle and whether anything
// went wrong while writing, in which case the archive is removed instead of reported.
struct ArchiveSink {
    zipFile zip = nullptr;
    bool failed = false;
    std::vector<char> buffer;
};

void SetPos(ProgressBar* progress, int position)
{
    if (progress != nullptr)
        progress->SetPos(position);
}

// Entry names are 8-bit in the archive. Paths here are UTF-8 whose characters stand for the
// bytes of the names the scanner found (Latin-1), so each character goes back to its byte; a
// name with a character beyond U+00FF, or bytes that are not UTF-8, cannot be converted.
bool ToArchiveName(const std::string& path, std::string& name)
{
    name.clear();
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x80) {
            name += c == '\\' ? '/' : static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < path.size() &&
                   (static_cast<unsigned char>(path[i + 1]) & 0xC0) == 0x80) {
            name += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(path[i + 1]) & 0x3F));
            ++i;
        } else {
            return false;
        }
    }
    return !name.empty() && name.size() <= 0xFFFF;
}

// Formats that are compressed already gain nothing from Deflate; they are stored, which
// every ZIP reader accepts and which costs no time.
bool IsCompressedFormat(const std::string& name)
{
    static const char* const kStored[] = {"jpg", "jpeg", "png", "gif", "tif", "tiff", "mp4", "m4v", "m4a",
                                          "mp3", "mov", "wmv", "wma", "avi", "mpg", "mpeg", "zip",
                                          "docx", "xlsx", "pptx", "docm", "xlsm", "pptm", "gz", "webp"};
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = AsciiLower(name.substr(dot + 1));
    for (const char* candidate : kStored)
        if (ext == candidate)
            return true;
    return false;
}

zip_fileinfo FileInfo(const std::string& path)
{
    zip_fileinfo info{};
    struct stat st {};
    std::time_t when = ::stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm local{};
    ::localtime_r(&when, &local);
    // The DOS date holds the years 1980 to 2107 only.
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) {
        local = std::tm{};
        local.tm_year = year < 1980 ? 80 : 207;
        local.tm_mday = year < 1980 ? 1 : 31;
        local.tm_mon = year < 1980 ? 0 : 11;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

// Adds one file as one entry. A file that cannot be opened or whose name cannot be written
// is left out and the walk goes on; a failure after the entry was begun would leave a
// damaged entry, so it marks the archive as failed.
void AddFile(ArchiveSink& sink, const std::string& entryName, const std::string& path)
{
    if (sink.zip == nullptr || sink.failed)
        return;
    std::string name;
    if (!ToArchiveName(entryName, name))
        return;
    File in;
    if (!in.Open(path, File::modeRead))
        return;
    try {
        const std::uint64_t size = in.GetLength();
        const bool store = IsCompressedFormat(name);
        const zip_fileinfo info = FileInfo(path);
        if (zipOpenNewFileInZip3_64(sink.zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    store ? 0 : Z_DEFLATED, store ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    size >= 0xFFFFFFFFull ? 1 : 0) != ZIP_OK) {
            sink.failed = true;
            return;
        }
        if (sink.buffer.empty())
            sink.buffer.resize(1 << 20);
        for (;;) {
            std::size_t got = in.Read(sink.buffer.data(), sink.buffer.size());
            if (got == 0)
                break;
            if (zipWriteInFileInZip(sink.zip, sink.buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
                sink.failed = true;
                break;
            }
        }
        if (zipCloseFileInZip(sink.zip) != ZIP_OK)
            sink.failed = true;
    } catch (const FileException&) {
        sink.failed = true;
    } catch (const std::bad_alloc&) {
        sink.failed = true;
    }
}

}  // namespace

int CTarnSlidemendDlgProjApp::WritePackageArchive(std::string archivePath, std::string folder,
                                                  ProgressBar* progress)
{
    const int total = CountPackageFiles(folder, progress);
    if (progress != nullptr) {
        progress->SetRange32(0, total);
        progress->SetPos(0);
    }
    m_bAddToArchive = 1;
    m_nFileCounter = 0;

    std::vector<FindEntry> entries;
    if (!ListFolder(folder, entries))
        return 0;

    ArchiveSink sink;
    sink.zip = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    // The writer reports success only for a package that was written whole (or cut short by a
    // stop); a package that could not be created or written is removed and reported as failed.
    if (sink.zip == nullptr)
        return 0;

    for (const FindEntry& e : entries) {
        if (m_bRunning.load() == 0)
            break;
        if (e.isSymlink)
            continue;
        if (e.isFolder) {
            AddFolderToArchive(&sink, e.name, folder + "/" + e.name, progress);
            continue;
        }
        AddFile(sink, e.name, folder + "/" + e.name);
        ++m_nFileCounter;
        SetPos(progress, m_nFileCounter);
    }

    if (zipClose(sink.zip, nullptr) != ZIP_OK || !CompleteZip64EndRecords(archivePath))
        sink.failed = true;
    if (sink.failed) {
        std::remove(archivePath.c_str());
        return 0;
    }
    return 1;
}

int CTarnSlidemendDlgProjApp::CountPackageFiles(std::string folder, ProgressBar* progress)
{
    SetPos(progress, 0);
    m_nFileCounter = 0;
    m_bAddToArchive = 0;
    std::vector<FindEntry> entries;
    if (!ListFolder(folder, entries))
        return m_nFileCounter;
    for (const FindEntry& e : entries) {
        if (e.isSymlink)
            continue;
        if (e.isFolder)
            AddFolderToArchive(nullptr, e.name, folder + "/" + e.name, progress);
        else
            ++m_nFileCounter;
    }
    return m_nFileCounter;
}

void CTarnSlidemendDlgProjApp::AddFolderToArchive(void* archive, std::string prefix, std::string folder,
                                                  ProgressBar* progress)
{
    std::vector<FindEntry> entries;
    if (!ListFolder(folder, entries))
        return;
    for (const FindEntry& e : entries) {
        if (m_bRunning.load() == 0)
            break;
        if (e.isSymlink)
            continue;
        const std::string entryName = prefix + "/" + e.name;
        if (e.isFolder) {
            AddFolderToArchive(archive, entryName, folder + "/" + e.name, progress);
        } else if (m_bAddToArchive == 0) {
            ++m_nFileCounter;
        } else {
            if (archive != nullptr)
                AddFile(*static_cast<ArchiveSink*>(archive), entryName, folder + "/" + e.name);
            ++m_nFileCounter;
            SetPos(progress, m_nFileCounter);
        }
    }
}
