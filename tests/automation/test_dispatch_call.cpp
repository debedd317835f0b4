// The late-bound call helper: what Invoke receives, the statuses it returns, the automation
// values' reference rules, the object stack and the class registry.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/dispatch_call.h"
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <new>
#include <thread>
#include <string>
#include <vector>

namespace {

// Records every lookup and Invoke; answers with the configured status.
class RecordingObject : public DispatchObject {
public:
    // One Invoke as the object received it, with flags telling whether the caller passed the
    // result, exception and argument-error pointers.
    struct Call {
        std::string member;
        WORD flags;
        LCID locale;
        bool nullIid;
        std::vector<VARIANT> rawArgs;  // as received: last parameter first
        // Identifiers of the named arguments; the tests expect DISPID_PROPERTYPUT here for a
        // property put and nothing otherwise.
        std::vector<DISPID> named;
        bool hadResult;
        bool hadException;
        bool hadArgError;
    };

    // The optional flag is set by the destructor, which is private, so a test can see the last
    // Release delete the object. The four names are the members the base lookup resolves; any
    // other name fails there.
    RecordingObject(bool* destroyed = nullptr)
        : DispatchObject({"Open2007", "Visible", "Caption", "Quit"})
        , m_destroyed(destroyed)
    {
    }

    // Records each lookup's locale and name count before deferring, so name matching stays the
    // base class's own.
    HRESULT GetIDsOfNames(REFIID iid, const std::string* names, unsigned count, LCID locale, DISPID* ids) override
    {
        lookupLocales.push_back(locale);
        lookupCounts.push_back(count);
        return DispatchObject::GetIDsOfNames(iid, names, count, locale, ids);
    }

    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, unsigned* argError) override
    {
        Call call{MemberName(member), flags, locale, iid == IID_NULL, {}, {}, result != nullptr,
                  exception != nullptr, argError != nullptr};
        // The arguments are copied as plain structs, with no added references and no copied
        // strings, so a test can compare pointers with what the caller passed.
        for (unsigned i = 0; i < params->cArgs; ++i)
            call.rawArgs.push_back(params->rgvarg[i]);
        for (unsigned i = 0; i < params->cNamedArgs; ++i)
            call.named.push_back(params->rgdispidNamedArgs[i]);
        // Recorded before throwing or returning the status, so failed calls are counted too.
        calls.push_back(call);
        if (throwBadAlloc)
            throw std::bad_alloc();
        // 42 is written only on success and only when a result pointer was given.
        if (result && status == S_OK)
            *result = MakeI4(42);
        return status;
    }

    std::vector<Call> calls;
    std::vector<LCID> lookupLocales;
    std::vector<unsigned> lookupCounts;
    HRESULT status = S_OK;
    bool throwBadAlloc = false;

private:
    ~RecordingObject() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    bool* m_destroyed;
};

// AddRef returns the new count, so one less is the count before the call; the Release restores it.
// For a fresh object AddRef gives 2 and the result is 1.
ULONG RefCount(IUnknown* object)
{
    const ULONG count = object->AddRef() - 1;
    object->Release();
    return count;
}

// Wraps the pointer without AddRef: the value borrows the caller's reference, and VariantClear on
// it releases that reference.
VARIANT ObjectValue(IDispatch* object)
{
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    return value;
}

// Each test gets a fresh object with one reference, which TearDown drops.
class DispatchCallTest : public ::testing::Test {
protected:
    void TearDown() override { object->Release(); }
    RecordingObject* object = new RecordingObject();
};

TEST_F(DispatchCallTest, OnlyAPropertyPutSendsTheOneNamedArgument)
{
    struct Case {
        int flags;
        unsigned named;
    } cases[] = {{DISPATCH_PROPERTYPUT, 1}, {DISPATCH_METHOD, 0}, {DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0}};
    for (const Case& c : cases) {
        object->calls.clear();
        const VARIANT value = MakeI4(0);
        ASSERT_EQ(DispatchCall(c.flags, nullptr, object, "Visible", 1, value), S_OK);
        ASSERT_EQ(object->calls.size(), 1u);
        const auto& call = object->calls[0];
        EXPECT_EQ(call.flags, c.flags);
        ASSERT_EQ(call.named.size(), c.named) << "flags " << c.flags;
        if (c.named == 1) {
            EXPECT_EQ(call.named[0], DISPID_PROPERTYPUT);
        }
        ASSERT_EQ(call.rawArgs.size(), 1u);
        EXPECT_EQ(call.rawArgs[0].vt, VT_I4);
    }
}

TEST_F(DispatchCallTest, ArgumentsPassedLastFirstReachTheMemberInParameterOrder)
{
    VARIANT a1 = MakeBstr("C:/work/Rep_file.pptx");
    const VARIANT a2 = MakeMissing(), a3 = MakeMissing(), a4 = MakeI4(0), a5 = MakeI4(-1);
    // Passed last first: a5 is the fifth parameter and a1 the first.
    ASSERT_EQ(DispatchCall(DISPATCH_METHOD, nullptr, object, "Open2007", 5, a5, a4, a3, a2, a1), S_OK);
    ASSERT_EQ(object->calls.size(), 1u);
    const auto& call = object->calls[0];
    EXPECT_EQ(call.member, "Open2007");
    EXPECT_TRUE(call.named.empty());
    // Rebuilds the parameters the member received so that DispArgs reads them as the member would.
    // raw holds a5, a4, a3, a2, a1, so Get(0) reads raw[4] and Get(1) reads raw[3].
    DISPPARAMS params;
    std::vector<VARIANT> raw = call.rawArgs;
    params.rgvarg = raw.data();
    params.cArgs = static_cast<unsigned>(raw.size());
    const DispArgs args(&params);
    ASSERT_EQ(args.Count(), 5u);
    // Parameter 1 is the file name, bit for bit the caller's string (no copy was made).
    ASSERT_NE(args.Get(0), nullptr);
    EXPECT_EQ(args.Get(0)->vt, VT_BSTR);
    EXPECT_EQ(args.Get(0)->bstrVal, a1.bstrVal);
    // Get returns null for a missing parameter: raw[3] is the second parameter, held as VT_ERROR
    // with DISP_E_PARAMNOTFOUND.
    EXPECT_EQ(args.Get(1), nullptr);  // missing
    EXPECT_EQ(args.Get(2), nullptr);
    EXPECT_EQ(raw[3].vt, VT_ERROR);
    EXPECT_EQ(raw[3].scode, DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(args.Get(3)->lVal, 0);
    EXPECT_EQ(args.Get(4)->lVal, -1);
    // The test clears a1 itself, after the checks that compared its string pointer.
    VariantClear(&a1);
}

// The lookup asks for one name in the user's default locale; Invoke gets the system default
// locale, IID_NULL, a result pointer and no exception or argument-error pointers.
TEST_F(DispatchCallTest, LookupAndInvokeUseTheirLocalesAndNoExtras)
{
    VARIANT result;
    ASSERT_EQ(DispatchCall(DISPATCH_METHOD | DISPATCH_PROPERTYGET, &result, object, "Caption", 0), S_OK);
    ASSERT_EQ(object->calls.size(), 1u);
    const auto& call = object->calls[0];
    EXPECT_TRUE(call.rawArgs.empty());  // no arguments, still invoked
    EXPECT_EQ(object->lookupCounts, std::vector<unsigned>{1});
    EXPECT_EQ(object->lookupLocales, std::vector<LCID>{LOCALE_USER_DEFAULT});
    EXPECT_EQ(call.locale, LOCALE_SYSTEM_DEFAULT);
    EXPECT_TRUE(call.nullIid);
    EXPECT_TRUE(call.hadResult);
    EXPECT_FALSE(call.hadException);
    EXPECT_FALSE(call.hadArgError);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
}

TEST_F(DispatchCallTest, StatusesOfEachEnd)
{
    // No object: 1, nothing called.
    EXPECT_EQ(DispatchCall(DISPATCH_METHOD, nullptr, nullptr, "Quit", 0), 1);
    // Unknown name: the lookup's status, and Invoke is not reached.
    EXPECT_EQ(DispatchCall(DISPATCH_METHOD, nullptr, object, "Open2010", 0), DISP_E_UNKNOWNNAME);
    EXPECT_TRUE(object->calls.empty());
    // Names are matched without regard to case, as automation names are.
    EXPECT_EQ(DispatchCall(DISPATCH_METHOD, nullptr, object, "quit", 0), S_OK);
    // Invoke's own status comes back unchanged.
    object->status = DISP_E_MEMBERNOTFOUND;
    EXPECT_EQ(DispatchCall(DISPATCH_METHOD, nullptr, object, "Quit", 0), DISP_E_MEMBERNOTFOUND);
    // An exception in the call becomes a failure status.
    object->status = S_OK;
    object->throwBadAlloc = true;
    EXPECT_NE(DispatchCall(DISPATCH_METHOD, nullptr, object, "Quit", 0), S_OK);
    // Three Invokes were recorded: "quit", the Quit answered with DISP_E_MEMBERNOTFOUND, and the
    // throwing Quit; the null object and the unknown name never reached Invoke.
    EXPECT_EQ(object->calls.size(), 3u);
}

TEST_F(DispatchCallTest, ArgumentsAreCopiedWithoutAddingReferences)
{
    bool destroyed = false;
    auto* other = new RecordingObject(&destroyed);
    const VARIANT value = ObjectValue(other);
    ASSERT_EQ(DispatchCall(DISPATCH_PROPERTYPUT, nullptr, object, "Visible", 1, value), S_OK);
    // Still only the test's own reference: neither DispatchCall nor the recorded copy holds one,
    // so the single Release destroys the object.
    EXPECT_EQ(RefCount(other), 1u);
    EXPECT_EQ(object->calls[0].rawArgs[0].pdispVal, other);
    other->Release();
    EXPECT_TRUE(destroyed);
}

TEST(Variant, CopyAddsAReferenceClearDropsItInitReleasesNothing)
{
    bool destroyed = false;
    auto* object = new RecordingObject(&destroyed);
    VARIANT a = ObjectValue(object);
    VARIANT b;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(RefCount(object), 2u);
    VariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(b.pdispVal, nullptr);
    EXPECT_EQ(RefCount(object), 1u);
    VARIANT c = a;  // a bit copy, no reference of its own
    // c is reset without being released, so the count stays at a's single reference.
    VariantInit(&c);
    EXPECT_EQ(RefCount(object), 1u);
    // Copying over a value releases what the destination held.
    VARIANT text = MakeBstr("Caption");
    VARIANT d;
    VariantCopy(&d, &a);
    VariantCopy(&d, &text);
    // Copying the string over d released the object d held, taking the count from 2 back to 1, and
    // gave d its own copy of the string.
    EXPECT_EQ(RefCount(object), 1u);
    EXPECT_NE(d.bstrVal, text.bstrVal);
    EXPECT_EQ(BstrText(d.bstrVal), "Caption");
    VariantClear(&d);
    VariantClear(&text);
    VariantClear(&a);
    EXPECT_TRUE(destroyed);
}

TEST(Variant, ChangeTypeToTextAndInteger)
{
    VARIANT v = MakeI4(-7);
    // Converted in place, with source and destination the same: -7 becomes the text "-7" and then
    // turns back into the number.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(BstrText(v.bstrVal), "-7");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.lVal, -7);
    auto* object = new RecordingObject();
    VARIANT o = ObjectValue(object);
    VARIANT text;
    // An object cannot become text: the status is DISP_E_TYPEMISMATCH and the destination is left
    // VT_EMPTY.
    EXPECT_EQ(VariantChangeType(&text, &o, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.vt, VT_EMPTY);
    // Drops the only reference, the one the value borrowed from new.
    VariantClear(&o);
}

TEST(ObjectStack, PushAddsAReferencePopDropsItAndOnlyObjectsArePointers)
{
    // The stack lives in the application object and is shared by every test, so heights are
    // measured from where it stands on entry.
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
    const int height = app.m_nObjectStackTop;
    bool destroyed = false;
    auto* object = new RecordingObject(&destroyed);
    VARIANT value = ObjectValue(object);
    PushObject(app, value);
    EXPECT_EQ(app.m_nObjectStackTop, height + 1);
    EXPECT_EQ(TopObject(app), object);
    EXPECT_EQ(RefCount(object), 2u);
    const VARIANT number = MakeI4(5);
    PushObject(app, number);
    // A non-object value now sits on top, so TopObject gives null and DispatchCall on it returns 1
    // without making any call.
    EXPECT_EQ(TopObject(app), nullptr);
    EXPECT_EQ(DispatchCall(DISPATCH_METHOD, nullptr, TopObject(app), "Quit", 0), 1);
    PopObject(app);
    PopObject(app);
    EXPECT_EQ(app.m_nObjectStackTop, height);
    EXPECT_EQ(RefCount(object), 1u);
    VariantClear(&value);
    EXPECT_TRUE(destroyed);
}

TEST(ObjectStack, APushPastTheLastElementIsRefused)
{
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
    const int height = app.m_nObjectStackTop;
    const VARIANT empty;
    // 63 is the highest top the stack reaches: pushing there throws std::length_error and leaves
    // the top unchanged.
    while (app.m_nObjectStackTop < 63)
        PushObject(app, empty);
    EXPECT_THROW(PushObject(app, empty), std::length_error);
    EXPECT_EQ(app.m_nObjectStackTop, 63);
    // Pops back to the entry height so that later tests start from it.
    PopObjectsTo(app, height);
    EXPECT_EQ(app.m_nObjectStackTop, height);
}

TEST(ClassRegistry, CreatesRegisteredClassesByProgIdAndForgetsRevokedOnes)
{
    bool destroyed = false;
    int made = 0;
    // The factory runs once per creation; made counts the runs.
    CoRegisterClass("Deckmender.TestClass", [&]() -> IDispatch* {
        ++made;
        return new RecordingObject(&destroyed);
    });
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("deckmender.testclass", &clsid), S_OK);
    IDispatch* object = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(RefCount(object), 1u);  // the caller's only reference
    object->Release();
    EXPECT_TRUE(destroyed);

    // After revoking, the saved CLSID creates nothing: the status is REGDB_E_CLASSNOTREG, the out
    // pointer stays null, and the ProgID no longer resolves.
    EXPECT_TRUE(CoRevokeClass("Deckmender.TestClass"));
    object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CLSIDFromProgID("Deckmender.TestClass", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(made, 1);
}

TEST(PumpMessages, HandlesEverythingWaitingThenReturns)
{
    QObject receiver;
    int handled = 0;
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(&receiver, [&handled] { ++handled; }, Qt::QueuedConnection);
    EXPECT_EQ(handled, 0);
    PumpMessages();
    EXPECT_EQ(handled, 3);
    // With nothing waiting it comes back at once, here and on a thread without a queue.
    PumpMessages();
    std::thread([] { PumpMessages(); }).join();
    EXPECT_EQ(handled, 3);
}

}  // namespace
