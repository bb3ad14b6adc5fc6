// The filter graph with the base filter and pins: connection order and locking, streaming
// from a source's thread, and completion, also when the end comes while paused; the
// application's view of the events (IMediaEvent) with and without default EC_COMPLETE
// handling.
#include <gtest/gtest.h>

#include <memory>

#include "DShowTestFilters.h"
#include "platform/dshow/FilterGraph.h"

namespace {

using namespace dshowtest;

constexpr DWORD kBound = 10000;  // a bound on waits that must succeed, not a measurement

// A graph with a renderer and a source of the given kind, connected.
template <class Source>
class GraphTest : public ::testing::Test {
  protected:
    // Passes its arguments to the source's constructor and adds both filters without connecting
    // them, so a test can change the renderer first. A failed assertion here leaves only this
    // function, not the calling test.
    template <class... Args>
    void Build(Args... args) {
        m_source = NewFilter<Source>(args...);
        m_renderer = NewFilter<TestRenderer>();
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_source, L"Source"));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_renderer, L"Renderer"));
    }
    // No media type is given, so the pins have to settle on one themselves.
    HRESULT Connect() { return m_graph->ConnectDirect(SourcePin(), m_renderer->Pin(), nullptr); }
    IPin* SourcePin() { return m_source->GetPin(0); }
    // The graph's own wait, which yields the renderer's or source's status. It is separate from
    // IMediaEvent::WaitForCompletion, which yields only the event code.
    HRESULT Wait(DWORD ms, HRESULT* status, LONG* event = nullptr) {
        return m_graph->WaitForCompletion(ms, status, event);
    }
    // Returns null when the query fails, so callers check the pointer before using it.
    IMediaEvent* Events() {
        IMediaEvent* events = nullptr;
        EXPECT_EQ(S_OK,
                  m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
        return events;
    }
    // Also called from within a test that builds several graphs in turn. The filter pointers are
    // not cleared here, so Build must assign them again before the next call.
    void TearDown() override {
        m_graph.reset();  // releases the graph's references before the test's own
        if (m_source != nullptr) m_source->NonDelegatingRelease();
        if (m_renderer != nullptr) m_renderer->NonDelegatingRelease();
    }

    std::unique_ptr<CFilterGraph> m_graph = std::make_unique<CFilterGraph>();
    Source* m_source = nullptr;
    TestRenderer* m_renderer = nullptr;
};

using ManualGraphTest = GraphTest<ManualSource>;
using StreamingGraphTest = GraphTest<CountingSource>;

// One way of setting up the default handling and ending the stream, with the event the application
// should then read.
struct EventHandlingCase {
    const char* name;
    bool cancelDefault;   // CancelDefaultHandling(EC_COMPLETE) before running
    bool restoreDefault;  // and RestoreDefaultHandling(EC_COMPLETE) after it
    HRESULT rendererStatus;
    // What the application reads.
    bool renderersOwnEvent;  // the renderer's EC_COMPLETE, else the graph's own with S_OK
};

constexpr HRESULT kSaveFailed = MAKE_HRESULT_CODE(0x80041235u);

// The failing status appears in all three modes. Only with default handling cancelled and not
// restored does it reach the application; otherwise the application reads S_OK.
const EventHandlingCase kEventHandlingCases[] = {
    {"DefaultOk", false, false, S_OK, false},
    {"DefaultHidesTheFailure", false, false, kSaveFailed, false},
    {"CancelledOk", true, false, S_OK, true},
    {"CancelledCarriesTheFailure", true, false, kSaveFailed, true},
    {"RestoredHidesTheFailure", true, true, kSaveFailed, false},
};

class GraphEventHandlingTest : public GraphTest<ManualSource>,
                               public ::testing::WithParamInterface<EventHandlingCase> {};

TEST_P(GraphEventHandlingTest, TheApplicationReadsTheCompletionAsTheSystemsGraphGivesIt) {
    const EventHandlingCase& c = GetParam();
    Build();
    ASSERT_EQ(S_OK, Connect());
    IMediaEvent* events = Events();
    ASSERT_NE(nullptr, events);
    // Both changes are made before Run, so the chosen handling is in force for the whole stream.
    if (c.cancelDefault) {
        ASSERT_EQ(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
    }
    if (c.restoreDefault) {
        ASSERT_EQ(S_OK, events->RestoreDefaultHandling(EC_COMPLETE));
    }
    ASSERT_EQ(S_OK, m_graph->Run());
    LONG code = -1;
    LONG_PTR param1 = -1, param2 = -1;
    // Nothing is queued before the stream ends, so a poll with no timeout gives E_ABORT.
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &param1, &param2, 0));
    // Ends the stream on this thread, so the event is already queued when the call returns and the
    // next GetEvent needs no timeout.
    ASSERT_EQ(S_OK, m_renderer->Pin()->EndWithStatus(c.rendererStatus));

    ASSERT_EQ(S_OK, events->GetEvent(&code, &param1, &param2, 0));
    EXPECT_EQ(EC_COMPLETE, code);
    if (c.renderersOwnEvent) {
        EXPECT_EQ(c.rendererStatus, static_cast<HRESULT>(param1));
        // The parameter holds an IBaseFilter pointer. The renderer is converted to that base
        // before comparing, since the address of a base can differ from that of the whole object.
        EXPECT_EQ(static_cast<IBaseFilter*>(m_renderer), reinterpret_cast<IBaseFilter*>(param2));
    } else {
        EXPECT_EQ(S_OK, static_cast<HRESULT>(param1));
        EXPECT_EQ(0, param2);
    }
    // Event parameters can hold resources, so they are freed only after the comparisons above have
    // used them.
    EXPECT_EQ(S_OK, events->FreeEventParams(code, param1, param2));
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &param1, &param2, 0));  // one event only

    // Without default handling the graph never completes for the application.
    LONG ending = -1;
    EXPECT_EQ(c.renderersOwnEvent ? E_ABORT : S_OK, events->WaitForCompletion(0, &ending));
    // ending starts as -1, so the expected 0 shows that the wait writes it even when it times out.
    EXPECT_EQ(c.renderersOwnEvent ? 0 : EC_COMPLETE, ending);
    // The stand-in's own record has the renderer's status either way.
    HRESULT status = S_OK;
    // In the row DefaultHidesTheFailure the application has read S_OK, while this wait still gives
    // kSaveFailed.
    ASSERT_EQ(S_OK, Wait(0, &status));
    EXPECT_EQ(c.rendererStatus, status);
}

INSTANTIATE_TEST_SUITE_P(Modes, GraphEventHandlingTest, ::testing::ValuesIn(kEventHandlingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualGraphTest, OnlyEcCompleteHasDefaultHandlingToCancel) {
    Build();
    IMediaEvent* events = Events();
    ASSERT_NE(nullptr, events);
    // Cancelling and restoring are refused alike, so neither call quietly accepts a code it has no
    // handling for.
    for (LONG code : {EC_USERABORT, EC_ERRORABORT, EC_REPAINT}) {
        EXPECT_EQ(E_INVALIDARG, events->CancelDefaultHandling(code)) << code;
        EXPECT_EQ(E_INVALIDARG, events->RestoreDefaultHandling(code)) << code;
    }
    LONG ending = -1;
    EXPECT_EQ(VFW_E_WRONG_STATE, events->WaitForCompletion(0, &ending));  // stopped, never run
    EXPECT_EQ(E_POINTER, events->WaitForCompletion(0, nullptr));
}

TEST_F(ManualGraphTest, InputPinChecksThenSetsTheTypeUnderTheFilterLock) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    // The pin adds "+lock" to an entry when the filter lock is held during the call. The exact
    // list also rules out a second check or a type set before it was checked.
    EXPECT_EQ((std::vector<std::string>{"Check+lock", "Set+lock"}), m_renderer->Pin()->Calls());

    IPin* connected = nullptr;
    ASSERT_EQ(S_OK, m_renderer->Pin()->ConnectedTo(&connected));
    EXPECT_EQ(SourcePin(), connected);
    // ConnectedTo returns a counted pointer, which must be released before the filters go.
    connected->Release();
    CMediaType type;
    ASSERT_EQ(S_OK, m_renderer->Pin()->ConnectionMediaType(&type));
    EXPECT_TRUE(type == StereoPcmType());
}

TEST_F(ManualGraphTest, RefusedTypeLeavesBothPinsUnconnected) {
    Build();
    m_renderer->Pin()->RefuseTypes();
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, Connect());
    // The missing "Set+lock" shows that the refused type was never set on the input pin.
    EXPECT_EQ((std::vector<std::string>{"Check+lock"}), m_renderer->Pin()->Calls());
    EXPECT_FALSE(m_renderer->Pin()->IsConnected());
    // The source's pin is checked too, since a connection begun on its side has to be undone when
    // the other side refuses.
    EXPECT_FALSE(m_source->Pin()->IsConnected());
}

TEST_F(ManualGraphTest, ConnectedPinRefusesASecondConnection) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    // The same two pins are used again, so the refusal comes from the existing connection and not
    // from a different type.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, Connect());
}

TEST_F(ManualGraphTest, EndOfStreamWhilePausedCompletesOnlyWhenRun) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Pause());
    // A paused renderer still takes samples; the count at the end of the test confirms that this
    // one arrived.
    ASSERT_EQ(S_OK, m_source->Pin()->DeliverFrames(0));
    ASSERT_EQ(S_OK, m_source->Pin()->DeliverEndOfStream());
    HRESULT status = E_FAIL;
    // The end has been delivered, but completion is held back until Run.
    EXPECT_EQ(E_ABORT, Wait(0, &status));

    ASSERT_EQ(S_OK, m_graph->Run());
    LONG event = 0;
    ASSERT_EQ(S_OK, Wait(kBound, &status, &event));
    EXPECT_EQ(S_OK, status);
    EXPECT_EQ(EC_COMPLETE, event);
    EXPECT_EQ(1u, m_renderer->Pin()->Samples().size());
}

TEST_F(ManualGraphTest, EndOfStreamWhileRunningCompletesAtOnce) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Run());
    HRESULT status = E_FAIL;
    EXPECT_EQ(E_ABORT, Wait(0, &status));
    // The end is delivered on this thread, so the completion is there on return and the zero
    // timeout below is enough.
    ASSERT_EQ(S_OK, m_source->Pin()->DeliverEndOfStream());
    EXPECT_EQ(S_OK, Wait(0, &status));
    EXPECT_EQ(S_OK, status);
}

TEST_F(ManualGraphTest, CompletionCarriesTheRenderersStatusAlsoAfterAPause) {
    constexpr HRESULT kNotSaved = MAKE_HRESULT_CODE(0x80041235u);
    Build();
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Pause());
    // The status is handed over while paused and has to be kept until Run sends the completion.
    ASSERT_EQ(S_OK, m_renderer->Pin()->EndWithStatus(kNotSaved));
    ASSERT_EQ(S_OK, m_graph->Run());
    HRESULT status = S_OK;
    ASSERT_EQ(S_OK, Wait(0, &status));
    EXPECT_EQ(kNotSaved, status);

    // A new stream starts again with S_OK.
    ASSERT_EQ(S_OK, m_graph->Stop());
    ASSERT_EQ(S_OK, m_graph->Run());
    ASSERT_EQ(S_OK, m_source->Pin()->DeliverEndOfStream());
    ASSERT_EQ(S_OK, Wait(0, &status));
    // status still held kNotSaved from the first stream, so S_OK here shows that the old failure
    // was not carried over.
    EXPECT_EQ(S_OK, status);
}

TEST_F(ManualGraphTest, RunningAgainAfterStopStartsANewStream) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Run());
    ASSERT_EQ(S_OK, m_source->Pin()->DeliverEndOfStream());
    HRESULT status = E_FAIL;
    ASSERT_EQ(S_OK, Wait(0, &status));

    ASSERT_EQ(S_OK, m_graph->Stop());
    EXPECT_EQ(S_OK, Wait(0, &status));  // the completed stream stays complete until a new one
    ASSERT_EQ(S_OK, m_graph->Run());
    // Run has cleared the earlier completion; without that this poll would report the old stream's
    // end as the new one's.
    EXPECT_EQ(E_ABORT, Wait(0, &status));
    ASSERT_EQ(S_OK, m_source->Pin()->DeliverEndOfStream());
    EXPECT_EQ(S_OK, Wait(0, &status));
}

TEST_F(ManualGraphTest, StoppedInputPinRefusesSamplesAndEndOfStream) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    EXPECT_EQ(VFW_E_WRONG_STATE, m_renderer->Pin()->EndOfStream());
    // The source fails with its uncommitted allocator before anything reaches the renderer, so
    // this line does not test the renderer's Receive. The sample made below does.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, m_source->Pin()->DeliverFrames(0));

    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(S_OK, CreateMemoryAllocator(&allocator));
    // One buffer of 16 bytes with an alignment of 1 and no prefix, just enough to have a sample to
    // offer.
    ALLOCATOR_PROPERTIES request{1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    // Buffers can be had only from a committed allocator.
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_WRONG_STATE, m_renderer->Pin()->Receive(sample));
    // The sample goes back before the allocator is decommitted and released, because it belongs to
    // that allocator.
    sample->Release();
    allocator->Decommit();
    allocator->Release();
    EXPECT_TRUE(m_renderer->Pin()->Samples().empty());
}

TEST_F(ManualGraphTest, FilterStateFollowsTheGraph) {
    Build();
    ASSERT_EQ(S_OK, Connect());
    // Starts as a state that the first step does not expect, so a GetState that writes nothing is
    // noticed.
    FILTER_STATE state = State_Running;
    // The steps reach paused from both stopped and running, and each one is checked on the graph
    // and on both filters.
    const std::pair<HRESULT (CFilterGraph::*)(), FILTER_STATE> steps[] = {
        {&CFilterGraph::Pause, State_Paused},
        {&CFilterGraph::Run, State_Running},
        {&CFilterGraph::Pause, State_Paused},
        {&CFilterGraph::Stop, State_Stopped}};
    for (const auto& [change, expected] : steps) {
        // The raw pointer is needed because unique_ptr has no operator for calling through a
        // pointer to member.
        ASSERT_EQ(S_OK, (m_graph.get()->*change)());
        EXPECT_EQ(expected, m_graph->GetState());
        m_renderer->GetState(0, &state);
        EXPECT_EQ(expected, state);
        m_source->GetState(0, &state);
        EXPECT_EQ(expected, state);
    }
}

TEST_F(ManualGraphTest, FilterFindsAndEnumeratesItsPins) {
    Build();
    IPin* found = nullptr;
    ASSERT_EQ(S_OK, m_renderer->FindPin(L"In", &found));
    EXPECT_EQ(static_cast<IPin*>(m_renderer->Pin()), found);
    found->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, m_renderer->FindPin(L"Out", &found));

    IEnumPins* pins = nullptr;
    ASSERT_EQ(S_OK, m_renderer->EnumPins(&pins));
    IPin* got[2] = {};
    ULONG fetched = 0;
    // Two pins are asked for and the renderer has one, so the result is S_FALSE with one fetched.
    // Only got[0] holds a reference to release.
    EXPECT_EQ(S_FALSE, pins->Next(2, got, &fetched));
    EXPECT_EQ(1u, fetched);
    got[0]->Release();
    pins->Release();

    FILTER_INFO info{};
    ASSERT_EQ(S_OK, m_renderer->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Renderer", info.achName);
    EXPECT_EQ(static_cast<IFilterGraph*>(m_graph.get()), info.pGraph);
    // QueryFilterInfo adds a reference to the graph it reports, and the caller has to give it
    // back.
    info.pGraph->Release();
}

TEST_F(StreamingGraphTest, StreamsEverySampleInOrderAndCompletes) {
    Build(20);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Run());
    HRESULT status = E_FAIL;
    LONG event = 0;
    ASSERT_EQ(S_OK, Wait(kBound, &status, &event));
    EXPECT_EQ(S_OK, status);
    EXPECT_EQ(EC_COMPLETE, event);

    const std::vector<ReceivedSample> samples = m_renderer->Pin()->Samples();
    ASSERT_EQ(20u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Sample 3 covers frames 3 * kFramesPerSample up to 4 * kFramesPerSample. Both times come
        // from the frame count and not from adding durations, so each stop equals the next start
        // with no rounding drift.
        const auto first = static_cast<LONGLONG>(i) * kFramesPerSample;
        EXPECT_EQ(FrameTime(first), samples[i].start) << i;
        EXPECT_EQ(FrameTime(first + kFramesPerSample), samples[i].stop) << i;
        EXPECT_EQ(kFramesPerSample * kBytesPerFrame, samples[i].length) << i;
    }
}

TEST_F(StreamingGraphTest, SourceFailureCompletesWithItsError) {
    constexpr HRESULT kDecodeError = MAKE_HRESULT_CODE(0x80041234u);
    // Of the 20 samples only five are delivered before the source fails with the given code.
    Build(20, 5, kDecodeError);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Run());
    HRESULT status = S_OK;
    LONG event = 0;
    ASSERT_EQ(S_OK, Wait(kBound, &status, &event));
    EXPECT_EQ(kDecodeError, status);
    // A source's failure ends the wait with its own event code, so it can be told apart from a
    // renderer that completes with a failing status.
    EXPECT_EQ(EC_ERRORABORT, event);
    // The samples sent before the failure are kept by the renderer.
    EXPECT_EQ(5u, m_renderer->Pin()->Samples().size());
}

TEST_F(StreamingGraphTest, SourceFailureReachesTheApplicationAndEndsItsWait) {
    constexpr HRESULT kDecodeError = MAKE_HRESULT_CODE(0x80041234u);
    for (const bool cancelDefault : {false, true}) {
        SCOPED_TRACE(cancelDefault ? "default handling cancelled" : "default handling");
        // Each round needs a fresh graph, as the handling mode and event queue belong to it. The
        // last round's objects are left to the fixture's own TearDown.
        TearDown();
        m_graph = std::make_unique<CFilterGraph>();
        Build(20, 5, kDecodeError);
        ASSERT_EQ(S_OK, Connect());
        IMediaEvent* events = Events();
        ASSERT_NE(nullptr, events);
        if (cancelDefault) {
            ASSERT_EQ(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
        }
        ASSERT_EQ(S_OK, m_graph->Run());
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // An INFINITE wait blocks until the source's thread sends the abort.
        ASSERT_EQ(S_OK, events->GetEvent(&code, &param1, &param2, static_cast<LONG>(INFINITE)));
        EXPECT_EQ(EC_ERRORABORT, code);
        EXPECT_EQ(kDecodeError, static_cast<HRESULT>(param1));
        LONG ending = 0;
        // GetEvent has already taken the abort from the queue, yet this wait must still return.
        // Cancelling the handling of EC_COMPLETE makes no difference to an abort.
        ASSERT_EQ(S_OK, events->WaitForCompletion(static_cast<LONG>(INFINITE), &ending));
        EXPECT_EQ(EC_ERRORABORT, ending);
        ASSERT_EQ(S_OK, m_graph->Stop());
    }
}

TEST_F(StreamingGraphTest, AnInfiniteWaitForTheGraphsCompletionReturnsWhenTheStreamEnds) {
    Build(20);
    ASSERT_EQ(S_OK, Connect());
    IMediaEvent* events = Events();
    ASSERT_NE(nullptr, events);
    ASSERT_EQ(S_OK, m_graph->Run());
    LONG ending = 0;
    // No event is read beforehand, so the wait itself has to notice the completion sent from the
    // source's thread.
    ASSERT_EQ(S_OK, events->WaitForCompletion(static_cast<LONG>(INFINITE), &ending));
    EXPECT_EQ(EC_COMPLETE, ending);
    // Completion comes after the last sample, so all 20 are there without a further wait.
    EXPECT_EQ(20u, m_renderer->Pin()->Samples().size());
}

TEST_F(StreamingGraphTest, EndingWhilePausedOrRunningIsNeverLost) {
    // The source's thread reaches the end while the host moves from pause to run; whichever
    // comes first, the completion notice must come exactly once.
    Build(1);
    ASSERT_EQ(S_OK, Connect());
    // The rounds reuse one connection and repeat the race, so that either order has many chances
    // to occur.
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(S_OK, m_graph->Pause());
        ASSERT_EQ(S_OK, m_graph->Run());
        HRESULT status = E_FAIL;
        // A lost notice shows up as a timeout after kBound instead of hanging the test.
        ASSERT_EQ(S_OK, Wait(kBound, &status)) << "round " << round;
        EXPECT_EQ(S_OK, status);
        ASSERT_EQ(S_OK, m_graph->Stop());
    }
}

TEST_F(StreamingGraphTest, StopEndsAnEndlessStream) {
    // A count of -1 makes the source stream without end, so only Stop can finish it.
    Build(-1);
    ASSERT_EQ(S_OK, Connect());
    ASSERT_EQ(S_OK, m_graph->Run());
    // Waiting for three samples makes sure that the source's thread is streaming when Stop is
    // called, and not still starting.
    ASSERT_TRUE(m_renderer->Pin()->WaitForSamples(3, kBound));
    EXPECT_EQ(S_OK, m_graph->Stop());
    // Taken after Stop has returned; the same count at the end shows that no sample slipped in
    // afterwards.
    const size_t received = m_renderer->Pin()->Samples().size();
    HRESULT status = E_FAIL;
    // Stopping is no completion, and a stopped graph has nothing to wait for.
    EXPECT_EQ(VFW_E_WRONG_STATE, Wait(kBound, &status));
    EXPECT_EQ(received, m_renderer->Pin()->Samples().size());
}

}  // namespace
