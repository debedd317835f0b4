// The one main of every test program: Qt's application object on the main thread, made once
// before the tests run (a QApplication where the program is built with widgets).
#include "tests/support/test_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#if defined(DECKMENDER_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

std::vector<std::function<std::shared_ptr<void>()>>& StepsBeforeTheApplication()
{
    static std::vector<std::function<std::shared_ptr<void>()>> steps;
    return steps;
}

// Qt puts its runtime folder in the temporary folder when the session has none, and leaves it
// there: a folder of this process's own instead, removed at the end. Death-test children are
// started with this environment and use the same folder.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        if (std::getenv("XDG_RUNTIME_DIR") != nullptr)
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "deckmender-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_path = pattern;
        ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
    }
    ~RuntimeFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string m_path;
};

}  // namespace

bool RunBeforeTheApplication(std::function<std::shared_ptr<void>()> step)
{
    StepsBeforeTheApplication().push_back(std::move(step));
    return true;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // Listing the tests (ctest's discovery) needs neither Qt nor the steps.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const RuntimeFolder runtime;
    std::vector<std::shared_ptr<void>> kept;
    for (const auto& step : StepsBeforeTheApplication())
        kept.push_back(step());
    int result = 0;
    {
        TestApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
