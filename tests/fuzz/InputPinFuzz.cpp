// The analyser's input pin driven by arbitrary bytes: a media type (major type, format type,
// a format block of any length), then media samples of any length and times, some whose
// GetTime or GetPointer fails, reconnections, time queries and ends of stream. The pin must
// never crash, and whatever reaches the data store must be finite and paired.
//
// Layout (make-fuzz-corpus writes seeds in it):
//   type   := major:u8 form:u8 [guid:16 when major or form is 3] length:u16 block:length
//   op     := u8 % 4: 0 sample, 1 end of stream, 2 new type (then a type), 3 query times
//   sample := flags:u8 start:i64 stop:i64 length:u16 data:length
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FakeMediaSample.h"
#include "filter/MusicAnalyser.h"
#include "filter/MusicAnalyserInputPin.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <typename T>
    T Value() {
        T value{};
        const size_t n = std::min(sizeof(T), m_size - std::min(m_at, m_size));
        std::memcpy(&value, m_data + m_at, n);
        m_at += n;
        return value;
    }
    // Up to length bytes: fewer when the input ends first.
    std::vector<BYTE> Bytes(size_t length) {
        const size_t n = std::min(length, m_size - std::min(m_at, m_size));
        std::vector<BYTE> bytes(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return bytes;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

GUID ReadGuid(ByteReader& in, uint8_t choice, const GUID& expected, const GUID& other) {
    switch (choice % 4) {
        case 0:
            return expected;
        case 1:
            return other;
        case 2:
            return GUID_NULL;
        default:
            return in.Value<GUID>();
    }
}

CMediaType ReadMediaType(ByteReader& in) {
    CMediaType type;
    const uint8_t major = in.Byte();
    const uint8_t form = in.Byte();
    const GUID majorType = ReadGuid(in, major, MEDIATYPE_Audio, MEDIATYPE_Video);
    const GUID formatType = ReadGuid(in, form, FORMAT_WaveFormatEx, FORMAT_None);
    type.SetType(&majorType);
    type.SetFormatType(&formatType);
    const std::vector<BYTE> block = in.Bytes(in.Value<uint16_t>());
    if (!block.empty()) Require(type.SetFormat(block.data(), static_cast<ULONG>(block.size())));
    return type;
}

void Connect(CMusicAnalyserInputPin& pin, const CMediaType& type) {
    // The base classes set only a type the pin accepted.
    if (pin.CheckMediaType(&type) == S_OK) (void)pin.SetMediaType(&type);
}

void Deliver(CMusicAnalyserInputPin& pin, ByteReader& in) {
    enum : uint8_t { kFailGetTime = 1, kFailGetPointer = 2, kOnlyStart = 4 };
    const uint8_t flags = in.Byte();
    FakeMediaSample sample;
    sample.start = in.Value<int64_t>();
    sample.stop = in.Value<int64_t>();
    sample.data = in.Bytes(in.Value<uint16_t>());
    sample.actualLength = static_cast<LONG>(sample.data.size());
    if (flags & kFailGetTime) sample.timeResult = VFW_E_MEDIA_TIME_NOT_SET;
    if (flags & kFailGetPointer) sample.pointerResult = E_POINTER;
    if (flags & kOnlyStart) sample.timeResult = VFW_S_NO_STOP_TIME;
    (void)pin.Receive(&sample);
}

void RequireFinitePairs(const boost::shared_ptr<TimedDataBase>& series) {
    Require(series != nullptr);
    Require(series->GetTimes().size() == series->GetValues().size());
    for (float t : series->GetTimes()) Require(std::isfinite(t));
    for (float v : series->GetValues()) Require(std::isfinite(v));
}

// Checks every value the pin hands over; saves nothing, so that an input costs no disk I/O.
class CheckingDataStore : public MusicAnalysisDS {
  public:
    using MusicAnalysisDS::MusicAnalysisDS;
    HRESULT Save(std::ofstream&, const std::wstring&) override { return S_OK; }
    HRESULT SetTempo(float tempo) override {
        Require(std::isfinite(tempo));
        return S_OK;
    }
    HRESULT SetPacketStatistics(double mean, double var) override {
        Require(std::isfinite(mean) && std::isfinite(var));
        return S_OK;
    }
    HRESULT SetCutHints(const boost::shared_ptr<TimedDataBase>& series) override {
        RequireFinitePairs(series);
        return S_OK;
    }
    HRESULT SetFlashHints(const boost::shared_ptr<TimedDataBase>& series) override {
        RequireFinitePairs(series);
        return S_OK;
    }
    HRESULT SetLoudness(const boost::shared_ptr<TimedDataBase>& series) override {
        RequireFinitePairs(series);
        return S_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HRESULT hr = S_OK;
    auto* object = static_cast<CMusicAnalyser*>(CMusicAnalyser::CreateInstance(nullptr, &hr));
    Require(object != nullptr && SUCCEEDED(hr));
    object->NonDelegatingAddRef();
    Require(object->SetFileName(L"/nonexistent/fuzz.mmdf.json", nullptr) == S_OK);
    CMusicAnalyserInputPin& pin = *object->InputPin();
    pin.SetDataStoreFactory(
        [](const std::wstring& name) -> MusicAnalysisDS* { return new CheckingDataStore(name); });

    ByteReader in(data, size);
    Connect(pin, ReadMediaType(in));
    while (!in.empty()) {
        switch (in.Byte() % 4) {
            case 0:
                Deliver(pin, in);
                break;
            case 1:
                (void)pin.EndOfStream();
                break;
            case 2:
                Connect(pin, ReadMediaType(in));
                break;
            default: {
                REFERENCE_TIME start = 0, stop = 0;
                Require(object->GetLastSampleTimes(&start, &stop) == S_OK);
            }
        }
    }
    object->NonDelegatingRelease();
    return 0;
}
