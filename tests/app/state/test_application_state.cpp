// The application object: one instance, reached through the accessor, with its initial state.
#include "app/state/tarn_slidemend_dlg_proj_app.h"

#include <gtest/gtest.h>

TEST(ApplicationState, OneObjectWithTheInitialValues)
{
    // AfxGetApp is called twice and must return the same pointer, so every value checked below
    // belongs to one shared object and holds only if nothing earlier in the same process changed
    // it.
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app, AfxGetApp());
    EXPECT_EQ(app->m_bRunning.load(), 0);
    EXPECT_EQ(app->m_pFilesList, nullptr);
    EXPECT_EQ(app->m_nSelection, 0);
    EXPECT_EQ(app->m_nRecoveryMode, 0);
    EXPECT_TRUE(app->m_strFilePath.empty());
    EXPECT_EQ(app->m_nObjectStackTop, 0);
    EXPECT_EQ(app->m_bAddToArchive, 0);
    EXPECT_EQ(app->m_nFileCounter, 0);
    EXPECT_TRUE(app->m_arrImagePaths.empty());
    EXPECT_EQ(app->m_varApplication.vt, VT_EMPTY);
    EXPECT_EQ(app->m_varResult.vt, VT_EMPTY);
    // Slots 0 to 63 of both arrays are checked, and each must be an empty VARIANT (VT_EMPTY).
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(app->m_varObjectStack[i].vt, VT_EMPTY);
        EXPECT_EQ(app->m_varArgs[i].vt, VT_EMPTY);
    }
}
