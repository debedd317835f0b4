// Starting the presentation application: the order of puts and gets, every failure end, and
// the state each end leaves.
#include "automation/dispatch_call.h"
#include "tests/automation/automation_fixture.h"

#include <string>
#include <vector>

namespace {

using StartPowerPoint = ScriptedApplicationTest;

// The three calls of a complete start, in order; each failure case checks its log against the
// first calls of this list.
const std::vector<std::string> kFullStart = {"WindowState f4 put=2", "Visible f4 put=0", "Caption f3"};

TEST_F(StartPowerPoint, MinimisesHidesReadsTheCaptionAndKeepsTheOnlyReference)
{
    // The object stack's height before the start: a start must leave it where it found it.
    const int height = app.m_nObjectStackTop;
    ASSERT_EQ(app.StartPowerPoint(), 1);
    EXPECT_EQ(script->log, kFullStart);
    ASSERT_EQ(app.m_varApplication.vt, VT_DISPATCH);
    ASSERT_NE(app.m_varApplication.pdispVal, nullptr);
    // The start leaves no value behind in the result slot.
    EXPECT_EQ(app.m_varResult.vt, VT_EMPTY);
    EXPECT_EQ(app.m_nObjectStackTop, height);
    EXPECT_EQ(script->liveObjects, 1);
    // Clearing the one reference ends the object: nothing else holds it.
    VariantClear(&app.m_varApplication);
    EXPECT_EQ(script->liveObjects, 0);
    // Leaves the apartment that the start entered, as the last test shows it does.
    CoUninitialize();
}

TEST_F(StartPowerPoint, EachFailureEndsAsThePartOfTheStartItHits)
{
    struct Case {
        const char* what;
        std::function<void(FakeScript&)> arrange;
        int result;
        // How many calls the start made before it stopped; when the result is 1, a failed Visible
        // put does not end the start, and the caption is still read.
        size_t callsMade;
    } cases[] = {
        {"WindowState put fails", [](FakeScript& s) { s.failures["WindowState"] = E_FAIL; }, 0, 1},
        {"Visible put fails", [](FakeScript& s) { s.failures["Visible"] = E_FAIL; }, 1, 3},
        {"Visible put throws", [](FakeScript& s) { s.visibleThrows = true; }, 1, 3},
        {"Caption get fails", [](FakeScript& s) { s.failures["Caption"] = DISP_E_MEMBERNOTFOUND; }, 0, 3},
        {"Caption is no text", [](FakeScript& s) { s.captionIsObject = true; }, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *script = FakeScript();
        c.arrange(*script);
        const int height = app.m_nObjectStackTop;
        EXPECT_EQ(app.StartPowerPoint(), c.result);
        ASSERT_EQ(script->log.size(), c.callsMade);
        for (size_t i = 0; i < c.callsMade; ++i)
            EXPECT_EQ(script->log[i], kFullStart[i]);
        // Only a start that returns 1 keeps the application, so only then is there a reference to
        // clear before checking that nothing is held.
        if (c.result == 1)
            VariantClear(&app.m_varApplication);
        ExpectNothingHeld(height);
        CoUninitialize();
    }
}

TEST_F(StartPowerPoint, WithoutARegisteredClassReturnsZeroAndHoldsNothing)
{
    // With no class to create, the start fails before it makes any call.
    CoRevokeClass(kPowerPointProgId);
    const int height = app.m_nObjectStackTop;
    EXPECT_EQ(app.StartPowerPoint(), 0);
    ExpectNothingHeld(height);
    EXPECT_EQ(app.m_varApplication.pdispVal, nullptr);
    EXPECT_EQ(app.m_varResult.pdispVal, nullptr);
    CoUninitialize();

    // A class that cannot make its object ends the same way.
    CoRegisterClass(kPowerPointProgId, []() -> IDispatch* { return nullptr; });
    EXPECT_EQ(app.StartPowerPoint(), 0);
    ExpectNothingHeld(height);
    CoUninitialize();
}

TEST_F(StartPowerPoint, JoinsTheApartmentOnEveryEnd)
{
    CoRevokeClass(kPowerPointProgId);
    app.StartPowerPoint();
    // The start entered the apartment: another entry on this thread is a nested one.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    // Two leaves: one for the nested entry just made, one for the start's; then a fresh entry is a
    // first one again.
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

}  // namespace
