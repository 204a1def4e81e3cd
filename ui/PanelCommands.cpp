/*
 * Carries out the panel's commands: the pure arithmetic behind TO TARGET, the reference loudness
 * target and chain drag-and-drop, then the Panel handlers that turn hover, key, menu and drag
 * events into calls on the processor. Handlers reach the audio side through atomics on
 * processor.engine and processor.listenWork, and the host through processor.setParameterValue. The
 * choice setters change the build inputs through listenWork.changeChoices, refresh the cached
 * choicesView with readChoices, cancel any fit and request a rebuild, in that order. Menus and the
 * save dialog answer later through callbacks guarded by a SafePointer, so the LISTEN menu handler
 * reads the work state again instead of trusting what held when the menu opened.
 */
#include "ui/PanelCommands.h"

#include "listen/GenreTables.h"
#include "model/ParameterText.h"
#include "plugin/LoudnessTargets.h"
#include "plugin/PresetLibrary.h"
#include "plugin/QuellhavenProcessor.h"
#include "ui/HelpTexts.h"
#include "ui/NumberText.h"
#include "ui/Panel.h"
#include "ui/screen/ScreenText.h"

#include <cmath>
#include <utility>

namespace qh::ui
{

//==============================================================================
// The arithmetic.

float roundToTenth (float value)
{
    // Scaling by ten before rounding keeps one decimal: 3.14 becomes 31.4, rounds to 31 and
    // returns 3.1.
    return std::round (value * 10.0f) / 10.0f;
}

namespace
{
// These bounds are used both to clamp the new gain and to tell whether GAIN already stands at an
// end.
constexpr float minGainDb = -12.0f, maxGainDb = 24.0f; // li_gain's range

// Anything below -70 LUFS, including the meter's resting value when nothing has been measured,
// counts as no reading.
bool integratedReading (float integratedLufs) { return integratedLufs >= -70.0f; }
} // namespace

std::optional<float> toTargetGain (float targetLufs, float gainDb, float integratedLufs)
{
    if (! integratedReading (integratedLufs))
        return std::nullopt;

    // The new gain is the old gain plus the distance to the target. Target -14, gain +2,
    // integrated -18 gives -14 + 2 + 18 = +6.0 dB; target -9, gain +20, integrated -20 gives 31,
    // clamped to +24.
    return roundToTenth (juce::jlimit (minGainDb, maxGainDb, targetLufs + gainDb - integratedLufs));
}

std::optional<float> toTargetBlockedAt (float targetLufs, float gainDb, float integratedLufs)
{
    if (! integratedReading (integratedLufs))
        return std::nullopt;

    // The rounded gain is compared, so a stored 23.96 that shows as +24.0 already counts as at the
    // limit.
    const float shown = roundToTenth (gainDb);
    // Too quiet while GAIN is at its top can only ask for more gain, so the top blocks the key;
    // the next test is the same for too loud at the bottom. A reading exactly on the target blocks
    // neither way.
    if (integratedLufs < targetLufs && shown >= maxGainDb)
        return maxGainDb;
    if (integratedLufs > targetLufs && shown <= minGainDb)
        return minGainDb;
    return std::nullopt;
}

juce::String gainAtLimitText (float limitDb)
{
    const auto limit = "GAIN is at its " + formatSignedNumber (limitDb, 1) + " dB limit, so TO TARGET cannot ";
    // A positive limit means the key wanted to raise the gain; zero or below takes the lowering
    // text.
    if (limitDb > 0.0f)
        return limit + "raise it: choose a lower target, or see the LIMITER page for what holds the level back.";
    return limit + "lower it: turn INPUT down, or the level going into this plugin.";
}

bool onTheTarget (float integratedLufs, float targetLufs)
{
    // With a target of -14, a reading of -15.0 is on the target and -15.2 is not.
    return shownValue (std::abs (integratedLufs - targetLufs), 1) <= 1.0;
}

juce::String onTargetAtLimitText (float limitDb, float integratedLufs, float targetLufs)
{
    return formatNumber (integratedLufs, 1) + " LUFS integrated: on the " + formatNumber (targetLufs, 1)
         + " target. GAIN stays at its " + formatSignedNumber (limitDb, 1) + " dB limit.";
}

float referenceTargetLufs (float referenceLufs)
{
    // A reference at -7.26 LUFS gives -7.3; one at -3 is held to -5 and one at -30 to -24.
    return juce::jlimit (-24.0f, -5.0f, roundToTenth (referenceLufs));
}

int chainDropTarget (int slot, float dy)
{
    // Each chainSlotPitch (33 units) of drag moves one slot, rounded: slot 1 dragged by 50 gives
    // 50 / 33 = 1.52, rounded to 2, landing in slot 3; slot 0 dragged by -80 rounds to -2 and is
    // held at 0.
    return juce::jlimit (0, 4, slot + (int) std::round (dy / (float) chainSlotPitch));
}

std::optional<ModuleOrder> reorderedChain (const ModuleOrder& order, int fromSlot, int toSlot)
{
    // Only the first five slots can be moved or targeted; anything else is refused before the
    // order is touched.
    if (fromSlot < 0 || fromSlot > 4 || toSlot < 0 || toSlot > 4)
        return std::nullopt;

    auto moved = order;
    const auto module = moved[(size_t) fromSlot];

    // Remove from the first five, insert at the target; slots 5 and 6 stay.
    std::vector<int> firstFive (moved.begin(), moved.begin() + 5);
    // Erasing then inserting shifts the modules in between: order a b c d e with fromSlot 1 and
    // toSlot 3 becomes a c d b e. Equal slots give the order back unchanged.
    firstFive.erase (firstFive.begin() + fromSlot);
    firstFive.insert (firstFive.begin() + toSlot, module);
    std::copy (firstFive.begin(), firstFive.end(), moved.begin());

    // The rebuilt order is checked as a whole, so a move that yields an order isValidModuleOrder
    // rejects returns nothing rather than a partial change.
    if (! isValidModuleOrder (moved))
        return std::nullopt;
    return moved;
}

juce::String captionFromShortLabel (const juce::String& shortLabel)
{
    // "THRESH" becomes "Thresh"; an empty label gives an empty caption.
    return shortLabel.substring (0, 1).toUpperCase() + shortLabel.substring (1).toLowerCase();
}

//==============================================================================
// Hover help.

namespace
{
const char* const defaultHelpTitle = "QUELLHAVEN";
const char* const defaultHelpValue = "mastering processor";
const char* const defaultHelpText = "Choose a genre, a style and a loudness target, play the main part of the track and press LISTEN. "
                                    "Point at any control to see what it does.";
const char* const noReferenceText = "Play a reference master through this plugin and press LEARN REF first.";

juce::String parameterIdOf (const juce::RangedAudioParameter& parameter)
{
    // Parameters without a string id return an empty id, which finds no spec row and no help text.
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    return {};
}

// Indexed by module number, which also serves as that module's page number in showPage and
// pageLayoutFor.
const char* const onSwitchIds[7] { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" };
} // namespace

void Panel::showDefaultHelp()
{
    helpWindow.setHelp (defaultHelpTitle, defaultHelpValue, defaultHelpText);
}

void Panel::showWidgetHelp (ParamWidget& widget)
{
    // helpHeldFor is cleared on every call; when it pointed at this widget, this one call returns
    // and leaves the help window as it was.
    if (std::exchange (helpHeldFor, nullptr) == &widget)
        return;

    auto value = widget.valueText();
    auto title = widget.title;
    auto text = helpTextFor (widget.helpId);

    if (auto* parameter = widget.parameter)
    {
        const auto id = parameterIdOf (*parameter);
        if (const auto* row = findParamSpec (id))
        {
            // Parameter-backed widgets show the value as the spec row formats it and the host's
            // name for the title, replacing the widget's own text when the id has a row.
            value = formatParameterValue (*row, parameter->convertFrom0to1 (parameter->getValue()));
            title = parameter->getName (40).toUpperCase();
        }
        // A widget's helpId takes precedence; the parameter id is the fallback text key.
        if (text.isEmpty())
            text = helpTextFor (id);
    }
    else if (widget.choiceCount > 0 && ! widget.choices.isEmpty())
    {
        // Choice windows not bound to a parameter show the text of their current choice.
        value = widget.choices[widget.currentIndex()];
    }

    // refreshPage gives an unbound knob the helpId "a" plus its digit, so a two-character id
    // starting with 'a' and no parameter marks a knob the page leaves unused.
    if (widget.parameter == nullptr && widget.helpId.length() == 2 && widget.helpId[0] == 'a')
    {
        title = "UNASSIGNED";
        text = "Not used on this page.";
    }

    helpWindow.setHelp (title, value, text);
}

void Panel::showGainReductionHelp()
{
    helpWindow.setHelp ("GAIN REDUCTION", formatNumber (processor.engine.limiterModule.lastReductionDb.load(), 1) + " dB",
                        helpTextFor ("meterGR"));
}

void Panel::showLoudnessMeterHelp()
{
    // Shown relative to the target: momentary -12 LUFS against a -14 target reads +2.0 LU.
    const auto lu = processor.engine.outputLoudness.momentary.load() - parameterValue ("tgt_lufs");
    helpWindow.setHelp ("LOUDNESS", formatNumber (lu, 1) + " LU", helpTextFor ("meterLU"));
}

//==============================================================================
// LISTEN and LEARN REF.

void Panel::armCapture (int mode)
{
    // Only from idle; the reset capture is in place before the state says
    // listening, so the audio thread appends only to it.
    processor.listenWork.armCapture (mode);
}

void Panel::onListenKey()
{
    // State 1 is a capture in progress and 0 is idle; any other state ignores the key.
    switch (processor.listenWork.workState.load())
    {
        case 1:
            // A second press ends only a LISTEN capture (mode 0); a LEARN REF capture is left to
            // its own key.
            if (processor.listenWork.listenMode.load() == 0)
                processor.finishListening();
            return;

        case 0:
            break;

        default:
            return;
    }

    // With something already heard or a fit source stored, the press opens a choice instead of
    // starting straight away: fit the current basis, or build fresh for the chosen genre and
    // style.
    if (processor.listenWork.hasAnalysis.load() || processor.snapshotStore.getFitSource().valid)
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("LISTEN");
        menu.addItem (1, "Fit " + processor.getBasisName() + " to what it hears");
        menu.addItem (2, juce::String ("Build fresh for ") + qh::genreName (choicesView.genre) + " / " + qh::styleName (choicesView.style));
        showMenu (menu, listenKey, [this] (int result) { onListenMenuResult (result); });
        return;
    }

    // From idle with nothing to fit, any pending fit is cancelled so the capture builds fresh.
    if (processor.listenWork.workState.load() == 0)
    {
        processor.snapshotStore.cancelFit();
        armCapture (0);
    }
    // The press time is stamped even when no capture was armed.
    listenPressTime = now();
}

void Panel::onListenMenuResult (int result)
{
    // Zero or below means the menu closed without a choice.
    if (result <= 0)
        return;

    // The menu answers later, so the state is read again and nothing is armed unless the work is
    // still idle.
    if (processor.listenWork.workState.load() == 0)
    {
        // Item 1 fixes the current settings as the basis to fit; item 2 drops any fit so the
        // capture builds fresh.
        if (result == 1)
            processor.setFitBasisFromCurrent();
        else
            processor.snapshotStore.cancelFit();
        armCapture (0);
    }
    listenPressTime = now();
}

void Panel::onLearnRefKey()
{
    switch (processor.listenWork.workState.load())
    {
        case 0:
            armCapture (1);
            listenPressTime = now();
            return;

        case 1:
            // Only a LEARN REF capture (mode 1) is ended here; a LISTEN capture in progress
            // ignores this key.
            if (processor.listenWork.listenMode.load() == 1)
                processor.finishListening();
            return;

        default:
            return;
    }
}

//==============================================================================
// Snapshots.

void Panel::onSnapshotKey (int slot, const juce::MouseEvent& event)
{
    // used decides both whether Clear is enabled in the menu and whether a plain click recalls or
    // stores.
    const auto used = processor.getSnapshot (slot).used;

    if (event.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Store the current settings here");
        menu.addItem (2, "Clear", used);
        showMenu (menu, *snapshotKeys[(size_t) slot], [this, slot] (int result) { onSnapshotMenuResult (slot, result); });
        return;
    }

    // A plain click on a used slot recalls it; with STORE armed, Shift held, or an empty slot, the
    // click stores instead.
    if (! storeArmed && ! event.mods.isShiftDown() && used)
    {
        processor.recallSnapshot (slot);
        return;
    }

    processor.storeSnapshot (slot);
    // Storing always disarms STORE, so the armed state lasts for one store.
    storeArmed = false;
    // The slot index picks the key letter: slot 2 gives "SNAPSHOT C".
    helpWindow.setHelp (juce::String ("SNAPSHOT ") + juce::String::charToString ((juce::juce_wchar) ('A' + slot)), "stored",
                        "The master as it is now. Click another key to compare.");
}

void Panel::onSnapshotMenuResult (int slot, int result)
{
    // Any result other than 1 or 2, including a dismissed menu, does nothing.
    if (result == 1)
        processor.storeSnapshot (slot);
    else if (result == 2)
        processor.clearSnapshot (slot);
}

void Panel::toggleStoreArmed()
{
    storeArmed = ! storeArmed;
}

//==============================================================================
// COMPARE, TO TARGET and the monitoring keys.

namespace
{
void invert (std::atomic<bool>& flag)
{
    // Reads the flag and writes its opposite back.
    flag.exchange (! flag.load());
}
} // namespace

void Panel::toggleCompare() { invert (processor.engine.compareOn); }
void Panel::toggleSmallMonitor() { invert (processor.engine.monitoring.smallOn); }
void Panel::toggleDeltaMonitor() { invert (processor.engine.deltaOn); }

void Panel::toggleMonoMonitor()
{
    invert (processor.engine.monitoring.monoOn);
    // MONO and SIDE exclude each other: toggling either one forces the other off, even when the
    // toggle turns it off.
    processor.engine.monitoring.sideOn.exchange (false);
}

void Panel::toggleSideMonitor()
{
    invert (processor.engine.monitoring.sideOn);
    processor.engine.monitoring.monoOn.exchange (false);
}

void Panel::onToTargetKey (const juce::MouseEvent& event)
{
    // Shift turns the key into a meter reset, so a fresh integrated reading can be taken before
    // the real press.
    if (event.mods.isShiftDown())
    {
        processor.resetMeters();
        helpWindow.setHelp ("METERS", "reset", "Play the whole track through, then press TO TARGET.");
        return;
    }

    const float target = parameterValue ("tgt_lufs"), current = parameterValue ("li_gain");
    const float integrated = processor.engine.outputLoudness.integratedLoudness();
    const auto gain = toTargetGain (target, current, integrated);
    if (! gain.has_value())
    {
        helpWindow.setHelp ("TO TARGET", "nothing measured",
                            "Play the track through first: TO TARGET needs an integrated reading since the last reset.");
        return;
    }
    // Refused like a missing reading: the gain, the meters and the host stay
    // as they are. On the target already, it says so, as DELIVERY does.
    if (const auto limit = toTargetBlockedAt (target, current, integrated))
    {
        if (onTheTarget (integrated, target))
            helpWindow.setHelp ("TO TARGET", "on target", onTargetAtLimitText (*limit, integrated, target));
        else
            helpWindow.setHelp ("TO TARGET", "at the limit", gainAtLimitText (*limit));
        return;
    }

    // After a move, the meters are reset so the next integrated reading measures the track at the
    // new gain.
    processor.setParameterValue ("li_gain", *gain);
    processor.resetMeters();
}

//==============================================================================
// The list-bound choice windows.

int Panel::getLoudnessChoice() const { return processor.getLoudnessTargetIndex(); }

void Panel::onLoudnessChoice (int index)
{
    // Each row records the choice and its loudness before tgt_lufs moves, so
    // that the processor does not take the move for a turn of the TARGET knob.
    if (index >= 0 && index < qh::loudnessTargetCount)
    {
        // List rows set both the target and the true-peak ceiling; the reference choice below sets
        // only the target and leaves li_ceil as it is.
        const auto& row = qh::loudnessTargets[index];
        processor.listenWork.chooseLoudness (index, row.lufs);
        processor.setParameterValue ("tgt_lufs", row.lufs);
        processor.setParameterValue ("li_ceil", row.ceilingDbtp);
        processor.requestRebuild();
        return;
    }

    if (index == qh::referenceLoudnessChoice)
    {
        if (! choicesView.referenceLearned)
        {
            // Without a learned reference the choice is refused and the stored loudness choice
            // stays as it was.
            helpWindow.setHelp ("LOUDNESS", "no reference yet", noReferenceText);
            return;
        }

        const auto target = referenceTargetLufs (choicesView.referenceLufs);
        processor.listenWork.chooseLoudness (qh::referenceLoudnessChoice, target);
        processor.setParameterValue ("tgt_lufs", target);
        processor.requestRebuild();
        return;
    }

    if (index == qh::customLoudnessChoice)
    {
        showPage (qh::limiterIndex);
        helpWindow.setHelp ("LOUDNESS", "custom", "Turn the TARGET knob (on the LIMITER controls) to the loudness you want.");
    }

    // Reached by the custom choice and by any index that is neither a list row nor the reference,
    // so both end up recorded as custom.
    processor.listenWork.loudnessChoice.store (qh::customLoudnessChoice);
}

int Panel::getGenreChoice() const { return choicesView.genre; }
int Panel::getStyleChoice() const { return choicesView.style; }
int Panel::getToneChoice() const { return choicesView.useReference ? 1 : 0; }

void Panel::setGenreChoice (int index)
{
    // The index is clamped into the genre table inside the change, so a stale index cannot leave
    // the build inputs out of range.
    processor.listenWork.changeChoices ([index] (qh::BuildInputs& c) { c.genre = juce::jlimit (0, genreCount - 1, index); });
    // choicesView is refreshed from the processor rather than set directly, so it shows the
    // clamped value.
    readChoices();
    processor.snapshotStore.cancelFit();
    processor.requestRebuild();
}

void Panel::setStyleChoice (int index)
{
    processor.listenWork.changeChoices ([index] (qh::BuildInputs& c) { c.style = juce::jlimit (0, styleCount - 1, index); });
    readChoices();
    processor.snapshotStore.cancelFit();
    processor.requestRebuild();
}

void Panel::setToneChoice (int index)
{
    // Choosing the learned reference needs one learned first; any index other than 1 selects the
    // genre target.
    if (index == 1 && ! choicesView.referenceLearned)
    {
        helpWindow.setHelp ("TONE", "no reference yet", noReferenceText);
        return;
    }

    processor.listenWork.changeChoices ([index] (qh::BuildInputs& c) { c.useReference = index == 1; });
    readChoices();
    processor.snapshotStore.cancelFit();
    processor.requestRebuild();
}

int Panel::getBandSolo() const { return processor.engine.monitoring.bandSolo.load(); }
// The index is stored as given, with no check against the solo choices.
void Panel::setBandSolo (int index) { processor.engine.monitoring.bandSolo.exchange (index); }
int Panel::getStreamPreview() const { return processor.engine.monitoring.streamPreview.load(); }
void Panel::setStreamPreview (int index) { processor.engine.monitoring.streamPreview.exchange (index); }

//==============================================================================
// Chain.

void Panel::toggleModuleAtSlot (int slot)
{
    // The slot is clamped to the seven slots, then the module there picks both the switch value
    // read and the switch id written.
    const auto module = processor.getModuleOrder()[(size_t) juce::jlimit (0, 6, slot)];
    // The switch counts as on above 0.5, and the new value is written through the parameter so the
    // host sees the change.
    const auto on = processor.engine.onSwitchValues[module]->load() > 0.5f;
    processor.setParameterValue (onSwitchIds[module], on ? 0.0f : 1.0f);
}

void Panel::onChainStripClick (int slot)
{
    const auto module = processor.getModuleOrder()[(size_t) juce::jlimit (0, 6, slot)];
    // Clicking the strip of the page already shown goes back to the overview.
    showPage (module == currentPage ? overviewPage : module);
}

void Panel::showChainDropIndicator (int slot, float dy)
{
    const auto target = chainDropTarget (slot, dy);

    // Every strip is cleared first so only one indicator shows at a time.
    for (auto& strip : chainStrips)
        strip.dropAbove = strip.dropBelow = false;

    // Moving up marks the top edge of the strip landed on, moving down its bottom edge: slot 3
    // dragged up to slot 1 marks slot 1 above.
    if (target != slot)
        (target < slot ? chainStrips[(size_t) target].dropAbove : chainStrips[(size_t) target].dropBelow) = true;

    for (auto& strip : chainStrips)
        strip.repaint();
}

void Panel::onChainDrop (int slot, float dy)
{
    // The indicators are cleared whether or not the drop moves anything.
    for (auto& strip : chainStrips)
    {
        strip.dropAbove = strip.dropBelow = false;
        strip.repaint();
    }

    const auto target = chainDropTarget (slot, dy);
    if (target == slot)
        return;

    if (const auto order = reorderedChain (processor.getModuleOrder(), slot, target))
        processor.engine.requestedOrder.exchange (packModuleOrder (*order));
}

//==============================================================================
// Pages and bands.

void Panel::showPage (int page)
{
    currentPage = page;

    // A page change also ends a node drag and its host gestures.
    screen.setPage (page);
    // Module pages return to the band last chosen there; other pages select band 0.
    screen.setSelectedBand (isModulePage (page) ? rememberedBand[(size_t) page] : 0);
    refreshPage();
    repaint (pageNameRepaintArea());
}

void Panel::selectBand (int band)
{
    // Band selection only means something on module pages and is ignored elsewhere.
    if (! isModulePage (currentPage))
        return;

    rememberedBand[(size_t) currentPage] = band;
    screen.setSelectedBand (band);
    refreshPage();
}

void Panel::refreshPage()
{
    // The layout is taken for the page's remembered band, so selectBand must store the band before
    // calling this.
    const auto layout = pageLayoutFor (currentPage, isModulePage (currentPage) ? rememberedBand[(size_t) currentPage] : 0);

    for (int i = 0; i < assignableKnobCount; ++i)
    {
        auto& knob = *assignableKnobs[(size_t) i];
        const auto& id = layout.knobIds[(size_t) i];
        // A knob with no id on this page is detached, and its helpId marks it unassigned for
        // showWidgetHelp.
        knob.attach (id.isEmpty() ? nullptr : processor.parameters.getParameter (id));
        knob.helpId = id.isNotEmpty() ? id : "a" + juce::String (i);
    }

    bindChoice (windowA, layout.windowAId);
    bindChoice (windowB, layout.windowBId);

    for (int j = 0; j < bandKeyCount; ++j)
    {
        auto& key = *bandKeys[(size_t) j];
        // Band keys beyond the layout's labels are hidden, so pages without bands show none.
        const auto visible = j < layout.bandLabels.size();
        key.setVisible (visible);
        if (visible)
        {
            key.label = layout.bandLabels[j];
            key.repaint();
        }
    }

    refreshScribbles();
}

void Panel::bindChoice (ChoiceWindow& window, const juce::String& id)
{
    // An empty id detaches and hides the window; with no spec row the title and caption keep their
    // earlier text.
    window.attach (id.isEmpty() ? nullptr : processor.parameters.getParameter (id));
    window.helpId = id;
    window.setVisible (id.isNotEmpty());

    if (const auto* row = findParamSpec (id))
    {
        window.title = row->shortLabel;
        window.caption = captionFromShortLabel (row->shortLabel);
    }
    window.repaint();
}

void Panel::togglePresetsPage()
{
    showPage (currentPage == presetsPage ? overviewPage : presetsPage);
}

//==============================================================================
// Save preset.

void Panel::showSavePresetDialog()
{
    auto name = processor.getPresetName();
    // With no preset name yet, the dialog offers the genre and style as the name.
    if (name.isEmpty())
        name = juce::String (qh::genreName (choicesView.genre)) + " " + qh::styleName (choicesView.style);

    saveDialog = std::make_unique<juce::AlertWindow> ("Save preset",
                                                      "The whole master: settings, order, genre, style, recipes and loudness target.",
                                                      juce::MessageBoxIconType::NoIcon, this);
    saveDialog->addTextEditor ("name", name, "Name:");
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog answers later, so the callback checks that the panel still exists before acting
    // on the result.
    juce::Component::SafePointer<Panel> safe (this);
    launchDialog (*saveDialog, [safe] (int result) {
        if (safe != nullptr)
            safe->onSavePresetResult (result);
    });
}

void Panel::onSavePresetResult (int result)
{
    // A second result after the dialog is gone is ignored.
    if (saveDialog == nullptr)
        return;

    // The name is read before the dialog is reset, since resetting destroys its text editor.
    const auto name = saveDialog->getTextEditorContents ("name").trim();

    // The modal manager has already let go of the dismissed dialog, so it
    // may be deleted from within its own callback.
    saveDialog.reset();

    // Cancel, or a name that is empty once trimmed, saves nothing and shows no message.
    if (result != 1 || name.isEmpty())
        return;

    const auto folder = qh::getPresetFolder().getFullPathName();
    // The length is checked before writing, so a name too long for a file name gets its own
    // message instead of a write failure.
    if (qh::presetNameTooLong (name))
        helpWindow.setHelp ("PRESET", "not saved", "The name is too long for a file name: choose a shorter one.");
    else if (processor.savePreset (name))
        helpWindow.setHelp ("PRESET", "saved", "\"" + name + "\" is in " + folder + ".");
    else
        helpWindow.setHelp ("PRESET", "not saved", "Could not write to " + folder + ".");
}

//==============================================================================
// Seams and reads.

uint32_t Panel::now() const
{
    // A clock set on the panel replaces the system millisecond counter.
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

float Panel::parameterValue (const char* id) const
{
    // An unknown id reads as 0.
    if (auto* value = processor.parameters.getRawParameterValue (id))
        return value->load();
    return 0.0f;
}

void Panel::readChoices()
{
    // The choices are taken from the processor in one read and copied into choicesView.
    const auto choices = processor.listenWork.getChoices();
    choicesView.genre = choices.genre;
    choicesView.style = choices.style;
    choicesView.useReference = choices.useReference;
    choicesView.referenceLearned = choices.referenceLearned;
    choicesView.referenceLufs = choices.referenceLufs;
}

void Panel::showMenu (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> onResult)
{
    juce::Component::SafePointer<Panel> safe (this);
    // The guard drops the result when the panel is gone by the time the menu answers.
    auto guarded = [safe, onResult = std::move (onResult)] (int result) {
        if (safe != nullptr)
            onResult (result);
    };

    // A launchMenu set on the panel replaces showing the menu itself.
    if (launchMenu)
        launchMenu (menu, target, std::move (guarded));
    else
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), std::move (guarded));
}

} // namespace qh::ui
