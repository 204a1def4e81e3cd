/*
 * Drives the panel's periodic refresh: pure helpers turn plain readings into strip summaries, LCD
 * text, lamp levels and lit states, and Panel::timerCallback runs a fixed series of tick methods
 * that read the processor's atomics and parameters and push the results into components. Most
 * ticks compare the new value with what the component already holds and repaint only on a change,
 * so an unchanged tick repaints nothing. readChoices is called before the loudness-list and
 * choice-window ticks, which both read choicesView. The destructor stops the timer, closes any
 * menu and the save dialog, and switches the engine's listening aids back off.
 */
#include "ui/PanelTimer.h"

#include "model/ParameterText.h"
#include "plugin/LoudnessTargets.h"
#include "plugin/QuellhavenProcessor.h"
#include "ui/NumberText.h"
#include "ui/Panel.h"

#include <cmath>

namespace qh::ui
{

//==============================================================================
// What the tick shows.

namespace
{
// Each loudness target's long label in table order; both loudness row builders start with these,
// so a target keeps the same row index in both lists.
juce::StringArray loudnessTargetLabels()
{
    juce::StringArray labels;
    for (const auto& target : qh::loudnessTargets)
        labels.add (target.longLabel);
    return labels;
}
} // namespace

// Picks the text by module index; an index matching none of the cases gives an empty string. Only
// meter differs between slots, since the caller sets it per module before each call.
juce::String chainSummary (int module, const SummaryReadings& r)
{
    const auto decibels = [] (float value) { return formatNumber (value, 1) + " dB"; };

    switch (module)
    {
        case eqIndex:
        {
            // The two spaces after "lin" are part of the prefix. The meter wins when it is more
            // than 0.05 dB from zero; otherwise the high-pass frequency or "flat" shows, so meter
            // 0.03 with the high-pass off in linear phase reads "lin  flat".
            const juce::String prefix = r.linearPhase ? "lin  " : "";
            if (std::abs (r.meter) > 0.05f)
                return prefix + decibels (r.meter);
            return prefix + (r.highPassOn ? "HP " + formatFrequency (r.highPassHz) : juce::String ("flat"));
        }
        case multibandIndex:
        case clipperIndex:
            // Any meter within 0.05 of zero prints the fixed text "0.0 dB" instead of being
            // formatted.
            return std::abs (r.meter) < 0.05f ? juce::String ("0.0 dB") : decibels (r.meter);
        case saturationIndex:
            return formatNumber (r.driveDb, 1) + " dB drive";
        case stereoIndex:
            // The default 20 Hz cutoff, and anything up to 20.5 Hz, reads "full".
            return r.monoBelowHz > 20.5f ? "mono < " + formatFrequency (r.monoBelowHz) : juce::String ("full");
        case limiterIndex:
            // Negated, so limiter reduction shows as a level drop.
            return decibels (-r.limiterReductionDb);
        case ditherIndex:
            return juce::String (r.ditherTo24Bits ? "24-bit" : "16-bit") + (r.ditherShaped ? " shaped" : " flat");
        default:
            return {};
    }
}

ListenView listenViewFor (const ListenReadings& r)
{
    ListenView view;
    // Amber unless the idle branch below replaces it with light text.
    view.lcdColour = palette.brightAmber;

    switch (r.workState)
    {
        case 1:
            // While listening, only the key of the current mode blinks, and the lamp swings
            // between full and a quarter in step with it.
            view.listenLit = r.listenMode == 0 && r.blink;
            view.learnRefLit = r.listenMode == 1 && r.blink;
            view.lampLevel = r.blink ? 1.0f : 0.25f;
            // A fresh capture counts from zero for its first 800 ms before
            // it admits that nothing is arriving.
            view.lcdText = r.capturedSeconds < 0.05 && r.msSinceListenPress > 800 ? juce::String ("waiting")
                                                                                  : formatNumber (r.capturedSeconds, 1) + " / 20 s";
            return view;

        case 2:
        // Analysing and building both hold the LISTEN key and lamp steady, without blinking.
        case 3:
            view.listenLit = true;
            view.lampLevel = 1.0f;
            view.lcdText = r.workState == 2 ? "analysing" : "building";
            return view;

        default:
            // Every state other than 1 to 3 lands here. The lamp glows dimly only once an analysis
            // exists; the LCD shows "--" with none, "ready" if the heard audio was kept, else
            // "saved".
            view.lampLevel = r.hasAnalysis ? 0.35f : 0.0f;
            view.lcdText = ! r.hasAnalysis ? "--" : r.heardAudioKept ? "ready" : "saved";
            view.lcdColour = palette.lightText;
            return view;
    }
}

juce::String compareMatchText (float matchDb)
{
    return "match " + formatSignedNumber (matchDb, 1) + " dB";
}

// Row count is the target count plus two. The reference row shows the learned loudness or a
// prompt, and the custom row tracks tgt_lufs, so the text changes as the TARGET knob moves.
juce::StringArray loudnessRows (const ChoicesView& choices, float targetLufs)
{
    juce::StringArray rows;
    rows.addArray (loudnessTargetLabels());
    rows.add (choices.referenceLearned ? "Reference  " + formatNumber (choices.referenceLufs, 1) + " LUFS"
                                       : juce::String ("Reference (learn one first)"));
    rows.add ("Custom  " + formatNumber (targetLufs, 1) + " LUFS");
    return rows;
}

// The same count and order as loudnessRows, but with fixed text that needs no readings.
juce::StringArray loudnessChoices()
{
    juce::StringArray rows;
    rows.addArray (loudnessTargetLabels());
    rows.add ("Reference loudness");
    rows.add ("Custom (TARGET knob)");
    return rows;
}

//==============================================================================
// The tick.

void Panel::timerCallback()
{
    readChoices();
    tickScreen();
    tickChain();
    tickNeedles();

    // One phase per tick, shared by the listen and key ticks so every blinking element switches
    // together.
    const auto blink = blinkPhase (now());
    tickListen (blink);
    tickCompare();
    tickKeys (blink);
    refreshScribbles();
    tickLoudnessList();
    tickChoiceWindows();
}

void Panel::tickScreen()
{
    // The settings, the report when it changed, the readings and analysis,
    // the nodes, then a repaint.
    screen.tick();
}

void Panel::tickChain()
{
    // order maps each chain slot to the module index placed there.
    const auto order = processor.getModuleOrder();

    SummaryReadings readings;
    // Parameters are read once for all seven slots; switch-like values count as on above 0.5.
    readings.linearPhase = parameterValue ("eq_phase") > 0.5f;
    readings.highPassOn = parameterValue ("eq_hp_on") > 0.5f;
    readings.highPassHz = parameterValue ("eq_hp_f");
    readings.driveDb = parameterValue ("sa_drive");
    readings.monoBelowHz = parameterValue ("st_mono");
    readings.limiterReductionDb = processor.engine.limiterModule.lastReductionDb.load();
    readings.ditherTo24Bits = parameterValue ("di_bits") > 0.5f;
    readings.ditherShaped = parameterValue ("di_shape") > 0.5f;

    for (int slot = 0; slot < 7; ++slot)
    {
        const auto module = order[(size_t) slot];
        const auto on = processor.engine.onSwitchValues[module]->load() > 0.5f;
        // Set per slot, because each module reports its own meter word.
        readings.meter = processor.engine.modules[module]->meter.load();
        const auto summary = chainSummary (module, readings);
        const auto selected = module == currentPage;

        auto& strip = chainStrips[(size_t) slot];
        // Repaints the strip only if one of its four shown fields changed; the module key below is
        // set every tick regardless.
        if (strip.moduleIndex != module || strip.on != on || strip.summary != summary || strip.selected != selected)
        {
            strip.moduleIndex = module;
            strip.on = on;
            strip.summary = summary;
            strip.selected = selected;
            strip.repaint();
        }

        moduleKeys[(size_t) slot]->setLit (on);
    }
}

void Panel::tickNeedles()
{
    // Shows zero reduction while the limiter is off. The 0 to 20 dB clamp matches the mapping's
    // range: 5 dB gives 42 - 84 × sqrt(0.25) = 0 degrees, needle straight up.
    const auto reduction = parameterValue ("li_on") > 0.5f
                               ? juce::jlimit (0.0f, 20.0f, processor.engine.limiterModule.lastReductionDb.load())
                               : 0.0f;
    grMeter.target = juce::jlimit (-45.0f, 45.0f, gainReductionToAngle (reduction));

    // Relative to the target, so momentary -16 LUFS against a -14 LUFS target gives -2 LU.
    const auto lu = processor.engine.outputLoudness.momentary.load() - parameterValue ("tgt_lufs");
    luMeter.target = juce::jlimit (-45.0f, 45.0f, luToAngle (lu));

    // Each needle moves a fixed 1/30 s step per tick, whatever time really passed.
    grMeter.advance (1.0f / 30.0f);
    luMeter.advance (1.0f / 30.0f);
}

void Panel::tickListen (bool blink)
{
    ListenReadings readings;
    readings.workState = processor.listenWork.workState.load();
    readings.listenMode = processor.listenWork.listenMode.load();
    readings.blink = blink;
    readings.hasAnalysis = processor.listenWork.hasAnalysis.load();
    readings.heardAudioKept = processor.listenWork.heardAudioKept.load();
    // Captured samples over the sample rate, e.g. 96000 at 48 kHz gives 2.0 s; the rate floor of 1
    // avoids a division by zero before a rate is known.
    readings.capturedSeconds = (double) processor.engine.captureCount.load() / juce::jmax (processor.engine.sampleRate.load(), 1.0);
    // Feeds the 800 ms rule that decides when the LCD may say "waiting".
    readings.msSinceListenPress = now() - listenPressTime;

    const auto view = listenViewFor (readings);
    listenKey.setLit (view.listenLit);
    learnRefKey.setLit (view.learnRefLit);
    listenLamp.setLevel (view.lampLevel);
    listenLcd.setText (view.lcdText, view.lcdColour);
}

void Panel::tickCompare()
{
    const auto on = processor.engine.compareOn.load();
    compareKey.setLit (on);
    compareLamp.setLevel (on ? 1.0f : 0.0f);
    // The match value is always shown; only its colour marks whether compare is on.
    compareLcd.setText (compareMatchText (processor.engine.compareMatchDb.load()), on ? palette.brightAmber : palette.lightText);
}

void Panel::tickKeys (bool blink)
{
    monoKey.setLit (processor.engine.monitoring.monoOn.load());
    sideKey.setLit (processor.engine.monitoring.sideOn.load());
    smallKey.setLit (processor.engine.monitoring.smallOn.load());
    deltaKey.setLit (processor.engine.deltaOn.load());
    // Covers the overview page, the only negative page number.
    overviewKey.setLit (currentPage < 0);
    presetsKey.setLit (currentPage == presetsPage);

    const auto active = processor.activeSnapshot();
    for (int slot = 0; slot < 4; ++slot)
    {
        auto& key = *snapshotKeys[(size_t) slot];
        key.setLit (slot == active);

        // An unused snapshot slot gets a dimmed label; the key repaints only when the colour
        // changes.
        const auto colour = processor.getSnapshot (slot).used ? palette.keyLabel : palette.keyLabel.withAlpha ((juce::uint8) 89);
        if (key.labelColour != colour)
        {
            key.labelColour = colour;
            key.repaint();
        }
    }

    storeKey.setLit (storeArmed && blink);

    for (int band = 0; band < bandKeyCount; ++band)
        if (auto& key = *bandKeys[(size_t) band]; key.isVisible())
            key.setLit (isModulePage (currentPage) && rememberedBand[(size_t) currentPage] == band);
}

void Panel::refreshScribbles()
{
    for (int i = 0; i < assignableKnobCount; ++i)
    {
        const auto& knob = *assignableKnobs[(size_t) i];
        auto& scribble = scribbles[(size_t) i];
        juce::String title, value;

        // A knob with no parameter leaves title and value empty, which blanks its scribble.
        if (auto* parameter = knob.parameter)
        {
            // A table row gives the short label and the table's own formatting of the parameter's
            // real value, rebuilt from its normalised value clamped to 0..1; otherwise the host
            // name, cut to 12 characters and upper-cased, and the parameter's own text are used.
            if (const auto* row = findParamSpec (knob.helpId))
            {
                title = row->shortLabel;
                value = formatParameterValue (*row, parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
            }
            else
            {
                title = parameter->getName (12).toUpperCase();
                value = parameter->getCurrentValueAsText();
            }
        }

        if (scribble.title != title || scribble.value != value)
        {
            scribble.title = title;
            scribble.value = value;
            scribble.repaint();
        }
    }
}

void Panel::tickLoudnessList()
{
    const auto rows = loudnessRows (choicesView, parameterValue ("tgt_lufs"));
    // shortNames serves as the record of the last rows written; identical rows end the tick with
    // no repaint.
    if (rows == loudnessWindow.shortNames)
        return;

    loudnessWindow.choices = rows;
    loudnessWindow.shortNames = rows;
    loudnessWindow.choiceCount = rows.size();
    loudnessWindow.repaint();
}

void Panel::tickChoiceWindows()
{
    ChoiceState state;
    state.bandSolo = processor.engine.monitoring.bandSolo.load();
    state.loudness = processor.getLoudnessTargetIndex();
    state.style = choicesView.style;
    state.genre = choicesView.genre;
    state.streamPreview = processor.engine.monitoring.streamPreview.load();
    state.useReference = choicesView.useReference;

    // All six windows repaint together, but only on a tick where one of the six choices changed.
    if (choiceSignature == state)
        return;

    choiceSignature = state;
    for (auto* window : { &genreWindow, &styleWindow, &loudnessWindow, &toneWindow, &bandSoloWindow, &streamPreviewWindow })
        window->repaint();
}

//==============================================================================
Panel::~Panel()
{
    // Stopped first so no further tick reaches components that are being torn down.
    stopTimer();

    // A menu or the save dialog left open would stay modal after the editor
    // closed and block the next one.
    juce::PopupMenu::dismissAllActiveMenus();
    saveDialog.reset();

    // No listening aid outlives the editor.
    processor.engine.compareOn.exchange (false);
    processor.engine.monitoring.monoOn.exchange (false);
    processor.engine.monitoring.sideOn.exchange (false);
    processor.engine.monitoring.smallOn.exchange (false);
    processor.engine.deltaOn.exchange (false);
    processor.engine.monitoring.bandSolo.exchange (0);
    processor.engine.monitoring.streamPreview.exchange (0);
}

} // namespace qh::ui
