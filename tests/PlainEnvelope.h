// The envelope front end written the plain way: one section after the other and a
// remainder per sample. The envelope and the engine's packet intake are held to it bit for
// bit.
#pragma once

#include "music/BiquadFilter.h"
#include "music/Series.h"

namespace enginetest {

struct PlainEnvelope {
    BiquadFilter highPass, wideBandSmooth, highPassSmooth;
    int dsFactor = 0;
    int sampleCount = 0;
    FloatSeries wideBandEnv, highPassEnv;

    PlainEnvelope(int rawFS, int ds) : dsFactor(ds) {
        const float fs = float(rawFS);
        // No band above 8000 Hz at 16000 Hz and below: the high pass stays cleared.
        if (fs > 16000.0f) {
            highPass.DesignHighPass(fs, 8000.0f);
        } else {
            highPass.Clear();
        }
        const float fc = float((double(fs) * 0.5) / ds);
        wideBandSmooth.DesignLowPass(fs, fc);
        highPassSmooth.DesignLowPass(fs, fc);
    }

    // Samples in [-1, 1).
    void Process(const FloatSeries& x) {
        for (float s : x) {
            const float h = highPass.Process(s);
            const float hp = highPassSmooth.Process(float(double(h) * double(h)));
            const float wb = wideBandSmooth.Process(float(double(s) * double(s)));
            if (sampleCount % dsFactor == 0) {
                wideBandEnv.push_back(wb);
                highPassEnv.push_back(hp);
            }
            ++sampleCount;
        }
    }
};

}  // namespace enginetest
