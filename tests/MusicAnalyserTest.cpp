// The analyser object: its file names, its interface routing, its filter's pins, the data
// store's version and the last-sample-times query.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "AnalyserObject.h"
#include "FakeMediaSample.h"
#include "PcmPushSource.h"
#include "datastore/DataFileFormat.h"
#include "filter/MusicAnalyserFilter.h"

namespace {

// ---- File names --------------------------------------------------------------------------

struct FileNameSetter {
    // Lets one set of tests run against both file names, which are set through different
    // interfaces but follow the same rules.
    const char* name;
    std::function<HRESULT(AnalyserObject&, LPCOLESTR)> set;
    // Reads the name back from the object itself and not through an interface, so a fault in
    // GetCurFile cannot hide or cause a failure here.
    std::function<std::wstring(AnalyserObject&)> held;
};

const FileNameSetter kSetters[] = {
    {"DataFileName",
     [](AnalyserObject& a, LPCOLESTR name) { return a.fileSink()->SetFileName(name, nullptr); },
     [](AnalyserObject& a) { return a.object().DataFileName(); }},
    {"SecondFileName",
     [](AnalyserObject& a, LPCOLESTR name) { return a.analyser()->SetSecondFileName(name); },
     [](AnalyserObject& a) { return a.object().SecondFileName(); }},
};

class FileNameTest : public ::testing::TestWithParam<FileNameSetter> {
  protected:
    // Takes a std::wstring and so cannot pass a null name; the test for a missing name calls the
    // setter directly.
    HRESULT Set(const std::wstring& name) { return GetParam().set(m_analyser, name.c_str()); }
    std::wstring Held() { return GetParam().held(m_analyser); }

    AnalyserObject m_analyser;
};

// Together with the next test this fixes the limit: 260 characters are kept and 261 are refused,
// the terminating null not counted.
TEST_P(FileNameTest, NameOf260CharactersIsKept) {
    const std::wstring name(260, L'a');
    EXPECT_EQ(S_OK, Set(name));
    EXPECT_EQ(name, Held());
}

TEST_P(FileNameTest, NameOf261CharactersIsRefusedAndTheOldOneStays) {
    // A valid name goes in first, so that a refused call which cleared or partly overwrote the
    // stored name would be noticed.
    ASSERT_EQ(S_OK, Set(L"/data/old.mmdf"));
    const HRESULT hr = Set(std::wstring(261, L'a'));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), hr);
    // Checked apart from the exact code because callers test with FAILED: the value must also
    // carry the failure bit.
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(L"/data/old.mmdf", Held());
}

TEST_P(FileNameTest, SecondNameReplacesTheFirst) {
    ASSERT_EQ(S_OK, Set(L"/data/first.mmdf"));
    ASSERT_EQ(S_OK, Set(L"/data/second.mmdf"));
    EXPECT_EQ(L"/data/second.mmdf", Held());
}

TEST_P(FileNameTest, MissingNameIsRefused) {
    EXPECT_EQ(E_POINTER, GetParam().set(m_analyser, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Setters, FileNameTest, ::testing::ValuesIn(kSetters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetCurFileTest, HandsOutATaskAllocatedCopyOfTheLastNameAndAClearedType) {
    AnalyserObject analyser;
    ASSERT_EQ(S_OK, analyser.fileSink()->SetFileName(L"/data/first.mmdf", nullptr));
    // The second call makes sure that GetCurFile reports the current name and not the first one
    // set.
    ASSERT_EQ(S_OK, analyser.fileSink()->SetFileName(L"/data/song.mmdf", nullptr));
    AM_MEDIA_TYPE type;
    // Fills the structure with a non-zero pattern, so a byte that GetCurFile leaves untouched
    // shows up in the comparison below.
    std::memset(&type, 0xA5, sizeof type);
    LPOLESTR name = nullptr;

    ASSERT_EQ(S_OK, analyser.fileSink()->GetCurFile(&name, &type));
    ASSERT_NE(nullptr, name);
    // One side is a std::wstring, so the characters are compared and not the two pointers.
    EXPECT_EQ(std::wstring(L"/data/song.mmdf"), name);
    // The caller owns the returned string and has to free it with the COM task allocator, not with
    // delete or free.
    CoTaskMemFree(name);

    AM_MEDIA_TYPE cleared;
    std::memset(&cleared, 0, sizeof cleared);
    // Compares raw bytes, padding included, so the whole structure has to be zeroed; setting its
    // members one by one might not be enough.
    EXPECT_EQ(0, std::memcmp(&cleared, &type, sizeof type));
}

TEST(GetCurFileTest, WithoutANameAnswersOkAndNone) {
    AnalyserObject analyser;
    // Starts as a non-null value, so the nullptr expected below must have been written by the
    // call. The media type argument is optional, as the null passed for it shows.
    LPOLESTR name = reinterpret_cast<LPOLESTR>(&analyser);
    EXPECT_EQ(S_OK, analyser.fileSink()->GetCurFile(&name, nullptr));
    EXPECT_EQ(nullptr, name);
}

TEST(GetCurFileTest, MissingPlaceIsRefused) {
    AnalyserObject analyser;
    EXPECT_EQ(E_POINTER, analyser.fileSink()->GetCurFile(nullptr, nullptr));
}

// ---- Interface routing -------------------------------------------------------------------

class RoutingTest : public ::testing::Test {
  protected:
    // The result carries a reference that the caller must release. Interface has to be the type
    // that riid names, because the cast from void* checks nothing and a mismatch would be
    // undefined behaviour.
    template <class Interface>
    Interface* Query(REFIID riid) {
        void* pv = nullptr;
        const HRESULT hr = m_analyser.fileSink()->QueryInterface(riid, &pv);
        EXPECT_EQ(S_OK, hr);
        return static_cast<Interface*>(pv);
    }

    AnalyserObject m_analyser;
};

TEST_F(RoutingTest, OwnInterfacesAreTheObjectsFaces) {
    IFileSinkFilter* sink = Query<IFileSinkFilter>(IID_IFileSinkFilter);
    IMediaAnalyser* analyser = Query<IMediaAnalyser>(IID_IMediaAnalyser);
    EXPECT_EQ(m_analyser.fileSink(), sink);
    EXPECT_EQ(m_analyser.analyser(), analyser);
    sink->Release();
    analyser->Release();
}

TEST_F(RoutingTest, FilterInterfacesAreTheFilters) {
    IBaseFilter* filter = Query<IBaseFilter>(IID_IBaseFilter);
    IMediaFilter* mediaFilter = Query<IMediaFilter>(IID_IMediaFilter);
    IPersist* persist = Query<IPersist>(IID_IPersist);
    // IBaseFilter derives from IMediaFilter, which derives from IPersist. Converting the filter
    // pointer to each base gives the addresses that the other two queries should return if all
    // three reach the same filter.
    EXPECT_EQ(static_cast<IMediaFilter*>(filter), mediaFilter);
    EXPECT_EQ(static_cast<IPersist*>(filter), persist);
    // Starts as GUID_NULL, so the class ID compared below must have come from the filter.
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_EQ(CLSID_MusicAnalyser, clsid);
    filter->Release();
    mediaFilter->Release();
    persist->Release();
}

TEST_F(RoutingTest, SeekingAndPositionShareOnePassThrough) {
    IMediaSeeking* seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
    IMediaPosition* position = Query<IMediaPosition>(IID_IMediaPosition);
    // A second query shows that the pass-through is kept and reused, not created anew for each
    // request.
    IMediaSeeking* seekingAgain = Query<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_NE(nullptr, seeking);
    ASSERT_NE(nullptr, position);
    // The two interfaces are different bases of one object, so their addresses may differ. Casting
    // both down to CPosPassThru makes them comparable.
    EXPECT_EQ(static_cast<CPosPassThru*>(seeking), static_cast<CPosPassThru*>(position));
    EXPECT_EQ(seeking, seekingAgain);
    // Unconnected: nothing upstream to ask.
    LONGLONG duration = 0;
    EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&duration));
    seeking->Release();
    position->Release();
    seekingAgain->Release();
}

TEST_F(RoutingTest, IUnknownIsTheObjectsIdentity) {
    IUnknown* fromSink = Query<IUnknown>(IID_IUnknown);
    void* pv = nullptr;
    ASSERT_EQ(S_OK, m_analyser.analyser()->QueryInterface(IID_IUnknown, &pv));
    // COM requires that a query for IUnknown gives the same pointer whichever interface of the
    // object is asked, since clients compare these pointers to tell objects apart.
    EXPECT_EQ(fromSink, static_cast<IUnknown*>(pv));
    static_cast<IUnknown*>(pv)->Release();
    // The object's own identity, not the filter's: it leads back to the object's interfaces.
    pv = nullptr;
    ASSERT_EQ(S_OK, fromSink->QueryInterface(IID_IFileSinkFilter, &pv));
    EXPECT_EQ(m_analyser.fileSink(), static_cast<IFileSinkFilter*>(pv));
    static_cast<IFileSinkFilter*>(pv)->Release();
    fromSink->Release();
}

TEST_F(RoutingTest, UnroutedInterfacesAreRefused) {
    for (const IID* riid : {&IID_IAMovieSetup, &IID_IPin, &IID_IMemInputPin, &IID_IClassFactory}) {
        // Starts non-null, so the check below proves that a refused query clears the caller's
        // pointer, as COM demands.
        void* pv = &m_analyser;
        EXPECT_EQ(E_NOINTERFACE, m_analyser.fileSink()->QueryInterface(*riid, &pv));
        EXPECT_EQ(nullptr, pv);
    }
}

TEST_F(RoutingTest, MissingPlaceIsRefused) {
    // Calls the object's own method directly, so the null check tested is the one in
    // NonDelegatingQueryInterface.
    EXPECT_EQ(E_POINTER, m_analyser.object().NonDelegatingQueryInterface(IID_IUnknown, nullptr));
}

// ---- The filter's pins -------------------------------------------------------------------

TEST(AnalyserFilterTest, HasOnlyTheInputPin) {
    AnalyserObject analyser;
    void* pv = nullptr;
    ASSERT_EQ(S_OK, analyser.fileSink()->QueryInterface(IID_IBaseFilter, &pv));
    auto* baseFilter = static_cast<IBaseFilter*>(pv);
    // GetPinCount and GetPin belong to the base class and not to IBaseFilter, hence the way down.
    // It goes through CBaseFilter so that the compiler can adjust the pointer at each step; a
    // direct cast from void* to the filter class could give a wrong address.
    auto* filter = static_cast<CMusicAnalyserFilter*>(static_cast<CBaseFilter*>(baseFilter));

    EXPECT_EQ(1, filter->GetPinCount());
    // GetPin hands out the pin without adding a reference, so nothing is released here, unlike the
    // pin from FindPin below.
    EXPECT_EQ(&analyser.pin(), filter->GetPin(0));
    EXPECT_EQ(nullptr, filter->GetPin(1));
    // Indexes on both sides of the valid range give nullptr, so a negative index must not reach a
    // pin.
    EXPECT_EQ(nullptr, filter->GetPin(-1));

    IPin* input = nullptr;
    ASSERT_EQ(S_OK, baseFilter->FindPin(L"Input", &input));
    // Starts with the opposite direction, so the answer must have been written by the pin.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(S_OK, input->QueryDirection(&direction));
    EXPECT_EQ(PINDIR_INPUT, direction);
    input->Release();
    baseFilter->Release();
}

// ---- IMediaAnalyser ----------------------------------------------------------------------

TEST(DataStoreVersionTest, IsTheStoresFormatVersionBeforeAnyFileName) {
    AnalyserObject analyser;
    int32_t version = -1;
    // Asked on a new object without a file name: the version does not depend on a store having
    // been opened.
    EXPECT_EQ(S_OK, analyser.analyser()->GetDataStoreVersion(&version));
    EXPECT_EQ(kMMDFVersion, version);
    EXPECT_EQ(E_POINTER, analyser.analyser()->GetDataStoreVersion(nullptr));
}

TEST(LastSampleTimesTest, MissingPlaceIsRefused) {
    AnalyserObject analyser;
    REFERENCE_TIME time = 0;
    EXPECT_EQ(E_POINTER, analyser.analyser()->GetLastSampleTimes(nullptr, &time));
    EXPECT_EQ(E_POINTER, analyser.analyser()->GetLastSampleTimes(&time, nullptr));
    // Either missing pointer is enough for a refusal, and so are both together.
    EXPECT_EQ(E_POINTER, analyser.analyser()->GetLastSampleTimes(nullptr, nullptr));
}

TEST(LastSampleTimesTest, AreZeroBeforeAnySampleThenThoseOfTheLast) {
    AnalyserObject analyser;
    REFERENCE_TIME start = -1;
    REFERENCE_TIME stop = -1;
    EXPECT_EQ(S_OK, analyser.analyser()->GetLastSampleTimes(&start, &stop));
    // Both variables started at -1, so these zeros were written by the query.
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, stop);

    const CMediaType type = PcmMediaType(1, 44100);
    ASSERT_EQ(S_OK, analyser.pin().SetMediaType(&type));
    // Neither time is zero, so the values below cannot be confused with the initial state. 680
    // units of 100 ns are about the length of three frames at 44100 Hz.
    FakeMediaSample sample = FakeMediaSample::WithSamples({1, 2, 3}, 5000, 5680);
    ASSERT_EQ(S_OK, analyser.pin().Receive(&sample));
    EXPECT_EQ(S_OK, analyser.analyser()->GetLastSampleTimes(&start, &stop));
    EXPECT_EQ(5000, start);
    EXPECT_EQ(5680, stop);
}

}  // namespace
