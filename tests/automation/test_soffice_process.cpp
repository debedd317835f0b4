// The renderer's LibreOffice child with real soffice: it dies with the process that started
// it, keeps its temporary files in the renderer's folder, gets its profile path intact without
// a locale, and the folder of a killed renderer goes at the next start.
#include "automation/soffice_converter.h"
#include "tests/automation/minimal_deck.h"
#include "tests/automation/process_check.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::set<std::string> Names(const fs::path& folder, const std::string& prefix = "")
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.insert(name);
    }
    return names;
}

// True while the process is stopped.
bool Stopped(int pid)
{
    std::string stat;
    try {
        stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    } catch (...) {
        return false;
    }
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// The id of soffice.bin working under root once the hold has stopped it (0 when none was held
// in time). Held, it cannot get any further, however fast or slow the machine is.
int WaitForHeldSofficeBin(const fs::path& root)
{
    const auto deadline = std::chrono::steady_clock::now() + 5min;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& process : ProcessesMentioning(root.string()))
            if (process.find("soffice.bin") != std::string::npos && Stopped(std::stoi(process)))
                return std::stoi(process);
        std::this_thread::sleep_for(20ms);
    }
    return 0;
}

// Reaps every child of this process; false when some still run after the time given.
bool AllChildrenEnded(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid < 0 && errno == ECHILD)
            return true;
        if (pid == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }
}

// Sets an environment variable (or removes it, with no value) until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class SofficeChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        soffice = FindSoffice();
        if (soffice.empty())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed";
        std::vector<minimal_deck::Slide> slides;
        for (int i = 1; i <= 300; ++i)
            slides.push_back({"Slide " + std::to_string(i)});
        minimal_deck::Write(deck, slides);
        // soffice with the hold loaded: its soffice.bin stops itself once it has made its
        // "lu*.tmp" folder, in the middle of the conversion, until the test kills it.
        WriteFileBytes(held, "#!/bin/sh\nLD_PRELOAD='" DECKMENDER_SOFFICE_HOLD "' exec '" + soffice + "' \"$@\"\n");
        fs::permissions(held, fs::perms::owner_all);
    }
    void TearDown() override
    {
        if (!soffice.empty()) {
            EXPECT_EQ(SurvivorsMentioning(root.path().string()), std::vector<std::string>());
        }
    }

    std::string soffice;
    TempDir root, decks;
    const fs::path deck = decks / "deck.pptx";
    const std::string held = (decks / "held-soffice").string();
};

}  // namespace

TEST_F(SofficeChild, DiesWithItsProgramWhoseFolderGoesAtTheNextStart)
{
    // Orphans of the killed program come to this process, so that it can wait until every
    // process of that program has ended (a large process takes a moment to give up its files).
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const pid_t program = ::fork();
        if (program == 0) {
            SofficeConverter converter(held, root.slash(), 10min);
            std::string pdf;
            converter.ConvertToPdf(deck.string(), &pdf);
            ::_exit(0);
        }
        ASSERT_GT(program, 0);
        ASSERT_NE(WaitForHeldSofficeBin(root.path()), 0);
        const std::set<std::string> theirs = Names(root.path(), "deckmender-render-");
        ASSERT_EQ(theirs.size(), 1u);
        {
            // A renderer starting while the other one works leaves that one's folder alone.
            SofficeConverter live(soffice, root.slash(), 10min);
            EXPECT_EQ(Names(root.path(), "deckmender-render-").size(), 2u);
        }
        ::kill(program, signal);
        ::waitpid(program, nullptr, 0);
        EXPECT_TRUE(AllChildrenEnded(2min));
        EXPECT_EQ(SurvivorsMentioning(root.path().string()), std::vector<std::string>());
        EXPECT_EQ(Names(root.path(), "deckmender-render-"), theirs) << "a killed program cannot clean up";

        SofficeConverter next(soffice, root.slash(), 10min);
        ASSERT_FALSE(next.WorkFolder().empty());
        EXPECT_EQ(Names(root.path(), "deckmender-render-"),
                  std::set<std::string>{fs::path(next.WorkFolder()).parent_path().filename().string()});
    }
}

TEST_F(SofficeChild, ACrashLeavesLibreOfficesTemporaryFilesInsideTheRenderersFolder)
{
    TempDir userTemp;
    ScopedEnv tmpdir("TMPDIR", userTemp.path().string());
    std::optional<SofficeConverter> converter(std::in_place, held, root.slash(), 10min);
    const fs::path privateTemp = converter->WorkFolder() + "tmp";
    bool converted = true;
    std::thread conversion([&] {
        std::string pdf;
        converted = converter->ConvertToPdf(deck.string(), &pdf);
    });
    // LibreOffice is held once it has made its "lu*.tmp" folder; it crashes there.
    const int sofficeBin = WaitForHeldSofficeBin(root.path());
    EXPECT_NE(sofficeBin, 0);
    EXPECT_EQ(Names(privateTemp, "lu").size(), 1u);
    if (sofficeBin != 0)
        ::kill(sofficeBin, SIGKILL);
    conversion.join();
    EXPECT_FALSE(converted);
    EXPECT_EQ(Names(userTemp.path()), std::set<std::string>{}) << "nothing in the user's temporary folder";
    converter.reset();
    EXPECT_EQ(Names(root.path()), std::set<std::string>{}) << "and the renderer's folder is gone at its end";
}

TEST_F(SofficeChild, TheProfilePathArrivesIntactWithoutALocaleInANonAsciiFolder)
{
    const fs::path base = root / "t\xC3\xABmp";  // "tëmp" in UTF-8
    fs::create_directory(base);
    ScopedEnv lang("LANG", std::nullopt), all("LC_ALL", std::nullopt), ctype("LC_CTYPE", std::nullopt);
    SofficeConverter converter(soffice, base.string() + "/", 10min);
    minimal_deck::Write(decks / "small.pptx", {{"One"}});
    std::string pdf;
    ASSERT_TRUE(converter.ConvertToPdf((decks / "small.pptx").string(), &pdf));
    EXPECT_TRUE(fs::is_directory(converter.WorkFolder() + "profile/user"));
    EXPECT_EQ(Names(root.path()), std::set<std::string>{"t\xC3\xABmp"}) << "no profile beside the folder";
}
