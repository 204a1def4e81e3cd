#pragma once

namespace qh::dsp
{

// The last 32768 stereo frames of a signal, written by the audio thread and
// read without a lock by the editor.
class ScopeRing
{
public:
    static constexpr int size = 32768;

    ScopeRing();

    void write (const float* left, const float* right, int count);
    void readLatest (float* left, float* right, int count) const;
};

} // namespace qh::dsp
