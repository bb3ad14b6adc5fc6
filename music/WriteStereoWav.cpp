#include "music/WriteStereoWav.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "diagnostics/TavloAssert.h"
#include "music/WriteWavFile.h"

namespace {

// v in [-1, 1] (or NaN) times 32767, truncated toward zero; a NaN gives 0.
int16_t ToSample(float v) {
    const double scaled = double(v) * 32767.0;
    if (!(scaled == scaled)) return 0;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

// Clamps in place to [-1, 1]; a NaN stays NaN.
void Clamp(float& v) {
    if (v < -1.0f) {
        v = -1.0f;
    } else if (v > 1.0f) {
        v = 1.0f;
    }
}

}  // namespace

void WriteStereoWav(const wchar_t* name, int32_t sampleRate, FloatSeries left, FloatSeries right) {
    TAVLOASSERT(left.size() == right.size());
    TAVLOASSERT(sampleRate > 2000 && sampleRate < 100000);
    TAVLOASSERT(NULL != name);

    // Channels of different lengths: only the frames both have are written.
    const size_t n = std::min(left.size(), right.size());
    std::vector<int16_t> samples(2 * n, 0);
    for (size_t k = 0; k < n; ++k) {
        TAVLOASSERT(left[k] >= -1.0f);
        TAVLOASSERT(left[k] <= 1.0f);
        Clamp(left[k]);
        TAVLOASSERT(right[k] >= -1.0f);
        TAVLOASSERT(right[k] <= 1.0f);
        Clamp(right[k]);
        samples[2 * k] = ToSample(left[k]);
        samples[2 * k + 1] = ToSample(right[k]);
    }

    // Empty channels give a file with an empty data chunk; the writer still gets a valid
    // data pointer.
    const int16_t noSample = 0;
    const int16_t* data = samples.empty() ? &noSample : samples.data();
    WriteWavFile(name, 2, static_cast<uint32_t>(sampleRate), 16, static_cast<uint32_t>(n), data);
}
