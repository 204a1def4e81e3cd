#include "plugin/ListenWork.h"

#include "listen/GenreTables.h"
#include "listen/LoudnessNotes.h"
#include "listen/MasterBuilder.h"
#include "plugin/LoudnessTargets.h"
#include "plugin/QuellhavenProcessor.h"

#include <algorithm>
#include <cmath>

// The message thread's side of the listen work: the timer's steps and the
// functions the editor calls. The worker's side is in ListenWorker.cpp.

namespace qh
{

namespace
{
constexpr uint32_t targetSettleMs = 600;   // a re-solve waits this long after the last move
constexpr uint32_t meterSettleMs = 1500;   // the meters start once more after the new master settles in
constexpr float targetMoveLufs = 0.01f;    // smaller moves of tgt_lufs are not moves
constexpr double shortestCaptureSeconds = 6.0;
constexpr int recipeBitCount = 8;
constexpr int keepDynamicsBit = 5, loudAndDenseBit = 6;

bool changeState (std::atomic<int>& state, int from, int to) { return state.compare_exchange_strong (from, to); }
} // namespace

ChainSettings settingsToApply (const BuildResult& result, const ChainSettings& current)
{
    auto s = result.settings;
    s.inputGainDb = current.inputGainDb;
    s.targetLufs = current.targetLufs;
    s.eq.phase = current.eq.phase;
    s.moduleOn[ditherIndex] = current.moduleOn[ditherIndex];
    s.dither = current.dither;
    return s;
}

ListenWork::ListenWork (QuellhavenProcessor& o) : owner (o), lock (o.report.lock) {}

float ListenWork::targetNow() const { return owner.parameters.getRawParameterValue ("tgt_lufs")->load(); }

//==============================================================================
void ListenWork::timerTick (uint32_t now)
{
    watchTarget (now);
    handOverCapture();
    takeBuildResult();
    takeGainResult (now);
    settleIfNoWorkLeft();
}

void ListenWork::watchTarget (uint32_t now)
{
    const float x = targetNow();
    if (std::abs (x - lastSeenTargetLufs.load()) > targetMoveLufs)
    {
        lastSeenTargetLufs.store (x);
        targetChangedAtMs.store (now == 0 ? 1 : now); // 0 means no move
        loudnessChoice.store (customLoudnessChoice);
    }

    const uint32_t changedAt = targetChangedAtMs.load();
    if (changedAt == 0 || now - changedAt <= targetSettleMs)
        return;
    targetChangedAtMs.store (0);

    if (! hasAnalysis.load())
    {
        applyLimiterOnlySetup();
        return;
    }

    // From idle, or onto analysing or building work, which then carries the
    // new target; never over a capture.
    askWorker (gainRequested, makeBuildInputs());
}

void ListenWork::handOverCapture()
{
    if (workState.load() != WorkState::listening || ! owner.engine.captureComplete.load())
        return;

    const auto inputs = makeBuildInputs();
    {
        // The capture's buffers are sized by preparation, which takes this
        // lock too: they are not reallocated under the copy, and a capture
        // dropped by preparation is not handed over.
        const juce::ScopedLock sl (owner.engine.captureLock);
        if (workState.load() != WorkState::listening || ! owner.engine.captureComplete.load())
            return;

        ListenCapture capture;
        const auto n = (size_t) std::clamp (std::min (owner.engine.captureCount.load(), owner.engine.captureCapacity.load()), 0,
                                            (int) std::min (owner.engine.captureLeft.size(), owner.engine.captureRight.size()));
        capture.left.assign (owner.engine.captureLeft.begin(), owner.engine.captureLeft.begin() + (std::ptrdiff_t) n);
        capture.right.assign (owner.engine.captureRight.begin(), owner.engine.captureRight.begin() + (std::ptrdiff_t) n);
        capture.sampleRate = owner.engine.sampleRate.load();
        capture.tempoBpm = 120.0f;

        const juce::ScopedLock sl2 (lock);
        if (! changeState (workState, WorkState::listening, WorkState::analysing))
            return;
        handoverCapture = std::move (capture);
        handoverGeneration = loadGeneration.load();
        handoverMode = listenMode.load() == ListenMode::learnReference ? ListenMode::learnReference : ListenMode::listen;
        workerInputs = inputs;
        inputsGeneration = handoverGeneration;
        analyseRequested.store (true);
    }
    workerEvent.signal();
}

void ListenWork::takeBuildResult()
{
    if (! resultReady.exchange (false))
        return;

    PublishedBuild build;
    {
        const juce::ScopedLock sl (lock);
        build = published;
    }

    const bool current = build.generation == loadGeneration.load();
    if (current)
        applyBuildResult (build.result);
    {
        const juce::ScopedLock sl (lock);
        published.applied = true; // a re-solve from now on solves on the parameters
    }

    // The target moved while this was being built (during a first analysis
    // such a move goes to the limiter-only setup): solve the gain for the
    // target shown, unless the move is still waiting its turn.
    if (current && std::abs (targetNow() - build.targetLufs) > targetMoveLufs && targetChangedAtMs.load() == 0)
        askWorker (gainRequested, makeBuildInputs());
}

void ListenWork::takeGainResult (uint32_t now)
{
    if (! gainReady.exchange (false))
        return;

    PublishedGain gain;
    {
        const juce::ScopedLock sl (lock);
        gain = publishedGain;
    }

    if (gain.generation == loadGeneration.load())
    {
        // Also while the limiter is off: its GAIN is then the gain it plays
        // when switched on, and the notes and headline name the new target.
        const auto& solution = gain.solution;
        owner.setParameterValue ("li_gain", solution.gainDb);
        auto s = owner.captureSettings();
        s.limiter.gainDb = solution.gainDb;
        {
            const juce::ScopedLock sl (lock);
            writeLoudnessNotes (owner.report.notes, s.limiter, solution, gain.inputs, s.moduleOn[limiterIndex]);
            owner.report.headline = juce::String (genreName (gain.inputs.genre)) + " / " + styleName (gain.inputs.style) + " / "
                             + juce::String (gain.inputs.targetLufs, 1) + " LUFS";
        }
        owner.resetMeters();
        owner.engine.meterResetAtMs.store (now + meterSettleMs);
        ++owner.report.changeCounter;
    }
}

// Work goes to the worker from idle, analysing or building, never over a
// capture. The state, the inputs and the request change together under the
// lock, so the timer never finds the building state with nothing asked.
bool ListenWork::askWorker (std::atomic<bool>& request, const BuildInputs& inputs)
{
    {
        const juce::ScopedLock sl (lock);
        int state = workState.load();
        do
            if (state == WorkState::listening)
                return false;
        while (! workState.compare_exchange_weak (state, WorkState::building));

        workerInputs = inputs;
        inputsGeneration = loadGeneration.load();
        request.store (true);
    }
    workerEvent.signal();
    return true;
}

// Building ends once everything the worker was asked for has been applied.
// The worker is busy from before it takes a request until after it
// published the last result of its wake.
void ListenWork::settleIfNoWorkLeft()
{
    const juce::ScopedLock sl (lock);
    if (workerBusy.load() || analyseRequested.load() || buildRequested.load() || gainRequested.load()
        || resultReady.load() || gainReady.load())
        return;
    changeState (workState, WorkState::building, WorkState::idle);
}

//==============================================================================
bool ListenWork::armCapture (int mode)
{
    if (workState.load() != WorkState::idle)
        return false;
    listenMode.store (mode == ListenMode::learnReference ? ListenMode::learnReference : ListenMode::listen);
    owner.engine.captureCount.store (0);
    owner.engine.captureComplete.store (false);
    return changeState (workState, WorkState::idle, WorkState::listening);
}

void ListenWork::finishListening()
{
    if (workState.load() != WorkState::listening)
        return;
    const double heard = owner.engine.captureCount.load() / std::max (owner.engine.sampleRate.load(), 1.0);
    if ((float) heard >= (float) shortestCaptureSeconds)
        owner.engine.captureComplete.store (true);
    else
        changeState (workState, WorkState::listening, WorkState::idle);
}

void ListenWork::requestRebuild()
{
    if (! hasAnalysis.load())
    {
        applyLimiterOnlySetup();
        return;
    }

    if (workState.load() == WorkState::listening)
        return;
    askWorker (buildRequested, makeBuildInputs());
}

void ListenWork::setRecipe (int bit, bool on)
{
    if (bit < 0 || bit >= recipeBitCount)
        return;

    uint32_t recipes = 0;
    {
        const juce::ScopedLock sl (lock);
        auto& r = choices.recipes;
        if (on)
        {
            if (bit == loudAndDenseBit)
                r &= ~(1u << keepDynamicsBit);
            if (bit == keepDynamicsBit)
                r &= ~(1u << loudAndDenseBit);
            r |= 1u << bit;
        }
        else
            r &= ~(1u << bit);
        recipes = r;
    }
    owner.snapshotStore.cancelFit();

    if (hasAnalysis.load())
    {
        requestRebuild();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        auto& notes = owner.report.notes;
        notes.erase (std::remove_if (notes.begin(), notes.end(),
                                     [] (const ReportNote& n) { return n.module == -1 && n.text.startsWith ("Recipes"); }),
                     notes.end());
        if ((recipes & 0xffu) != 0)
            notes.push_back ({ -1, "Recipes take effect when LISTEN builds the master.", false });
    }
    ++owner.report.changeCounter;
}

int ListenWork::getLoudnessTargetIndex() const
{
    const float t = targetNow();
    const int c = loudnessChoice.load();
    if (c >= 0 && c < loudnessTargetCount)
        return std::abs (t - loudnessTargets[c].lufs) < 0.05f ? c : customLoudnessChoice;
    if (c == referenceLoudnessChoice)
    {
        const auto reference = getChoices();
        const float r = (float) (std::round ((double) reference.referenceLufs * 10.0) / 10.0);
        return reference.referenceLearned && std::abs (t - r) < 0.05f ? referenceLoudnessChoice : customLoudnessChoice;
    }
    return customLoudnessChoice;
}

BuildInputs ListenWork::makeBuildInputs() const
{
    auto inputs = getChoices();
    const auto raw = [this] (const char* id) { return owner.parameters.getRawParameterValue (id)->load(); };
    inputs.targetLufs = raw ("tgt_lufs");
    inputs.ceilingDbtp = raw ("li_ceil");
    inputs.vinyl = getLoudnessTargetIndex() == vinylLoudnessChoice;
    inputs.inputShortTermLufs = owner.engine.inputLoudness.shortTerm.load();
    inputs.currentGainDb = raw ("li_gain");
    owner.snapshotStore.fillFitInputs (inputs);
    return inputs;
}

void ListenWork::applyBuildResult (const BuildResult& r)
{
    owner.writeSettingsToParameters (settingsToApply (r, owner.captureSettings()));
    owner.engine.requestedOrder.store (packModuleOrder (orderToApply (r)));

    owner.snapshotStore.forgetAppliedMaster();
    owner.resetMeters();
    owner.engine.meterResetAtMs.store (owner.nowMs() + meterSettleMs);
    {
        const juce::ScopedLock sl (lock);
        owner.report.headline = r.headline;
        owner.report.notes = r.notes;
    }
    ++owner.report.changeCounter;
}

ModuleOrder ListenWork::orderToApply (const BuildResult& r) const
{
    return builtMasterOrder (r.keepBasisOrder, owner.snapshotStore.getFitBasisOrder());
}

void ListenWork::applyLimiterOnlySetup()
{
    const auto r = buildNotListenedResult (makeBuildInputs());
    const auto& limiter = r.settings.limiter;
    owner.setParameterValue ("li_on", 1.0f);
    owner.setParameterValue ("li_gain", limiter.gainDb);
    owner.setParameterValue ("li_rel", limiter.releaseMs);
    owner.setParameterValue ("li_look", limiter.lookaheadMs);
    owner.setParameterValue ("li_adapt", limiter.adaptivePercent);
    owner.setParameterValue ("li_link", limiter.linkPercent);
    {
        const juce::ScopedLock sl (lock);
        owner.report.headline = r.headline;
        owner.report.notes = r.notes;
    }
    ++owner.report.changeCounter;
}

void ListenWork::chooseLoudness (int choice, float targetLufs)
{
    loudnessChoice.store (std::clamp (choice, 0, customLoudnessChoice));
    lastSeenTargetLufs.store (targetLufs);
    targetChangedAtMs.store (0);
}

//==============================================================================
BuildInputs ListenWork::getChoices() const
{
    const juce::ScopedLock sl (lock);
    return choices;
}

void ListenWork::changeChoices (const std::function<void (BuildInputs&)>& change)
{
    const juce::ScopedLock sl (lock);
    change (choices);
}

std::optional<TrackAnalysis> ListenWork::getAnalysis() const
{
    const juce::ScopedLock sl (lock);
    if (! hasAnalysis.load())
        return std::nullopt;
    return analysis;
}

void ListenWork::restoreAnalysis (const TrackAnalysis& loaded)
{
    const juce::ScopedLock sl (lock);
    analysis = loaded;
    hasAnalysis.store (loaded.measured != 0);
    heardAudioKept.store (false);
}

void ListenWork::forgetHeardAudio() { heardAudioKept.store (false); }

void ListenWork::acceptTargetAsLoaded()
{
    lastSeenTargetLufs.store (targetNow());
    targetChangedAtMs.store (0);
}

void ListenWork::discardWorkInFlight()
{
    const juce::ScopedLock sl (lock);
    ++loadGeneration;
}

} // namespace qh
