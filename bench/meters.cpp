/*
 * Compares the loudness and true-peak meters with libebur128 on ten seconds of synthetic stereo
 * audio or ten seconds of zeros, fed in 512-frame blocks. OurMeters and Ebur128 both walk a
 * Programme through forEachBlock. Ours reads the separate channel arrays and the library reads the
 * interleaved copy, so both see the same samples. ours and libebur128 each let the framework time
 * one side alone. oursOverLibebur128 runs both in one loop and times each with the thread's CPU
 * clock.
 */
#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

// Meter cost as real-time factor (seconds of stereo audio per CPU second),
// ours against libebur128 on the same audio.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Programme
{
    // interleaved holds the same frames as left and right, alternating L, R, for the library's
    // interleaved input.
    std::vector<float> left, right, interleaved;
    int frames() const { return static_cast<int> (left.size()); }
};

// 10 s of programme-like audio: filtered noise with a beat envelope, a few
// tones, and level changes.
const Programme& music()
{
    // Built once on first use and shared by every benchmark in the run.
    static const Programme p = [] {
        Programme out;
        const int n = static_cast<int> (10 * rate);
        out.left.resize (static_cast<size_t> (n));
        out.right.resize (static_cast<size_t> (n));
        std::mt19937 engine (7);
        std::normal_distribution<double> noise (0.0, 1.0);
        double lpL = 0.0, lpR = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            // The beat envelope restarts every 0.5 s and decays to about e^-4, roughly 0.018, by
            // the end of each half second.
            const double beat = std::exp (-8.0 * std::fmod (t, 0.5));
            // A one-pole lowpass with coefficient 0.3 smooths each channel's noise on its own, so
            // the two channels stay uncorrelated.
            lpL += (noise (engine) - lpL) * 0.3;
            lpR += (noise (engine) - lpR) * 0.3;
            // The level swings between -24 and -12 dB around -18 dB, with a period of about 15.7
            // s, so the 10 s covers less than one cycle.
            const double level = std::pow (10.0, (-18.0 + 6.0 * std::sin (0.4 * t)) / 20.0);
            const double tone = 0.3 * std::sin (2.0 * M_PI * 110.0 * t) + 0.1 * std::sin (2.0 * M_PI * 3520.0 * t);
            out.left[static_cast<size_t> (i)] = static_cast<float> (level * (beat * lpL + tone));
            out.right[static_cast<size_t> (i)] = static_cast<float> (level * (beat * lpR + 0.8 * tone));
        }
        out.interleaved.resize (2 * out.left.size());
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            out.interleaved[2 * i] = out.left[i];
            out.interleaved[2 * i + 1] = out.right[i];
        }
        return out;
    }();
    return p;
}

// Same layout and length as music, so every meter runs the same code path on it.
const Programme& silence()
{
    static const Programme p = [] {
        Programme out;
        const auto n = static_cast<size_t> (10 * rate);
        out.left.assign (n, 0.0f);
        out.right.assign (n, 0.0f);
        out.interleaved.assign (2 * n, 0.0f);
        return out;
    }();
    return p;
}

// Thread CPU time leaves out sleeps and other threads, so the two alternating timings are charged
// only for their own work.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + 1e-9 * static_cast<double> (ts.tv_nsec);
}

template <typename Fn>
void forEachBlock (const Programme& p, Fn&& fn)
{
    // The last block may be short: 480000 frames give 937 full blocks and one of 256.
    for (int start = 0; start < p.frames(); start += blockSize)
        fn (start, std::min (blockSize, p.frames() - start));
}

struct OurMeters
{
    qh::dsp::LoudnessMeter loudness;
    qh::dsp::TruePeakMeter truePeak;
    bool useLoudness, useTruePeak;

    OurMeters (bool l, bool t) : useLoudness (l), useTruePeak (t) { loudness.prepare (rate); }

    void run (const Programme& p)
    {
        forEachBlock (p, [&] (int start, int count) {
            if (useLoudness)
                loudness.process (p.left.data() + start, p.right.data() + start, count);
            if (useTruePeak)
                truePeak.process (p.left.data() + start, p.right.data() + start, count);
        });
        // Loading the atomics after each pass keeps the meters' work from being dropped as unused.
        benchmark::DoNotOptimize (loudness.momentary.load());
        benchmark::DoNotOptimize (truePeak.peak.load());
    }
};

int ebur128Mode (bool loudness, bool truePeak)
{
    // The loudness flags ask the library for short-term, integrated, range and histogram work.
    // True peak adds its own mode, so each side measures comparable things.
    return (loudness ? EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM : 0)
         | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);
}

struct Ebur128
{
    ebur128_state* state;
    explicit Ebur128 (int mode) : state (ebur128_init (2, static_cast<unsigned long> (rate), mode)) {}
    ~Ebur128() { ebur128_destroy (&state); }

    void run (const Programme& p)
    {
        forEachBlock (p, [&] (int start, int count) {
            // Each frame takes two floats, hence the offset 2 * start in the interleaved array.
            ebur128_add_frames_float (state, p.interleaved.data() + 2 * start, static_cast<size_t> (count));
        });
        double m = 0.0;
        ebur128_loudness_momentary (state, &m);
        benchmark::DoNotOptimize (m);
    }
};

void setRealtime (benchmark::State& state, const Programme& p)
{
    // Each iteration covers frames / rate = 10 s of audio. As a rate this reads as multiples of
    // real time.
    const double audioSeconds = static_cast<double> (state.iterations()) * p.frames() / rate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// range(0): 1 loudness, 2 true peak, 3 both; range(1): 0 music, 1 silence
// after 30 s of silence.
const Programme& programmeFor (benchmark::State& state) { return state.range (1) == 0 ? music() : silence(); }
// Bit 0 selects loudness and bit 1 true peak, so 3 runs both.
bool wantsLoudness (benchmark::State& state) { return (state.range (0) & 1) != 0; }
bool wantsTruePeak (benchmark::State& state) { return (state.range (0) & 2) != 0; }

void ours (benchmark::State& state)
{
    const auto& p = programmeFor (state);
    OurMeters meters (wantsLoudness (state), wantsTruePeak (state));
    // Three rounds of 10 s of music followed by 30 s of zeros. The timed silent passes therefore
    // always come after 30 s of silence.
    if (state.range (1) == 1)
        for (int i = 0; i < 3; ++i)
            meters.run (music()), meters.run (silence()), meters.run (silence()), meters.run (silence());
    for (auto _ : state)
        meters.run (p);
    setRealtime (state, p);
}

void libebur128 (benchmark::State& state)
{
    const auto& p = programmeFor (state);
    Ebur128 reference (ebur128Mode (wantsLoudness (state), wantsTruePeak (state)));
    if (state.range (1) == 1)
        for (int i = 0; i < 3; ++i)
            reference.run (music()), reference.run (silence()), reference.run (silence()), reference.run (silence());
    for (auto _ : state)
        reference.run (p);
    setRealtime (state, p);
}

// Both on the same audio in one run, timed alternately, with their ratio.
void oursOverLibebur128 (benchmark::State& state)
{
    const auto& p = music();
    OurMeters meters (wantsLoudness (state), wantsTruePeak (state));
    Ebur128 reference (ebur128Mode (wantsLoudness (state), wantsTruePeak (state)));
    double oursTime = 0.0, theirsTime = 0.0;
    for (auto _ : state)
    {
        const double t0 = cpuSeconds();
        meters.run (p);
        const double t1 = cpuSeconds();
        reference.run (p);
        const double t2 = cpuSeconds();
        oursTime += t1 - t0;
        theirsTime += t2 - t1;
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * p.frames() / rate;
    // These are seconds of audio per CPU second. The ratio is above 1 when ours took less CPU time
    // than the library.
    state.counters["ours_x"] = audioSeconds / oursTime;
    state.counters["libebur128_x"] = audioSeconds / theirsTime;
    state.counters["ratio"] = theirsTime / oursTime;
}
} // namespace

BENCHMARK (ours)->ArgNames ({ "meters", "silence" })->ArgsProduct ({ { 1, 2, 3 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (libebur128)->ArgNames ({ "meters", "silence" })->ArgsProduct ({ { 1, 2, 3 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
// Only the music case, since this benchmark always uses music() and ignores range(1).
BENCHMARK (oursOverLibebur128)->ArgNames ({ "meters", "silence" })->ArgsProduct ({ { 1, 2, 3 }, { 0 } })->Unit (benchmark::kMillisecond);
