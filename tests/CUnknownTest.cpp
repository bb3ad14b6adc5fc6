// Reference counting, interface routing and aggregation of CUnknown.
#include <gtest/gtest.h>

#include "platform/com/Unknown.h"

namespace {

DEFINE_GUID(IID_IFace, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
DEFINE_GUID(IID_IOther, 0x11111112, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

// A minimal interface with one method of its own, so a test can prove that a returned pointer
// reaches the right vtable and not just that it is non-null.
struct IFace : public IUnknown {
    STDMETHOD_(int, Value)() = 0;
};

// An object with one interface that tells the test when it is destroyed.
class CFaceObject : public CUnknown, public IFace {
  public:
    // With a null `pUnk` the object is its own owner; otherwise `pUnk` is the outer object whose
    // identity and count its interfaces use. The flag belongs to the caller and must outlive the
    // object, since the destructor writes through it.
    CFaceObject(LPUNKNOWN pUnk, bool* destroyed)
        : CUnknown(nullptr, pUnk), m_destroyed(destroyed) {}
    ~CFaceObject() override { *m_destroyed = true; }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The cast picks the IFace base before the pointer becomes untyped. With two bases that
        // each derive from IUnknown, a plain `this` would carry the wrong address.
        if (riid == IID_IFace) return GetInterface(static_cast<IFace*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(int) Value() override { return 42; }

  private:
    bool* m_destroyed;
};

// An outer object that aggregates a CFaceObject and exposes its IFace as its own.
class COuter : public CUnknown {
  public:
    explicit COuter(bool* innerDestroyed) : CUnknown(nullptr, nullptr) {
        // The inner object is told its owner at construction, so calls on its IFace go to the
        // outer object.
        m_inner = new CFaceObject(GetOwner(), innerDestroyed);
        // This reference is taken on the inner object's own count. A delegating AddRef would count
        // on the outer object, which would then hold itself alive.
        m_inner->NonDelegatingAddRef();
    }
    ~COuter() override { m_inner->NonDelegatingRelease(); }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The inner object must be asked through its non-delegating method: the delegating one
        // would route back to this method and recurse without end.
        if (riid == IID_IFace) return m_inner->NonDelegatingQueryInterface(riid, ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    LONG RefCount() const { return m_cRef; }

  private:
    CFaceObject* m_inner;
};

class CUnknownTest : public ::testing::Test {
  protected:
    // Creates an object with one reference held through its IUnknown.
    IUnknown* NewObject() {
        // The object starts with a count of zero, and the successful query makes it one. That is
        // why the first AddRef in a test returns 2.
        auto* object = new CFaceObject(nullptr, &m_destroyed);
        IUnknown* unknown = nullptr;
        EXPECT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_IUnknown,
                                                            reinterpret_cast<void**>(&unknown)));
        return unknown;
    }
    bool m_destroyed = false;
};

TEST_F(CUnknownTest, ObjectLivesUntilTheLastReferenceIsReleased) {
    IUnknown* unknown = NewObject();
    EXPECT_EQ(2u, unknown->AddRef());
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_FALSE(m_destroyed);
    EXPECT_EQ(0u, unknown->Release());
    EXPECT_TRUE(m_destroyed);
}

TEST_F(CUnknownTest, InterfacesShareTheObjectsCountAndIdentity) {
    IUnknown* unknown = NewObject();
    IFace* face = nullptr;
    // The second reference is taken through another interface but lands on the same count.
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IFace, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(42, face->Value());
    IUnknown* again = nullptr;
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(unknown, again);
    // Three references are out: `unknown`, `face` and `again`. Two are dropped here, and the
    // object must survive on `face` alone.
    again->Release();
    unknown->Release();
    EXPECT_FALSE(m_destroyed);
    face->Release();
    EXPECT_TRUE(m_destroyed);
}

TEST_F(CUnknownTest, UnknownInterfaceIsRefusedWithNullResult) {
    IUnknown* unknown = NewObject();
    // Starting from a non-null value proves that the refused query wrote the null itself.
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(IID_IOther, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(E_POINTER, unknown->QueryInterface(IID_IFace, nullptr));
    EXPECT_EQ(0u, unknown->Release());
}

TEST_F(CUnknownTest, AggregatedInterfaceCountsOnTheOuterObject) {
    auto* outer = new COuter(&m_destroyed);
    IUnknown* outerUnknown = nullptr;
    ASSERT_EQ(S_OK, outer->NonDelegatingQueryInterface(IID_IUnknown,
                                                       reinterpret_cast<void**>(&outerUnknown)));
    IFace* face = nullptr;
    ASSERT_EQ(S_OK, outerUnknown->QueryInterface(IID_IFace, reinterpret_cast<void**>(&face)));
    // One reference comes from `outerUnknown` and one from `face`, although the inner object
    // handed out the latter.
    EXPECT_EQ(2, outer->RefCount());

    // IUnknown asked of the inner object's interface is the outer object's.
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(outerUnknown, identity);
    identity->Release();

    outerUnknown->Release();
    EXPECT_FALSE(m_destroyed);
    face->Release();  // the last reference to the outer object: both go
    EXPECT_TRUE(m_destroyed);
}

TEST_F(CUnknownTest, LiveObjectsAreCounted) {
    // Only the difference from this starting value is checked, so objects alive elsewhere in the
    // process do not matter.
    const LONG before = CBaseObject::ObjectsActive();
    IUnknown* unknown = NewObject();
    EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
    unknown->Release();
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

}  // namespace
