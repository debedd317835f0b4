// A fixture that puts a scripted presentation application in the class registry under the
// real ProgID for the length of a test, and checks that the automation state is left clean.
#pragma once

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/slide_renderer.h"
#include "tests/automation/fake_powerpoint.h"

#include <gtest/gtest.h>

class ScriptedApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSlideRenderer();  // whatever the process registers, it has done so now
        m_saved = CoGetClassFactory(kPowerPointProgId);
        CoRegisterClass(kPowerPointProgId, [s = script]() { return MakeFakePowerPoint(s); });
        app.m_bRunning = 1;
    }

    void TearDown() override
    {
        if (m_saved)
            CoRegisterClass(kPowerPointProgId, m_saved);
        else
            CoRevokeClass(kPowerPointProgId);
        app.m_bRunning = 0;
        VariantClear(&app.m_varApplication);
    }

    // The state every end must leave: no reference held, stack back at its height, and every
    // object the application gave out released.
    void ExpectNothingHeld(int stackHeight)
    {
        EXPECT_EQ(app.m_varApplication.vt, VT_EMPTY);
        EXPECT_EQ(app.m_varResult.vt, VT_EMPTY);
        EXPECT_EQ(app.m_nObjectStackTop, stackHeight);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(app.m_varArgs[i].vt, VT_EMPTY);
        EXPECT_EQ(script->liveObjects, 0);
    }

    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();

private:
    ClassFactory m_saved;
};
