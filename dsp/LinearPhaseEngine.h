#pragma once

#include "dsp/Biquad.h"
#include "dsp/ModuleSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qh::dsp
{

// The EQ's linear-phase mode: a zero-phase FIR with the magnitude of the
// natural-phase sections, made symmetric by a delay of firLength / 2, run by
// uniformly partitioned FFT convolution (overlap-save, 16 partitions).
//
// Threads: prepare() and design() run on the message thread (preparation, the
// processor timer) under the engine lock; pushSample() and everything it calls
// run on the audio thread, which never takes the lock. A new design goes into
// the idle filter set and is announced by designPending (release); the audio
// thread picks it up at the next partition boundary (acquire), crossfades to it
// over one partition, then hands the old set back by clearing designPending.
class LinearPhaseEngine
{
public:
    static constexpr int partitionCount = 16;

    // Partitioned spectra of one linear-phase filter: partitionCount blocks of
    // binCount interleaved complex bins each, for the direct path and, when the
    // settings need mid/side, the cross path (left into right and back).
    struct FilterSet
    {
        std::vector<float> direct, cross;
        bool hasCross = false;
    };

    LinearPhaseEngine();

    // Message thread, while no audio runs: sizes everything for the rate and
    // makes set 0 a flat filter (a pure delay). Takes the engine lock.
    void prepare (double sampleRate);
    // Clears the streaming history; leaves the filter sets and flags alone.
    void reset();

    // Computes the filter of the settings into target. The caller holds the lock
    // and owns target (the idle set, or the current one while no audio runs).
    void design (const EqSettings& settings, FilterSet& target);

    // Message thread (processor timer): when no hand-over is in flight and the
    // engine is prepared, designs into the idle set and raises designPending.
    // Returns false when it made no design (a later tick tries again).
    bool designIntoIdleSet (const EqSettings& settings);
    // Preparation, while no audio runs: designs into the current set and drops
    // any pending hand-over.
    void designIntoCurrentSet (const EqSettings& settings);

    // Audio thread: one stereo sample in, the sample of latency samples ago out.
    void pushSample (float& left, float& right)
    {
        inputWindow[0][static_cast<size_t> (partitionSize + position)] = left;
        inputWindow[1][static_cast<size_t> (partitionSize + position)] = right;
        left = outputBlock[0][static_cast<size_t> (position)];
        right = outputBlock[1][static_cast<size_t> (position)];
        if (++position == partitionSize)
        {
            processPartition();
            position = 0;
        }
    }

    void processPartition();
    void convolve (const FilterSet& set, float* outLeft, float* outRight);

    bool isPrepared() const { return streamingTransform != nullptr; }
    int getFirLength() const { return firLength; }
    int getPartitionSize() const { return partitionSize; }
    int getLatencySamples() const { return firLength / 2 + partitionSize; }

    juce::CriticalSection& getLock() { return lock; }
    FilterSet& getFilterSet (int index) { return sets[index & 1]; }

    std::atomic<int> currentSet { 0 };
    std::atomic<int> designPending { 0 };

private:
    int firLength = 8192;
    int partitionSize = 512;
    int transformSize = 1024;
    int binCount = 513;
    double sampleRate = 48000.0;

    std::unique_ptr<juce::dsp::FFT> streamingTransform; // audio thread only
    std::unique_ptr<juce::dsp::FFT> designTransform;    // under the lock
    std::unique_ptr<juce::dsp::FFT> partitionTransform; // under the lock

    FilterSet sets[2];

    // Streaming state per channel (audio thread).
    std::vector<float> inputWindow[2]; // 2P: previous and current partition
    std::vector<float> delayLine[2];   // partitionCount slots of binCount complex bins
    std::vector<float> outputBlock[2]; // P

    std::vector<float> transformBuffer;  // 4P
    std::vector<float> accumulator[2];   // binCount complex bins
    std::vector<float> crossfadeBlock[2]; // P

    // Design work space (under the lock).
    std::vector<float> responseBuffer;  // 2N
    std::vector<float> partitionBuffer; // 4P
    std::vector<float> impulse[2];      // N, mid (or stereo) and side filters
    std::vector<float> window;          // N, Kaiser, 1 at N / 2
    std::vector<Biquad> sections;

    int slotIndex = 0;
    int position = 0;

    juce::CriticalSection lock;

    void designImpulse (const EqSettings& settings, int channel, std::vector<float>& out);
    void partition (const std::vector<float>& h, std::vector<float>& spectra);

    JUCE_DECLARE_NON_COPYABLE (LinearPhaseEngine)
};

} // namespace qh::dsp
