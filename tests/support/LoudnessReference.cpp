/*
 * Measures stereo loudness and true peak with libebur128. measured interleaves the chosen sample
 * range into a reused buffer and feeds it to a state in 4096-frame chunks. Each public function
 * then reads one result from that state, which is freed on return.
 */
#include "support/LoudnessReference.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qh::test
{
namespace
{
struct StateDeleter
{
    // ebur128_destroy takes the address of the pointer.
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

State measured (const std::vector<float>& left, const std::vector<float>& right, double sampleRate, int mode,
                int first, int last)
{
    State state (ebur128_init (2, static_cast<unsigned long> (sampleRate), mode));
    // A negative last means the end of the shorter channel.
    const int end = last < 0 ? static_cast<int> (std::min (left.size(), right.size())) : last;
    std::vector<float> interleaved (2 * 4096);
    for (int start = first; start < end; start += 4096)
    {
        // The final chunk may be shorter; for example, 10000 frames feed as 4096, 4096 and 1808.
        const int n = std::min (4096, end - start);
        for (int i = 0; i < n; ++i)
        {
            interleaved[static_cast<size_t> (2 * i)] = left[static_cast<size_t> (start + i)];
            interleaved[static_cast<size_t> (2 * i + 1)] = right[static_cast<size_t> (start + i)];
        }
        ebur128_add_frames_float (state.get(), interleaved.data(), static_cast<size_t> (n));
    }
    return state;
}
} // namespace

double ebuIntegratedLufs (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          int first, int last)
{
    auto state = measured (left, right, sampleRate, EBUR128_MODE_I, first, last);
    // Keeps minus infinity if the library leaves the value unwritten.
    double lufs = -HUGE_VAL;
    ebur128_loudness_global (state.get(), &lufs);
    return lufs;
}

double ebuTruePeakDbtp (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                        int first, int last)
{
    auto state = measured (left, right, sampleRate, EBUR128_MODE_TRUE_PEAK, first, last);
    double l = 0.0, r = 0.0;
    ebur128_true_peak (state.get(), 0, &l);
    ebur128_true_peak (state.get(), 1, &r);
    // The louder channel is reported; the 1e-12 floor turns silence into -240 dBTP instead of the
    // log of zero.
    return 20.0 * std::log10 (std::max ({ l, r, 1e-12 }));
}

} // namespace qh::test
