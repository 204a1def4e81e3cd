#pragma once

#include "dsp/CpuClones.h"

#include <cstddef>

namespace qh::dsp
{

// Inter-sample peak estimator: 8x polyphase interpolation of the last T input
// samples (T taps per phase), with a parabolic refinement around the largest
// phase. The estimate describes the span between the sample that push() hands
// back (T / 2 samples old) and the one after it.
//
// The history is mirrored (each sample stored at index and index + T), so the
// T newest samples always lie contiguous in memory and the eight dot products
// run as one loop over phases that the compiler vectorises.
template <int T>
class TruePeakDetector
{
public:
    static_assert (T > 0 && T % 4 == 0, "taps per phase must be a multiple of 4");
    static constexpr std::size_t taps = static_cast<std::size_t> (T);

    // The 8 phases of the windowed-sinc prototype, each normalised to unity DC
    // gain. Stored by tap (oldest sample first) with the eight phases side by
    // side: rows[i][p] weights the i-th oldest of the T samples for phase p.
    struct Table
    {
        alignas (32) float rows[taps][8];
    };

    // Built once per T, thread-safe; the first detector constructed builds it,
    // so the audio thread never waits for it.
    static const Table& table();

    TruePeakDetector();

    void reset();

    // Takes the next sample, returns the peak estimate and hands back the
    // input sample aligned with it.
    float push (float x, float& aligned);

    // The same as push() over up to maxBlock samples at once: the dot products
    // and the peak picking then run across consecutive samples, eight or
    // sixteen at a time, with exactly push()'s arithmetic in every lane.
    static constexpr int maxBlock = 64;
    void process (const float* x, int numSamples, float* estimates, float* aligned);

    // The block kernel: the widest the CPU runs unless told otherwise (one the
    // CPU cannot run leaves the portable one). Off the audio thread.
    void useKernel (CpuKernel kernel);
    CpuKernel kernelInUse() const { return kernelKind; }

    using BlockKernel = float (*) (const float (*rows)[8], const float* line, int numSamples, float previousLast,
                                   float* estimates);

private:
    const Table* coefficients;
    BlockKernel kernel = nullptr;
    CpuKernel kernelKind = CpuKernel::portable;
    alignas (32) float history[2 * taps];
    float previousLastPhase = 0.0f;
    int index = 0;
};

extern template class TruePeakDetector<16>;
extern template class TruePeakDetector<48>;

} // namespace qh::dsp
