#include "plugin/ListenWork.h"

#include "listen/AnalyseTrack.h"
#include "listen/MasterBuilder.h"
#include "plugin/QuellhavenProcessor.h"

#include <cmath>

// The worker's side of the listen work (worker thread): one wake runs an
// analysis, a build and a gain re-solve, each when asked, in that order.

namespace qh
{

namespace
{
constexpr int shortestCaptureSeconds = 6;
constexpr double referenceBandLowHz = 500.0, referenceBandHighHz = 2000.0;

bool changeState (std::atomic<int>& state, int from, int to) { return state.compare_exchange_strong (from, to); }

juce::String referenceLearnedNote (const TrackAnalysis& a)
{
    return "Reference learned from " + juce::String (a.secondsHeard, 1) + " s: " + juce::String (a.integratedLufs, 1)
           + " LUFS, peaks " + juce::String (a.truePeakDbtp, 1)
           + " dBTP. TONE now follows its balance; choose REFERENCE under LOUDNESS to match its level too.";
}
} // namespace

void ListenWork::runWorker (juce::Thread& thread)
{
    const StopCheck stop ([&thread] { return thread.threadShouldExit(); });
    // Renders that do not wait for each other share the machine's spare
    // threads; the helpers end with each build or solve.
    RenderHelpers helpers (RenderHelpers::countForThisMachine());

    while (! thread.threadShouldExit())
    {
        workerEvent.wait (-1);
        if (thread.threadShouldExit())
            return;

        // Busy before any request is taken, so the timer never sees a moment
        // with neither a request nor a worker at work.
        workerBusy.store (true);
        std::optional<float> builtTarget;
        bool build = false;
        if (analyseRequested.exchange (false))
            build = analyseStep (stop);
        if (buildRequested.exchange (false) || build)
            buildStep (stop, helpers, builtTarget);
        if (gainRequested.exchange (false))
            gainStep (stop, helpers, builtTarget);
        workerBusy.store (false);
    }
}

// Returns true when the analysis asks for a build in this wake.
bool ListenWork::analyseStep (const StopCheck& stop)
{
    ListenCapture capture;
    int mode = ListenMode::listen;
    int generation = 0;
    {
        const juce::ScopedLock sl (lock);
        capture.left = std::move (handoverCapture.left);
        capture.right = std::move (handoverCapture.right);
        handoverCapture.left.clear();
        handoverCapture.right.clear();
        capture.sampleRate = handoverCapture.sampleRate;
        capture.tempoBpm = handoverCapture.tempoBpm;
        mode = handoverMode;
        generation = handoverGeneration;
    }

    const auto a = analyseTrack (capture, mode == ListenMode::learnReference);
    if (stop.requested())
        return false;

    const bool measured = a.measured != 0;
    bool build = false;
    {
        const juce::ScopedLock sl (lock);
        // A state or preset loaded since the hand-over wins over this capture.
        const bool current = generation == loadGeneration.load();

        if (current && mode == ListenMode::learnReference)
        {
            if (measured)
            {
                double sum = 0.0;
                int count = 0;
                for (int band = 0; band < thirdOctaveBandCount; ++band)
                    if (thirdOctaveCentres[band] >= referenceBandLowHz && thirdOctaveCentres[band] <= referenceBandHighHz)
                    {
                        sum += a.bandLevelDb[band];
                        ++count;
                    }
                const auto mean = (float) (sum / std::max (count, 1));
                for (int band = 0; band < thirdOctaveBandCount; ++band)
                    choices.referenceCurveDb[band] = a.bandLevelDb[band] - mean;
                choices.referenceLearned = true;
                choices.referenceLufs = a.integratedLufs;
                choices.useReference = true;

                const ReportNote note { -1, referenceLearnedNote (a), false };
                owner.report.notes.insert (owner.report.notes.begin(), note);
                build = hasAnalysis.load();
                if (build)
                    referenceNote = note; // the build's notes replace these: it carries the note on
            }
            else
                owner.report.notes.insert (owner.report.notes.begin(),
                                    { -1,
                                      "Not enough signal to learn a reference. Play at least "
                                          + juce::String (shortestCaptureSeconds) + " seconds.",
                                      false });
            ++owner.report.changeCounter;
        }
        else if (current)
        {
            if (measured)
            {
                analysis = a;
                heardCapture = std::move (capture);
                hasAnalysis.store (true);
                heardAudioKept.store (true);
                build = true;
            }
            else
            {
                owner.report.notes.clear();
                owner.report.notes.push_back ({ -1,
                                         "Not enough signal to listen to. Play the main part of the track for at least "
                                             + juce::String (shortestCaptureSeconds) + " seconds.",
                                         false });
                ++owner.report.changeCounter;
            }
        }
    }

    if (! build)
        changeState (workState, WorkState::analysing, WorkState::idle);
    return build;
}

void ListenWork::copyWorkMaterial (WorkMaterial& into) const
{
    into.analysis = analysis;
    into.withAudio = heardAudioKept.load();
    into.inputs = workerInputs;
    into.generation = inputsGeneration;
    if (into.withAudio)
        into.capture = heardCapture;
}

bool ListenWork::buildStep (const StopCheck& stop, RenderHelpers& helpers, std::optional<float>& builtTarget)
{
    for (int state = workState.load(); state != WorkState::listening && state != WorkState::building;)
        if (workState.compare_exchange_weak (state, WorkState::building))
            break;

    WorkMaterial m;
    auto& inputs = m.inputs;
    std::optional<ReportNote> carriedNote;
    {
        const juce::ScopedLock sl (lock);
        copyWorkMaterial (m);
        inputs.genre = choices.genre;
        inputs.style = choices.style;
        inputs.useReference = choices.useReference;
        std::copy (std::begin (choices.referenceCurveDb), std::end (choices.referenceCurveDb), std::begin (inputs.referenceCurveDb));
        inputs.referenceLearned = choices.referenceLearned;
        inputs.referenceLufs = choices.referenceLufs;
        inputs.recipes = choices.recipes;
        carriedNote = std::exchange (referenceNote, std::nullopt);
    }

    auto r = buildMaster (m.analysis, m.heard(), inputs, stop, nullptr, helpers);
    if (stop.requested())
        return false;
    if (carriedNote)
        r.notes.insert (r.notes.begin(), *carriedNote);

    {
        const juce::ScopedLock sl (lock);
        published.result.moveFrom (r);
        published.targetLufs = inputs.targetLufs;
        published.generation = m.generation;
        published.applied = false;
    }
    builtTarget = inputs.targetLufs;
    resultReady.store (true);
    return true;
}

void ListenWork::gainStep (const StopCheck& stop, RenderHelpers& helpers, std::optional<float> builtTarget)
{
    WorkMaterial m;
    const auto& inputs = m.inputs;
    std::optional<BuildResult> unapplied;
    uint64_t liveOrder = 0;
    {
        // The timer stores a build's order before it marks the build applied.
        const juce::ScopedLock sl (lock);
        copyWorkMaterial (m);
        if (! published.applied)
            unapplied = published.result;
        liveOrder = owner.engine.requestedOrder.load();
    }

    // A build of this wake already solved for this target.
    if (builtTarget && std::abs (*builtTarget - inputs.targetLufs) <= 0.01f)
        return;

    // Solve on the chain the timer will hold, in the order it will play: a
    // built master not applied yet replaces the parameters and the order
    // before this gain lands.
    const auto live = owner.captureSettings();
    const auto settings = unapplied ? settingsToApply (*unapplied, live) : live;
    const auto order = unapplied ? orderToApply (*unapplied) : unpackModuleOrder (liveOrder);

    const auto g = solveLimiterGain (settings, order, m.analysis, m.heard(), inputs, stop, nullptr, helpers);
    if (stop.requested())
        return;

    {
        const juce::ScopedLock sl (lock);
        publishedGain.solution = g;
        publishedGain.inputs = inputs;
        publishedGain.generation = m.generation;
    }
    gainReady.store (true);
}

} // namespace qh
