#include "plugin/AudioEngine.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Preparation, the host callback and one chunk of at most 512 frames.

namespace qh
{

namespace
{
constexpr int chunkFrames = AudioEngine::chunkSize;
constexpr int historyLength = AudioEngine::historyLength;

// Scratch channels: 0-1 the current module's dry path, 2-3 the whole chain's
// dry path, 4 the copied channel of a mono input, 5-6 the DELTA signal, 7-8
// the input as its meter measures it.
constexpr int moduleDryL = 0, moduleDryR = 1, chainDryL = 2, chainDryR = 3, monoCopy = 4, deltaL = 5, deltaR = 6;
constexpr int meteredInL = 7, meteredInR = 8;
constexpr int scratchChannels = 9;


void sizeDelay (SampleDelay& d, int size, int delay)
{
    d.resize (size);
    d.setDelay (delay);
}

// Audio thread: moves a delay within the room sized at preparation.
void restartDelay (SampleDelay& d, int delay)
{
    d.clear();
    d.setDelay (delay);
}

// A smoothed gain on both channels. Once the smoother has settled, every
// step of the chunk would return the same value: one constant, and none at
// unity.
void applySmoothedGain (OnePoleSmoother& gain, float* L, float* R, int n)
{
    if (gain.isSettled())
    {
        const auto g = static_cast<float> (gain.current);
        if (g != 1.0f)
            for (int i = 0; i < n; ++i)
            {
                L[i] *= g;
                R[i] *= g;
            }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const auto g = static_cast<float> (gain.step());
        L[i] *= g;
        R[i] *= g;
    }
}
} // namespace

AudioEngine::AudioEngine (juce::AudioProcessorValueTreeState& parameters, std::atomic<int>& work)
    : workState (work)
{
    modules[eqIndex] = &eqModule;
    modules[multibandIndex] = &multibandModule;
    modules[saturationIndex] = &saturationModule;
    modules[stereoIndex] = &stereoModule;
    modules[clipperIndex] = &clipperModule;
    modules[limiterIndex] = &limiterModule;
    modules[ditherIndex] = &ditherModule;

    const char* const onSwitchIds[moduleCount] { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" };
    for (int i = 0; i < moduleCount; ++i)
        onSwitchValues[i] = parameters.getRawParameterValue (onSwitchIds[i]);
    phaseValue = parameters.getRawParameterValue ("eq_phase");

    bindings = makeBindings (liveSettings, [&parameters] (const char* id) { return parameters.getRawParameterValue (id); });

    for (int i = 0; i < historyLength; ++i)
    {
        outShortTermHistory[i].store (-100.0f, std::memory_order_relaxed);
        inShortTermHistory[i].store (-100.0f, std::memory_order_relaxed);
        outMomentaryHistory[i].store (-100.0f, std::memory_order_relaxed);
        limiterReductionHistory[i].store (0.0f, std::memory_order_relaxed);
    }
}

ChainSettings AudioEngine::captureSettings() const
{
    ChainSettings settings;
    readBindings (settings, bindings);
    return settings;
}

int AudioEngine::prepare (double fs)
{
    sampleRate.store (fs);
    blockSize = chunkFrames;
    liveSettings = captureSettings();

    for (auto* m : modules)
        m->prepare (fs, chunkFrames);

    const bool linear = liveSettings.eq.phase == 1;
    eqModule.linearActive = linear;
    // While no audio runs, the engine's current set takes the live EQ
    // settings, so linear phase starts with the right filter.
    eqModule.engine.designIntoCurrentSet (liveSettings.eq);
    lastDesignedEq = liveSettings.eq;
    lastDesignedEqValid = true;
    requestedPhase.store (linear ? 1 : 0);
    linearPhaseActive.store (linear);

    // Every dry path gets room for the largest latency its module can reach
    // and a chunk on top, so a later phase change only moves delays and a
    // chunk moves through as block copies.
    eqModule.linearActive = true;
    const int eqRoom = eqModule.getLatencySamples();
    eqModule.linearActive = linear;

    totalLatency = 0;
    int roomSum = 0;
    for (int i = 0; i < moduleCount; ++i)
    {
        moduleLatency[i] = modules[i]->getLatencySamples();
        totalLatency += moduleLatency[i];
        const int room = i == eqIndex ? std::max (eqRoom, moduleLatency[i]) : moduleLatency[i];
        roomSum += room;
        auto& sw = moduleSwitches[i];
        sizeDelay (sw.dryLeft, room + chunkFrames, moduleLatency[i]);
        sizeDelay (sw.dryRight, room + chunkFrames, moduleLatency[i]);
        // A module that is on runs from the first sample: freshly prepared, its
        // delays and the dry path's are equally silent, so there is nothing to
        // flush or fade, and the limiter holds the ceiling from the start.
        const bool on = liveSettings.moduleOn[i];
        sw.active = on;
        sw.flushCountdown = 0;
        sw.fade = on ? 1.0f : 0.0f;
    }
    publishedLatency.store (totalLatency);

    scratch.setSize (scratchChannels, chunkFrames, false, true, true);
    scratch.clear();

    inputGain.setTime (fs, 0.020);
    inputGain.snapTo (dsp::dbToGain (liveSettings.inputGainDb));
    compareGain.setTime (fs, 0.250);
    compareGain.snapTo (1.0);
    compareMix.setTime (fs, 0.012);
    compareMix.snapTo (0.0);

    for (auto& d : dryDelay)
        sizeDelay (d, roomSum + chunkFrames, totalLatency);

    inputLoudness.prepare (fs);
    outputLoudness.prepare (fs);
    outputTruePeak.reset();
    correlationMeter.prepare (fs);

    orderFadeGain = 1.0f;
    orderHoldSamples = 0;
    orderChangePending = false;
    historySampleCounter = 0;
    periodMaxReduction = 0.0f;

    monitoring.prepare (fs);
    prepareCapture (fs);
    return totalLatency;
}

void AudioEngine::prepareCapture (double fs)
{
    // Not under the timer's copy of a finished capture.
    const juce::ScopedLock sl (captureLock);
    int listening = 1;
    workState.compare_exchange_strong (listening, 0);
    const int capacity = static_cast<int> (fs * 20.0);
    captureLeft.assign (static_cast<size_t> (capacity), 0.0f);
    captureRight.assign (static_cast<size_t> (capacity), 0.0f);
    captureCapacity.store (capacity);
    captureCount.store (0);
    captureComplete.store (false);
}

void AudioEngine::processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed, bool offline)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    if (n == 0 || c == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = c >= 2 ? buffer.getWritePointer (1) : nullptr;
    for (int offset = 0; offset < n; offset += chunkFrames)
    {
        const int m = std::min (n - offset, chunkFrames);
        float* l = left + offset;
        float* r = right != nullptr ? right + offset : scratch.getWritePointer (monoCopy);
        if (right == nullptr)
            std::memcpy (r, l, sizeof (float) * static_cast<size_t> (m));
        processChunk (l, r, m, offline);
        if (bypassed)
        {
            // The whole-chain dry path is the input delayed by the latency.
            std::memcpy (l, scratch.getReadPointer (chainDryL), sizeof (float) * static_cast<size_t> (m));
            std::memcpy (r, scratch.getReadPointer (chainDryR), sizeof (float) * static_cast<size_t> (m));
        }
        if (right == nullptr)
            for (int i = 0; i < m; ++i)
                l[i] = (l[i] + r[i]) * 0.5f;
    }
    for (int ch = 2; ch < c; ++ch)
        buffer.clear (ch, 0, n);
    processedSamples.fetch_add (n);
}

void AudioEngine::processChunk (float* L, float* R, int n, bool offline)
{
    const double fs = sampleRate.load();

    // A reset asked for by the message thread is carried out here as well, so
    // a statistic update that raced with it cannot bring old values back.
    if (meterResetRequested.exchange (false))
        clearMeterStatistics();

    applyBindings (bindings);

    // A broken plug-in upstream can hand on NaN or infinity; such samples are
    // silence here, before anything meters, captures or filters them.
    dsp::silenceNonFinite (L, n);
    dsp::silenceNonFinite (R, n);

    // The input meter runs beside the output meter, in one pass after the chain.
    float* inL = scratch.getWritePointer (meteredInL);
    float* inR = scratch.getWritePointer (meteredInR);
    std::memcpy (inL, L, sizeof (float) * static_cast<size_t> (n));
    std::memcpy (inR, R, sizeof (float) * static_cast<size_t> (n));

    float* chainL = scratch.getWritePointer (chainDryL);
    float* chainR = scratch.getWritePointer (chainDryR);
    dryDelay[0].process (L, chainL, n);
    dryDelay[1].process (R, chainR, n);

    inputGain.target = dsp::dbToGain (liveSettings.inputGainDb);
    applySmoothedGain (inputGain, L, R, n);

    captureChunk (L, R, n);

    eqModule.settings = liveSettings.eq;
    multibandModule.settings = liveSettings.multiband;
    saturationModule.settings = liveSettings.saturation;
    stereoModule.settings = liveSettings.stereo;
    clipperModule.settings = liveSettings.clipper;
    limiterModule.settings = liveSettings.limiter;
    ditherModule.settings = liveSettings.dither;

    // Order and phase change detection. An order word that is not a valid
    // order is never flagged, or the output would dip for ever.
    const uint64_t orderWord = requestedOrder.load();
    const int phase = requestedPhase.load() == 1 ? 1 : 0;
    if (! orderChangePending && orderHoldSamples == 0)
    {
        const bool orderDiffers = orderWord != packModuleOrder (currentOrder)
                                  && isValidModuleOrder (unpackModuleOrder (orderWord));
        const bool phaseDiffers = (phase == 1) != eqModule.linearActive;
        if (orderDiffers || phaseDiffers)
            orderChangePending = true;
    }

    const bool deltaActive = deltaOn.load() && ! offline;
    bool deltaReady = false;
    runSlots (L, R, n, deltaActive, deltaReady);

    if (orderChangePending || orderFadeGain < 1.0f || orderHoldSamples > 0)
        runOrderFade (L, R, n, orderWord, phase);

    // A module that overflowed has reset itself; what it let out of this
    // chunk must reach neither the meters nor the host.
    dsp::silenceNonFinite (L, n);
    dsp::silenceNonFinite (R, n);

    dsp::LoudnessMeter::processPair (inputLoudness, inL, inR, outputLoudness, L, R, n);
    outputTruePeak.process (L, R, n);
    correlationMeter.process (L, R, n);
    outputScope.write (L, R, n);

    float peak = 0.0f;
    int overs = 0;
    for (int i = 0; i < n; ++i)
    {
        const float a = std::max (std::abs (L[i]), std::abs (R[i]));
        peak = std::max (peak, a);
        overs += a >= 1.0f ? 1 : 0;
    }
    constexpr auto relaxed = std::memory_order_relaxed;
    if (peak > maxSamplePeak.load (relaxed))
        maxSamplePeak.store (peak, relaxed);
    if (overs > 0)
        overCount.fetch_add (overs);
    if (outputLoudness.momentary.load (relaxed) > -40.0f)
    {
        const float correlation = correlationMeter.correlation.load (relaxed);
        if (correlation < lowestCorrelation.load (relaxed))
            lowestCorrelation.store (correlation, relaxed);
        correlationMeasured.store (true, relaxed);
    }

    // Histories: one entry per 100 ms of audio. The samples past the period
    // carry over to the next one, so a minute holds 600 entries whatever the
    // chunk length.
    const float reduction = liveSettings.moduleOn[limiterIndex] ? limiterModule.lastReductionDb.load() : 0.0f;
    periodMaxReduction = std::max (periodMaxReduction, reduction);
    historySampleCounter += n;
    const int period = std::max (static_cast<int> (0.1 * fs), 1);
    if (historySampleCounter >= period)
    {
        historySampleCounter -= period;
        const int entry = historyIndex.load (relaxed);
        outShortTermHistory[entry].store (outputLoudness.shortTerm.load (relaxed), relaxed);
        inShortTermHistory[entry].store (inputLoudness.shortTerm.load (relaxed), relaxed);
        outMomentaryHistory[entry].store (outputLoudness.momentary.load (relaxed), relaxed);
        limiterReductionHistory[entry].store (periodMaxReduction, relaxed);
        historyIndex.store ((entry + 1) % historyLength, relaxed);
        periodMaxReduction = 0.0f;
    }

    const float inShort = inputLoudness.shortTerm.load();
    const float outShort = outputLoudness.shortTerm.load();
    if (inShort > -60.0f && outShort > -60.0f)
    {
        const float m = std::clamp (outShort - inShort, -24.0f, 24.0f);
        compareGain.target = dsp::dbToGain (m);
        compareMatchDb.store (m, relaxed);
    }

    // Everything above measured the chain's real output; what follows is
    // only heard.
    if (deltaReady)
    {
        std::memcpy (L, scratch.getReadPointer (deltaL), sizeof (float) * static_cast<size_t> (n));
        std::memcpy (R, scratch.getReadPointer (deltaR), sizeof (float) * static_cast<size_t> (n));
        dsp::silenceNonFinite (L, n);
        dsp::silenceNonFinite (R, n);
    }

    compareMix.target = compareOn.load() && ! offline ? 1.0 : 0.0;
    if (compareMix.target == 0.0 && compareMix.current <= 1e-5)
    {
        compareGain.current = compareGain.target;
        compareMix.current = 0.0;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = static_cast<float> (compareGain.step());
            const auto mix = static_cast<float> (compareMix.step());
            L[i] = L[i] + (g * chainL[i] - L[i]) * mix;
            R[i] = R[i] + (g * chainR[i] - R[i]) * mix;
        }
    }

    if (! offline)
        monitoring.apply (L, R, n, fs, outputLoudness, outputTruePeak, snapshotMatchDb.load());
}

void AudioEngine::captureChunk (const float* L, const float* R, int n)
{
    if (workState.load() != 1 || captureComplete.load())
        return;
    // Silent chunks are skipped, and so are chunks that are not finite: the
    // analysis must not measure them.
    float peak = 0.0f;
    bool finite = true;
    for (int i = 0; i < n; ++i)
    {
        finite = finite && std::isfinite (L[i]) && std::isfinite (R[i]);
        peak = std::max (peak, std::max (std::abs (L[i]), std::abs (R[i])));
    }
    if (! finite || peak <= 1e-4f)
        return;
    const int capacity = captureCapacity.load();
    const int count = captureCount.load();
    const int k = std::min (capacity - count, n);
    if (k > 0)
    {
        std::memcpy (captureLeft.data() + count, L, sizeof (float) * static_cast<size_t> (k));
        std::memcpy (captureRight.data() + count, R, sizeof (float) * static_cast<size_t> (k));
        captureCount.store (count + k);
    }
    if (count + std::max (k, 0) >= capacity)
        captureComplete.store (true);
}

void AudioEngine::runSlots (float* L, float* R, int n, bool deltaActive, bool& deltaReady)
{
    const auto step15 = static_cast<float> (1.0 / (sampleRate.load() * 0.015));
    float* dryL = scratch.getWritePointer (moduleDryL);
    float* dryR = scratch.getWritePointer (moduleDryR);
    const size_t bytes = sizeof (float) * static_cast<size_t> (n);

    for (int s = 0; s < moduleCount; ++s)
    {
        const int g = currentOrder[static_cast<size_t> (s)];
        const bool on = liveSettings.moduleOn[g];
        const int lat = moduleLatency[g];
        auto& sw = moduleSwitches[g];
        const bool isLimiter = g == limiterIndex;

        if (! sw.active && ! on)
        {
            // Off and faded out: the module keeps its place in time, and only
            // its delay runs.
            sw.dryLeft.process (L, L, n);
            sw.dryRight.process (R, R, n);
            continue;
        }
        if (lat > 0)
        {
            sw.dryLeft.process (L, dryL, n);
            sw.dryRight.process (R, dryR, n);
        }
        if (! sw.active)
        {
            modules[g]->reset();
            sw.active = true;
            sw.flushCountdown = lat > 0 ? lat + 64 : 0;
            sw.fade = 0.0f;
        }

        const bool needsDry = sw.flushCountdown > 0 || ! on || sw.fade < 1.0f;
        const bool wantDelta = isLimiter && deltaActive;
        if (lat == 0 && needsDry)
        {
            std::memcpy (dryL, L, bytes);
            std::memcpy (dryR, R, bytes);
        }

        if (wantDelta)
            limiterModule.processWithDelta (L, R, scratch.getWritePointer (deltaL), scratch.getWritePointer (deltaR), n);
        else
            modules[g]->process (L, R, n);

        if (sw.flushCountdown > 0)
        {
            // A freshly reset module's first output is discarded.
            sw.flushCountdown = std::max (sw.flushCountdown - n, 0);
            std::memcpy (L, dryL, bytes);
            std::memcpy (R, dryR, bytes);
            continue;
        }

        if (wantDelta)
            deltaReady = true;

        if (needsDry)
        {
            const float target = on ? 1.0f : 0.0f;
            float* dl = scratch.getWritePointer (deltaL);
            float* dr = scratch.getWritePointer (deltaR);
            for (int i = 0; i < n; ++i)
            {
                sw.fade = sw.fade < target ? std::min (sw.fade + step15, target) : std::max (sw.fade - step15, target);
                L[i] = dryL[i] + (L[i] - dryL[i]) * sw.fade;
                R[i] = dryR[i] + (R[i] - dryR[i]) * sw.fade;
                if (wantDelta)
                {
                    dl[i] = dryL[i] + (dl[i] - dryL[i]) * sw.fade;
                    dr[i] = dryR[i] + (dr[i] - dryR[i]) * sw.fade;
                }
            }
            if (! on && sw.fade <= 0.0f)
                sw.active = false;
        }
    }
}

// Fades out, applies the change in silence, holds, fades in. The change is
// applied at the end of the chunk in which the fade reaches silence, and the
// hold lasts until everything the old order or phase left inside the chain
// has left it, so what sounds from the first sample of the fade-in is the
// new order or phase.
void AudioEngine::runOrderFade (float* L, float* R, int n, uint64_t orderWord, int phase)
{
    const auto step6 = static_cast<float> (1.0 / (sampleRate.load() * 0.006));
    bool silentToEnd = false;
    for (int i = 0; i < n; ++i)
    {
        if (silentToEnd)
        {
            L[i] = R[i] = 0.0f;
            continue;
        }
        if (orderChangePending)
            orderFadeGain = std::max (orderFadeGain - step6, 0.0f);
        else if (orderHoldSamples > 0)
            --orderHoldSamples;
        else
            orderFadeGain = std::min (orderFadeGain + step6, 1.0f);
        L[i] *= orderFadeGain;
        R[i] *= orderFadeGain;
        if (orderChangePending && orderFadeGain <= 0.0f)
            silentToEnd = true;
    }
    if (silentToEnd)
        applyOrderAndPhase (orderWord, phase);
}

void AudioEngine::applyOrderAndPhase (uint64_t orderWord, int phase)
{
    const auto wanted = unpackModuleOrder (orderWord);
    if (isValidModuleOrder (wanted))
        currentOrder = wanted;

    bool phaseChanged = false;
    if ((phase == 1) != eqModule.linearActive)
    {
        phaseChanged = true;
        eqModule.linearActive = phase == 1;
        eqModule.reset();
        moduleLatency[eqIndex] = eqModule.getLatencySamples();
        auto& sw = moduleSwitches[eqIndex];
        restartDelay (sw.dryLeft, moduleLatency[eqIndex]);
        restartDelay (sw.dryRight, moduleLatency[eqIndex]);
        sw.active = false;
        sw.flushCountdown = 0;
        sw.fade = 0.0f;
        totalLatency = 0;
        for (int lat : moduleLatency)
            totalLatency += lat;
        for (auto& d : dryDelay)
            restartDelay (d, totalLatency);
        publishedLatency.store (totalLatency);
        linearPhaseActive.store (phase == 1);
    }
    // Whatever is inside the chain's delays was shaped by the old order or
    // phase; a phase change also covers the EQ's flush.
    orderHoldSamples = totalLatency + (phaseChanged ? 128 : 0);
    orderChangePending = false;
}

void AudioEngine::resetMeters()
{
    clearMeterStatistics();
    meterResetRequested.store (true);
}

void AudioEngine::clearMeterStatistics()
{
    for (auto* meter : { &inputLoudness, &outputLoudness })
    {
        for (auto& bin : meter->momentaryHistogram)
            bin.store (0);
        for (auto& bin : meter->shortTermHistogram)
            bin.store (0);
    }
    outputTruePeak.peak.store (0.0f);
    lowestCorrelation.store (1.0f, std::memory_order_relaxed);
    correlationMeasured.store (false, std::memory_order_relaxed);
    overCount.store (0);
    maxSamplePeak.store (0.0f, std::memory_order_relaxed);
}

} // namespace qh
