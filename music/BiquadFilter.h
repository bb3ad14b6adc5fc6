// One second-order IIR section: Butterworth low-pass or high-pass by the bilinear transform,
// processed sample by sample in transposed direct form II. Every stored value is a float;
// the arithmetic between the stored values is done in double.
#pragma once

class BiquadFilter {
  public:
    void Clear();
    void Reset();
    void DesignLowPass(const float& fs, const float& fc);
    void DesignHighPass(const float& fs, const float& fc);

    float Process(const float& x) {
        const float y = static_cast<float>(double(m_b0) * double(x) + double(m_z1));
        m_z1 = static_cast<float>((double(m_z2) - double(m_a1) * double(y)) +
                                  double(m_b1) * double(x));
        m_z2 = static_cast<float>(double(m_b2) * double(x) - double(m_a2) * double(y));
        return y;
    }

    float m_a1 = 0.0f;
    float m_a2 = 0.0f;
    float m_b0 = 0.0f;
    float m_b1 = 0.0f;
    float m_b2 = 0.0f;
    float m_z2 = 0.0f;
    float m_z1 = 0.0f;
};
