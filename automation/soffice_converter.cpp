// Headless LibreOffice conversions to PDF: spawned in a process group of their own so that a
// time-out or the end of the renderer can kill soffice with every process it started.
#include "automation/soffice_converter.h"

#include "automation/pdf_deck.h"
#include "automation/render_folder.h"
#include "automation/soffice_process.h"

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The PDF export keeps hidden slides, so the page count is the deck's slide count.
const char kConvertTo[] =
    "pdf:impress_pdf_Export:{\"ExportHiddenSlides\":{\"type\":\"boolean\",\"value\":\"true\"}}";

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// LibreOffice's time grows with the slides it lays out and the bytes it reads, and a busy
// machine stretches both several times over.
constexpr std::chrono::milliseconds kTimePerSlide = std::chrono::seconds(5);
constexpr std::chrono::milliseconds kTimePerMiB = std::chrono::seconds(5);
// How long Stop may go unnoticed while soffice works.
constexpr long long kStopPollMs = 100;

std::chrono::milliseconds ConversionLimit(std::chrono::milliseconds base, const std::string& package)
{
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(package, ec);
    const long long mib = ec ? 0 : static_cast<long long>(bytes >> 20);
    const int slides = std::max(0, ListedSlideCount(package));
    return base + kTimePerSlide * slides + kTimePerMiB * mib;
}

// Waits until the process has ended (leaving it unreaped), the time is up or running reads 0.
bool WaitForExit(pid_t pid, std::chrono::milliseconds limit, const std::atomic<int>* running)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int pidfd = OpenPidFd(pid);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (running && running->load() == 0)) {
            if (pidfd >= 0)
                close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd pfd{pidfd, POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), kStopPollMs)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left.count(), 10)));
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return true;
}

// A new folder (mode 0700) named prefix followed by six random characters; ends in "/".
std::string MakePrivateFolder(const std::string& prefix)
{
    std::string pattern = prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return std::string();
    return std::string(buffer.data()) + "/";
}

}  // namespace

std::string FindSoffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice")).toStdString();
}

SofficeConverter::SofficeConverter(std::string sofficePath, std::string workRoot,
                                   std::chrono::milliseconds timeLimit, std::string profileSeed,
                                   const std::atomic<int>* running)
    : m_soffice(std::move(sofficePath))
    , m_timeLimit(timeLimit)
    , m_seed(std::move(profileSeed))
    , m_running(running)
{
    m_folder = MakeRenderFolder(workRoot, &m_lockFd);
    // Folders of renderers whose process was killed go at the next start of one.
    RemoveAbandonedRenderFolders(workRoot);
    if (!m_folder.empty())
        mkdir((m_folder + "tmp").c_str(), 0700);
}

SofficeConverter::~SofficeConverter()
{
    if (!m_folder.empty()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
}

bool SofficeConverter::ConvertToPdf(const std::string& input, std::string* pdfPath)
{
    if (m_folder.empty() || m_soffice.empty() || Stopped())
        return false;
    std::error_code ec;
    const fs::path source = fs::absolute(input, ec);
    if (ec || !fs::is_regular_file(source, ec))
        return false;
    // Each conversion gets its own output folder: two inputs may share a file name.
    const std::string outDir = m_folder + "pdf" + std::to_string(++m_conversions);
    fs::create_directory(outDir, ec);
    if (ec)
        return false;
    PrepareProfile();
    if (!RunSoffice(source.string(), outDir, ConversionLimit(m_timeLimit, source.string())))
        return false;
    const fs::path pdf = fs::path(outDir) / source.filename().replace_extension(".pdf");
    if (!fs::is_regular_file(pdf, ec))
        return false;
    KeepProfileAsSeed();
    *pdfPath = pdf.string();
    return true;
}

void SofficeConverter::PrepareProfile()
{
    if (m_profileReady)
        return;
    m_profileReady = true;
    if (m_seed.empty())
        return;
    // Only a real folder of ours is copied, never through a symbolic link.
    struct stat st{};
    if (lstat(m_seed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return;
    std::error_code ec;
    fs::copy(m_seed, m_folder + "profile", fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        ResetProfile();
}

void SofficeConverter::KeepProfileAsSeed()
{
    std::error_code ec;
    if (m_seed.empty() || fs::exists(fs::symlink_status(m_seed, ec)))
        return;
    // Copied under a name of its own and renamed into place, so that no one ever copies a
    // half-written seed; when another process was first, its seed stays.
    const std::string partial = MakePrivateFolder(m_seed + ".part-");
    if (partial.empty())
        return;
    fs::copy(m_folder + "profile", partial + "profile", fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             ec);
    if (!ec)
        fs::rename(partial + "profile", m_seed, ec);
    fs::remove_all(partial, ec);
}

bool SofficeConverter::RunSoffice(const std::string& input, const std::string& outDir,
                                  std::chrono::milliseconds limit)
{
    const std::string profile = "-env:UserInstallation=" + FileUrl(m_folder + "profile");
    const std::vector<std::string> args = {m_soffice, "--headless", "--norestore", "--nologo",
                                           "--nodefault", "--nolockcheck", profile, "--convert-to",
                                           kConvertTo, "--outdir", outDir, input};
    bool pastAscii = false;
    for (const std::string& path : {m_folder, outDir, input})
        pastAscii = pastAscii || std::any_of(path.begin(), path.end(), [](char c) { return (c & 0x80) != 0; });
    const pid_t pid = StartGuardedSoffice(args, SofficeEnvironment(m_folder + "tmp", pastAscii));
    if (pid < 0)
        return false;

    const bool finished = WaitForExit(pid, limit, m_running);
    // The leader is still unreaped, so its group id cannot have been reused: whatever the
    // conversion left in the group goes with it.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) {
        // A profile abandoned mid-write may not start again.
        ResetProfile();
        return false;
    }
    return true;
}

void SofficeConverter::ResetProfile()
{
    std::error_code ec;
    fs::remove_all(m_folder + "profile", ec);
    m_profileReady = true;  // a fresh profile from here on
}
