// A fixture for tests that run recoveries: a private temporary folder (so the work folder is
// this test's own), a damaged deck of our own, no rebuild pauses, and the seams put back after.
#pragma once

#include "app/recovery/recovery_results.h"
#include "app/recovery/recovery_run.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/slide_renderer.h"
#include "package/standard_repairs.h"
#include "package/workspace.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "tests/e2e/deck_builder.h"
#include "tests/app/recovery/recording_page.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <thread>

class RecoveryFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        std::filesystem::create_directory(dir / "tmp");
        ::chmod((dir / "tmp").c_str(), 0700);
        m_tmpdir.emplace(dir / "tmp");
        m_oldPause = SetPackagePause([](unsigned) {});
        RegisterSlideRenderer();
        m_renderer = CoGetClassFactory(kPowerPointProgId);
        WriteDeck("deck.pptx", {3, 2, 64, false});
        app->m_strFilePath = (dir / "deck.pptx").string();
        app->m_nRecoveryMode = 1;
        app->m_bRunning = 0;
    }

    void TearDown() override
    {
        SetRecoveryCheckpoint({});
        SetPackagePause(m_oldPause);
        if (m_renderer)
            CoRegisterClass(kPowerPointProgId, m_renderer);
        app->m_bRunning = 0;
        m_tmpdir.reset();
    }

    void WriteDeck(const std::string& name, const deck_builder::DeckOptions& options)
    {
        zip_builder::WriteArchive(dir / name, deck_builder::MakeDeck(options));
    }

    // Makes the named file with these bytes the damaged file of the next run.
    void UseDamagedFile(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(dir / name, bytes);
        app->m_strFilePath = (dir / name).string();
    }

    bool HaveRenderer() const { return static_cast<bool>(m_renderer); }
    void WithoutRenderer() { CoRevokeClass(kPowerPointProgId); }

    std::string WorkFolder() const { return (dir / "tmp" / kWorkFolderName).string(); }

    // Runs on a worker thread of its own, as the page does; comBalanced tells whether that
    // thread's apartment was left uninitialised.
    RecoveryEnd RunOnWorker(RecordingPage& page, RecoveryResults* results, const RecoveryOptions& options = {})
    {
        RecoveryEnd end = RecoveryEnd::InvalidFile;
        std::thread worker([&] {
            end = RecoveryThread(page.Page(), results, options);
            comBalanced = CoInitialize(nullptr) == S_OK;
            CoUninitialize();
        });
        worker.join();
        return end;
    }

    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    TempDir dir;
    bool comBalanced = false;

private:
    std::optional<ScopedTmpdir> m_tmpdir;
    PackagePauseFn m_oldPause = nullptr;
    ClassFactory m_renderer;
};
