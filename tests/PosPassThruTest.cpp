// CPosPassThru: seeking and position calls reach the upstream pin, or are answered
// E_NOTIMPL when there is none that supports them.
#include <gtest/gtest.h>

#include <memory>

#include "DShowTestFilters.h"
#include "platform/dshow/PosPassThru.h"

namespace {

using namespace dshowtest;

// Differs from the 0 the tests start with, so an answer from upstream can be recognised.
constexpr LONGLONG kDuration = 1234567;

// A source pin that knows the stream's duration.
class SeekingOutputPin : public ManualOutputPin, public IMediaSeeking {
  public:
    using ManualOutputPin::ManualOutputPin;
    // IMediaSeeking brings a second set of IUnknown methods. The macro implements both sets by
    // forwarding to the owner, so either interface works on the same reference count.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The cast selects the IMediaSeeking part of the object, whose address differs from that
        // of the pin part. GetInterface adds the reference the caller must release.
        if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
        return ManualOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    // The one seeking call that succeeds, and so the one whose result proves that a request came
    // through to this pin.
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override {
        *pDuration = kDuration;
        return S_OK;
    }
    STDMETHODIMP GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
    STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }
};

template <class Pin>
class OnePinSource : public CBaseFilter {
  public:
    OnePinSource() : CBaseFilter(nullptr, nullptr, &m_lock, CLSID_NULL) {
        HRESULT hr = S_OK;
        // Created in the body, when the filter base and m_lock already exist, since the pin is
        // handed the address of both.
        m_pin = new Pin(this, &m_lock, &hr);
    }
    // The body runs before the members are destroyed, so the pin goes while the lock it was given
    // still exists.
    ~OnePinSource() override { delete m_pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }

  private:
    CCritSec m_lock;
    Pin* m_pin;
};

// Sets a CPosPassThru on the input pin of a renderer. A test that wants an upstream pin calls
// ConnectTo with the pin type; otherwise m_source and m_graph stay null and the input pin has no
// peer.
class PosPassThruTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_renderer = NewFilter<TestRenderer>();
        HRESULT hr = S_OK;
        m_passThru = std::make_unique<CPosPassThru>(nullptr, nullptr, &hr, m_renderer->Pin());
        ASSERT_EQ(S_OK, hr);
        m_passThru->NonDelegatingAddRef();  // kept alive by the test, freed by unique_ptr
    }
    template <class Pin>
    void ConnectTo() {
        // Call this at most once per test: a second call would overwrite m_source without
        // releasing the first source.
        m_source = NewFilter<OnePinSource<Pin>>();
        m_graph = std::make_unique<CFilterGraph>();
        m_graph->AddFilter(m_source, L"Source");
        m_graph->AddFilter(m_renderer, L"Renderer");
        ASSERT_EQ(S_OK, m_graph->ConnectDirect(m_source->GetPin(0), m_renderer->Pin(), nullptr));
    }
    void TearDown() override {
        // The pass-through goes first because it was built on the renderer's pin. The graph
        // follows, and the test's own references to the filters are dropped last, so both filters
        // outlive the graph that connects them.
        m_passThru.reset();
        m_graph.reset();
        if (m_source != nullptr) m_source->NonDelegatingRelease();
        m_renderer->NonDelegatingRelease();
    }
    // Returns a borrowed pointer, valid until TearDown, which the caller must not release.
    IMediaSeeking* Seeking() {
        IMediaSeeking* seeking = nullptr;
        EXPECT_EQ(S_OK, m_passThru->NonDelegatingQueryInterface(
                            IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
        seeking->Release();  // the test's own reference keeps the object
        return seeking;
    }

    TestRenderer* m_renderer = nullptr;
    CBaseFilter* m_source = nullptr;
    std::unique_ptr<CFilterGraph> m_graph;
    std::unique_ptr<CPosPassThru> m_passThru;
};

TEST_F(PosPassThruTest, UnconnectedPinHasNoPosition) {
    LONGLONG duration = 0;
    EXPECT_EQ(E_NOTIMPL, Seeking()->GetDuration(&duration));
    REFTIME length = 0;
    IMediaPosition* position = nullptr;
    ASSERT_EQ(S_OK, m_passThru->NonDelegatingQueryInterface(IID_IMediaPosition,
                                                            reinterpret_cast<void**>(&position)));
    EXPECT_EQ(E_NOTIMPL, position->get_Duration(&length));
    // This reference came straight from the query, so the test gives it back itself, unlike the
    // pointer from Seeking.
    position->Release();
}

TEST_F(PosPassThruTest, UpstreamWithoutSeekingAnswersNotImplemented) {
    // The input pin has a peer here, so the refusal comes from what that peer lacks and not from a
    // missing connection.
    ConnectTo<ManualOutputPin>();
    LONGLONG duration = 0;
    EXPECT_EQ(E_NOTIMPL, Seeking()->GetDuration(&duration));
}

TEST_F(PosPassThruTest, CallsReachTheUpstreamPin) {
    ConnectTo<SeekingOutputPin>();
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, Seeking()->GetDuration(&duration));
    EXPECT_EQ(kDuration, duration);
    EXPECT_EQ(E_NOTIMPL, Seeking()->SetRate(2.0));  // the upstream pin's own answer
}

TEST(PosPassThruConstructionTest, NeedsAPin) {
    // Starts as S_OK because constructors of this kind write to it only on failure.
    HRESULT hr = S_OK;
    CPosPassThru passThru(nullptr, nullptr, &hr, nullptr);
    EXPECT_EQ(E_POINTER, hr);
}

}  // namespace
