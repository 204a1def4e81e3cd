#pragma once

#include "listen/GainSolver.h"
#include "listen/RenderHelpers.h"
#include "listen/StopCheck.h"
#include "listen/TrackAnalysis.h"
#include "model/ListenRecords.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class QuellhavenProcessor;

namespace qh
{

// The listen work's workState word.
struct WorkState
{
    static constexpr int idle = 0, listening = 1, analysing = 2, building = 3;
};

// The listen work's listenMode word.
struct ListenMode
{
    static constexpr int listen = 0, learnReference = 1;
};

// LISTEN, LEARN REF, rebuilds after a change of choice and gain re-solves
// after a move of the loudness target: the slow jobs run on the processor's
// worker thread, and the processor timer hands them over and applies what
// comes back.
//
// Threads: the timer and the editor (message thread; on Linux the timer may
// run on JUCE's own thread while the host calls state functions on its UI
// thread), the worker, and the audio thread, which only fills the capture.
// Records cross threads only as copies or moves under the report's lock,
// announced by atomic flags; the lock is never held across an analysis, a
// build, a solve or a parameter write. Every work-state change is made only
// from the state it leaves, so no thread undoes another's newer state.
class ListenWork
{
public:
    explicit ListenWork (QuellhavenProcessor& owner);

    //==============================================================================
    // Timer: the target watch, the capture hand-over and the results, after
    // the processor's own housekeeping of the tick. now is the millisecond
    // counter of the tick.
    void timerTick (uint32_t now);

    // Worker: sleeps until asked for work, until the thread is asked to exit.
    // Long work checks the thread's exit request and gives up promptly.
    void runWorker (juce::Thread& thread);
    void wakeWorker() { workerEvent.signal(); }

    //==============================================================================
    // Message thread (editor).

    // Arms a capture (listenMode, count 0, not complete, then listening), only
    // from idle. False when the state was not idle.
    bool armCapture (int mode);

    // Ends a capture: at least 6 s heard goes to the analysis, less is dropped.
    void finishListening();

    // Builds the master again from the kept analysis with the current choices;
    // without an analysis, the limiter-only setup at once; dropped while
    // listening.
    void requestRebuild();

    // Switches one recipe (bits 0-7).
    void setRecipe (int bit, bool on);

    // The loudness choice to show, 0-7.
    int getLoudnessTargetIndex() const;

    // The builder's inputs for the current choices and parameters.
    BuildInputs makeBuildInputs() const;

    void applyBuildResult (const BuildResult& result);
    void applyLimiterOnlySetup();

    // A LOUDNESS row was chosen: the choice and its loudness, so that setting
    // tgt_lufs to it is not taken for a move of the knob.
    void chooseLoudness (int choice, float targetLufs);

    //==============================================================================
    // The user's choices: genre, style, tone (useReference), the learned
    // reference and the recipes. Copied under the report's lock.
    BuildInputs getChoices() const;
    void changeChoices (const std::function<void (BuildInputs&)>& change);

    // The kept analysis, or nothing when none is held.
    std::optional<TrackAnalysis> getAnalysis() const;

    //==============================================================================
    // For the plug-in state and presets.

    // A loaded analysis: kept when measured; the heard audio no longer
    // belongs to it either way.
    void restoreAnalysis (const TrackAnalysis& analysis);
    void forgetHeardAudio();

    // The target as it stands now was loaded, not moved by the user.
    void acceptTargetAsLoaded();

    // What was loaded wins: results of work asked for before now are dropped
    // when they arrive, and a capture on its way is not analysed.
    void discardWorkInFlight();

    std::atomic<int> workState { WorkState::idle }; // editor, timer, worker, preparation; the audio thread reads it
    std::atomic<int> listenMode { ListenMode::listen }; // editor when arming; timer reads it
    std::atomic<bool> hasAnalysis { false };    // analysis holds a measured analysis
    std::atomic<bool> heardAudioKept { false }; // the heard audio of that analysis is kept for builds
    std::atomic<int> loudnessChoice { 3 };   // the LOUDNESS row last chosen, 0-7
    std::atomic<float> lastSeenTargetLufs { 0.0f }; // tgt_lufs as the target watch last saw it
    std::atomic<uint32_t> targetChangedAtMs { 0 };  // millisecond counter of the last unhandled move; 0 none

private:
    QuellhavenProcessor& owner;
    juce::CriticalSection& lock; // the report's

    // Under lock.
    ListenCapture heardCapture;     // the audio of the kept analysis
    ListenCapture handoverCapture;  // a finished capture on its way to the worker
    int handoverMode = ListenMode::listen;
    int handoverGeneration = 0;
    TrackAnalysis analysis;
    BuildInputs choices;
    BuildInputs workerInputs;       // for the next build or re-solve
    int inputsGeneration = 0;       // loadGeneration when workerInputs were made
    std::optional<ReportNote> referenceNote; // a learned reference's note, for the build it started

    struct PublishedBuild
    {
        BuildResult result;
        float targetLufs = -9.0f; // the target it was built for
        int generation = 0;
        bool applied = true;      // the timer has written it to the parameters
    };
    PublishedBuild published;

    struct PublishedGain
    {
        GainSolution solution;
        BuildInputs inputs;
        int generation = 0;
    };
    PublishedGain publishedGain;

    // Atomics.
    std::atomic<bool> analyseRequested { false }, buildRequested { false }, gainRequested { false };
    std::atomic<bool> resultReady { false }, gainReady { false };
    std::atomic<bool> workerBusy { false };
    std::atomic<int> loadGeneration { 0 };
    juce::WaitableEvent workerEvent; // auto-reset

    // Timer steps.
    void watchTarget (uint32_t now);
    void handOverCapture();
    void takeBuildResult();
    void takeGainResult (uint32_t now);
    bool askWorker (std::atomic<bool>& request, const BuildInputs& inputs);
    void settleIfNoWorkLeft();

    // Worker steps.
    struct WorkMaterial // what a build or a re-solve works on, copied under lock
    {
        TrackAnalysis analysis;
        ListenCapture capture; // empty unless withAudio
        BuildInputs inputs;
        int generation = 0;
        bool withAudio = false;

        const ListenCapture* heard() const { return withAudio ? &capture : nullptr; }
    };
    void copyWorkMaterial (WorkMaterial& into) const; // the caller holds lock
    bool analyseStep (const StopCheck& stop);
    bool buildStep (const StopCheck& stop, RenderHelpers& helpers, std::optional<float>& builtTarget);
    void gainStep (const StopCheck& stop, RenderHelpers& helpers, std::optional<float> builtTarget);

    float targetNow() const;

    // The order a built result is applied in, and so the order a re-solve
    // solves it in before it is applied (timer or worker).
    ModuleOrder orderToApply (const BuildResult& result) const;
};

// A built result as the processor applies it: everything from the result
// but what a build never changes (input gain, target, EQ phase, the dither
// switch and settings), which stay as in current.
ChainSettings settingsToApply (const BuildResult& result, const ChainSettings& current);

} // namespace qh
