// The base classes' class factory: creation through a template, and discarding objects
// whose creation reports failure.
#include <gtest/gtest.h>

#include "platform/com/ClassFactory.h"

namespace {

DEFINE_GUID(CLSID_Probe, 0x22222222, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
            0x55);
DEFINE_GUID(IID_IProbe, 0x22222223, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

DEFINE_GUID(IID_INone, 0x22222224, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

struct IProbe : public IUnknown {};

// What the creation function does, set by each test.
HRESULT g_creationResult = S_OK;
// Makes CreateProbe return no object; the code it reports is set separately, so a null result can
// come with either success or failure.
bool g_returnNull = false;
// Raised by the constructor and lowered by the destructor of CProbe, so a leaked probe shows up as
// a count that stays above zero.
int g_liveProbes = 0;

class CProbe : public CUnknown, public IProbe {
  public:
    explicit CProbe(LPUNKNOWN pUnk) : CUnknown(nullptr, pUnk) { ++g_liveProbes; }
    ~CProbe() override { --g_liveProbes; }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IProbe) return GetInterface(static_cast<IProbe*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
};

// Creation function named in the template. It can report a failure and still return a live object,
// which leaves the factory to dispose of it.
CUnknown* CreateProbe(LPUNKNOWN pUnk, HRESULT* phr) {
    if (g_returnNull) {
        *phr = g_creationResult;
        return nullptr;
    }
    auto* probe = new CProbe(pUnk);
    *phr = g_creationResult;
    return probe;
}

// Ties the class id to its creation function; the two null entries leave out the init routine and
// the filter setup data.
const CFactoryTemplate kTemplate = {L"Probe", &CLSID_Probe, CreateProbe, nullptr, nullptr};

class ClassFactoryTest : public ::testing::Test {
  protected:
    // The globals outlive a single test, so they are reset before the factory is made. The factory
    // is held by one reference, which TearDown releases.
    void SetUp() override {
        g_creationResult = S_OK;
        g_returnNull = false;
        g_liveProbes = 0;
        m_factory = new CClassFactory(&kTemplate);
        m_factory->AddRef();
    }
    void TearDown() override { m_factory->Release(); }

    HRESULT Create(LPUNKNOWN outer, REFIID iid, void** ppv) {
        return m_factory->CreateInstance(outer, iid, ppv);
    }
    IClassFactory* m_factory = nullptr;
};

TEST_F(ClassFactoryTest, CreatesAnObjectHeldByTheReturnedInterface) {
    IProbe* probe = nullptr;
    ASSERT_EQ(S_OK, Create(nullptr, IID_IProbe, reinterpret_cast<void**>(&probe)));
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ(1, g_liveProbes);
    // The caller's reference is the only one left: a reference still held by the factory would
    // make this return 1 and keep the probe alive.
    EXPECT_EQ(0u, probe->Release());
    EXPECT_EQ(0, g_liveProbes);
}

// One way for creation to go wrong: what CreateProbe returns and reports, and what the caller of
// CreateInstance must then receive.
struct FailedCreation {
    const char* name;
    bool returnNull;
    HRESULT reported;
    HRESULT expected;
};

class ClassFactoryFailureTest : public ClassFactoryTest,
                                public ::testing::WithParamInterface<FailedCreation> {};

TEST_P(ClassFactoryFailureTest, DiscardsTheObjectAndReturnsTheFailure) {
    g_returnNull = GetParam().returnNull;
    g_creationResult = GetParam().reported;
    // A non-null start shows that the factory clears the result on failure.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(GetParam().expected, Create(nullptr, IID_IProbe, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, g_liveProbes);
}

// A reported failure is passed on unchanged, with or without an object. In the last case a null
// object comes with S_OK, and the factory must turn that into E_OUTOFMEMORY, or the caller would
// see success without an object.
INSTANTIATE_TEST_SUITE_P(
    Creation, ClassFactoryFailureTest,
    ::testing::Values(FailedCreation{"ObjectWithFailure", false, E_OUTOFMEMORY, E_OUTOFMEMORY},
                      FailedCreation{"ObjectWithOtherFailure", false, E_FAIL, E_FAIL},
                      FailedCreation{"NullWithFailure", true, E_ABORT, E_ABORT},
                      FailedCreation{"NullWithoutFailure", true, S_OK, E_OUTOFMEMORY}),
    [](const auto& info) { return std::string(info.param.name); });

// Here creation succeeds and only the query fails, so the factory must drop its own reference to
// destroy the probe.
TEST_F(ClassFactoryTest, UnsupportedInterfaceDestroysTheNewObject) {
    void* object = nullptr;
    EXPECT_EQ(E_NOINTERFACE, Create(nullptr, IID_INone, &object));
    EXPECT_EQ(0, g_liveProbes);
}

TEST_F(ClassFactoryTest, AggregationAsksForIUnknownOnly) {
    CProbe outer(nullptr);
    void* object = nullptr;
    // An outer object needs the inner one's own IUnknown to control its lifetime, so asking for
    // another interface at creation is refused.
    EXPECT_EQ(E_NOINTERFACE, Create(outer.GetOwner(), IID_IProbe, &object));
    EXPECT_EQ(1, g_liveProbes);  // only the outer one

    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, Create(outer.GetOwner(), IID_IUnknown, reinterpret_cast<void**>(&inner)));
    EXPECT_EQ(2, g_liveProbes);
    // This releases the inner object's own count, not the outer object's, so exactly one probe
    // goes.
    inner->Release();
    EXPECT_EQ(1, g_liveProbes);
}

// The lock is read through a static method and so is shared by all factories. Each lock must be
// undone here, or it would remain for later tests in the process.
TEST_F(ClassFactoryTest, LockServerKeepsTheFactoriesLocked) {
    EXPECT_FALSE(CClassFactory::IsLocked());
    m_factory->LockServer(TRUE);
    EXPECT_TRUE(CClassFactory::IsLocked());
    m_factory->LockServer(FALSE);
    EXPECT_FALSE(CClassFactory::IsLocked());
}

TEST_F(ClassFactoryTest, AnswersForIUnknownAndIClassFactoryOnly) {
    IClassFactory* same = nullptr;
    ASSERT_EQ(S_OK, m_factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&same)));
    // The query returns the very same factory pointer and adds a reference, which has to be
    // released.
    EXPECT_EQ(m_factory, same);
    same->Release();
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, m_factory->QueryInterface(IID_IProbe, &other));
}

}  // namespace
