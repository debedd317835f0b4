// Test fixture that gives the work folder a temporary folder of the test's own: $TMPDIR points
// into a fresh TempDir for the length of the test, so tests never meet each other's "tmp45DF".
#pragma once

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

class PrivateTempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTmpDir = old;
        ::setenv("TMPDIR", m_temp.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldTmpDir)
            ::setenv("TMPDIR", m_oldTmpDir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // The temporary folder the work folder lives in, with its trailing "/".
    std::string TempFolder() const { return m_temp.slash(); }

    TempDir m_temp;

private:
    std::optional<std::string> m_oldTmpDir;
};
