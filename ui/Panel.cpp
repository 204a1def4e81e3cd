/*
 * Builds and paints the front panel. The constructor installs the default clock and dialog seams,
 * then builds each group of children from the layout tables. Most children get hover wired to a
 * help text and leave wired back to the default help. It then sets the size, shows the overview
 * page, runs one tick at once and starts the timer. Painting relies on a cached face: the printed
 * face is drawn once at twice panel size into renderedFace, then combined with the face artwork at
 * the context's pixel scale into composedFace, which is rebuilt only when that scale changes.
 */
#include "ui/Panel.h"

#include "plugin/QuellhavenProcessor.h"
#include "plugin/Trash.h"
#include "ui/Drawing.h"
#include "ui/EmbeddedResources.h"
#include "ui/Fonts.h"
#include "ui/HelpTexts.h"
#include "ui/LargeImage.h"
#include "ui/ModuleTitles.h"
#include "ui/PanelLayout.h"
#include "ui/PrintedFace.h"

namespace qh::ui
{

namespace
{
// The spec's faceCreamLabel flag picks between the two label colours.
juce::Colour labelColourOf (const KeySpec& spec)
{
    return spec.faceCreamLabel ? palette.faceCream : palette.keyLabel;
}

juce::Rectangle<int> areaOf (const KeySpec& spec)
{
    return { spec.x, spec.y, spec.width, spec.height };
}
} // namespace

// Family, label and label colour all come from the one key-table row.
TableKey::TableKey (PanelKey key)
    : Key (keySpec (key).family, keySpec (key).label, labelColourOf (keySpec (key)))
{
}

// faceImage may turn out invalid; composeFace checks it before use, so the panel is then drawn
// over black without the artwork.
Panel::Panel (QuellhavenProcessor& p)
    : processor (p),
      faceImage (loadImage ("face")),
      screen (p)
{
    // Default seams. The dialog runs modally but asynchronously and reports through onResult; the
    // last argument (deleteWhenDismissed false) leaves deleting the dialog to its owner.
    clock = [] { return juce::Time::getMillisecondCounter(); };
    launchDialog = [] (juce::AlertWindow& dialog, std::function<void (int)> onResult) {
        dialog.enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), false);
    };

    // Every child is built before showPage, the default help and the first tick touch them.
    buildKnobs();
    buildChoiceWindows();
    buildTexts();
    buildScreen();
    buildMeters();
    buildKeys();
    buildChain();
    buildLamps();

    setSize (panelWidth, panelHeight);
    showPage (overviewPage);
    showDefaultHelp();
    // One tick right away, so the first frame already shows the processor's state instead of
    // waiting 33 ms.
    timerCallback();
    startTimer (tickIntervalMs);
}

//==============================================================================
void Panel::setupKey (Key& key, juce::Rectangle<int> area, const juce::String& helpId, const juce::String& title)
{
    key.setBounds (keyBoundsFor (area));
    // The help text is looked up on each hover; title and id are captured by value, so the
    // caller's strings need not outlive this call.
    key.onHover = [this, title, helpId] { helpWindow.setHelp (title, {}, helpTextFor (helpId)); };
    key.onLeave = [this] { showDefaultHelp(); };
    addAndMakeVisible (key);
}

void Panel::setupChoice (ChoiceWindow& window, juce::Rectangle<int> area, const juce::String& helpId, const juce::String& title)
{
    window.setBounds (area);
    window.helpId = helpId;
    window.title = title;
    wireHoverHelp (window);
    addAndMakeVisible (window);
}

void Panel::wireHoverHelp (ParamWidget& widget)
{
    // Every parameter widget goes through showWidgetHelp, which works from the widget passed in.
    widget.onHover = [this] (ParamWidget& w) { showWidgetHelp (w); };
    widget.onLeave = [this] { showDefaultHelp(); };
}

//==============================================================================
void Panel::buildKnobs()
{
    // One knob per table row. The help id falls back to the row's key when there is no parameter
    // id, and the title falls back to the key in upper case.
    for (const auto& row : knobTable)
    {
        auto knob = makeFilmKnob (row.small);
        knob->placeAt (row.x, row.y);

        const juce::String paramId (row.paramId), caption (row.caption), key (row.key);
        knob->helpId = paramId.isNotEmpty() ? paramId : key;
        knob->title = caption.isNotEmpty() ? caption : key.toUpperCase();

        // Only rows with a parameter id are attached to a host parameter.
        if (paramId.isNotEmpty())
            knob->attach (processor.parameters.getParameter (paramId));

        wireHoverHelp (*knob);
        addAndMakeVisible (*knob);

        // A negative slot means the knob is not assignable. The stored raw pointer stays valid
        // because knobs owns the knob for the panel's lifetime.
        if (const auto slot = assignableSlotOf (row); slot >= 0)
            assignableKnobs[(size_t) slot] = knob.get();

        knobs.push_back (std::move (knob));
    }
}

void Panel::buildChoiceWindows()
{
    // A window shows its own help right after its setter ran; when the
    // setter answered in the help window (a refusal, say), that answer stays.
    const auto bindList = [this] (ChoiceWindow& window, const juce::StringArray& choices, std::function<int()> getter,
                                  std::function<void (int)> setter) {
        window.choices = choices;
        window.choiceCount = choices.size();
        window.indexGetter = std::move (getter);
        // Captures the window by reference; the windows are members, so they live as long as the
        // panel. The concatenated help text is compared before and after the setter. For example,
        // a setter that writes a refusal changes the text, so helpHeldFor keeps that answer over
        // the window's own help.
        window.indexSetter = [this, &window, setter = std::move (setter)] (int index) {
            const auto before = helpWindow.title + helpWindow.value + helpWindow.text;
            setter (index);
            if (helpWindow.title + helpWindow.value + helpWindow.text != before)
                helpHeldFor = &window;
        };
    };

    setupChoice (genreWindow, genreChoiceArea(), "genre", "GENRE");
    bindList (genreWindow, genreChoices(), [this] { return getGenreChoice(); }, [this] (int i) { setGenreChoice (i); });

    setupChoice (styleWindow, styleChoiceArea(), "style", "STYLE");
    bindList (styleWindow, styleChoices(), [this] { return getStyleChoice(); }, [this] (int i) { setStyleChoice (i); });

    setupChoice (loudnessWindow, loudnessChoiceArea(), "loud", "LOUDNESS");
    bindList (loudnessWindow, loudnessChoices(), [this] { return getLoudnessChoice(); }, [this] (int i) { onLoudnessChoice (i); });
    // The loudness window shows its full choice names as its short names.
    loudnessWindow.shortNames = loudnessWindow.choices;

    setupChoice (toneWindow, toneChoiceArea(), "tone", "TONE");
    bindList (toneWindow, toneChoices(), [this] { return getToneChoice(); }, [this] (int i) { setToneChoice (i); });

    setupChoice (bandSoloWindow, soloChoiceArea(), "solo", "BAND SOLO");
    bindList (bandSoloWindow, bandSoloChoices(), [this] { return getBandSolo(); }, [this] (int i) { setBandSolo (i); });
    bandSoloWindow.caption = bandSoloCaption;

    setupChoice (streamPreviewWindow, streamChoiceArea(), "stream", "STREAMING PREVIEW");
    bindList (streamPreviewWindow, streamPreviewChoices(), [this] { return getStreamPreview(); },
              [this] (int i) { setStreamPreview (i); });
    streamPreviewWindow.shortNames = streamPreviewShortNames();
    streamPreviewWindow.caption = streamPreviewCaption;

    // These two windows get bounds, help and hover here, but no list, getter or setter.
    setupChoice (windowA, windowAArea(), "winA", {});
    setupChoice (windowB, windowBArea(), "winB", {});
}

void Panel::buildTexts()
{
    helpWindow.setBounds (helpWindowArea());
    addAndMakeVisible (helpWindow);

    listenLcd.setBounds (listenLcdArea());
    listenLcd.mono = true;
    listenLcd.justification = juce::Justification::centred;
    listenLcd.textHeight = listenLcdTextHeight;
    addAndMakeVisible (listenLcd);

    compareLcd.setBounds (compareLcdArea());
    compareLcd.mono = true;
    compareLcd.justification = juce::Justification::centred;
    compareLcd.textHeight = compareLcdTextHeight;
    addAndMakeVisible (compareLcd);

    // One scribble per assignable knob slot.
    for (int i = 0; i < assignableKnobCount; ++i)
    {
        scribbles[(size_t) i].setBounds (scribbleArea (i));
        addAndMakeVisible (scribbles[(size_t) i]);
    }
}

void Panel::buildScreen()
{
    screen.setBounds (screenArea());
    addAndMakeVisible (screen);
    // The screen reports help, band and page choices, save requests and preset failures through
    // the panel; both failure messages use the "PRESET" title in the help window.
    screen.onHelp = [this] (const juce::String& title, const juce::String& text) { helpWindow.setHelp (title, {}, text); };
    screen.onLeave = [this] { showDefaultHelp(); };
    screen.onSelectBand = [this] (int band) { selectBand (band); };
    screen.onShowPage = [this] (int page) { showPage (page); };
    screen.onSaveAs = [this] { showSavePresetDialog(); };
    screen.onPresetNotDeleted = [this] (const juce::String& name) {
        helpWindow.setHelp ("PRESET", "not deleted", "Could not move \"" + name + "\" to the " + juce::String (qh::trashName) + ".");
    };
    screen.onPresetNotLoaded = [this] (const juce::String& name) {
        helpWindow.setHelp ("PRESET", "not loaded", "Could not load \"" + name + "\": its file is damaged or is no preset. Nothing was changed.");
    };
}

void Panel::buildMeters()
{
    grMeter.setBounds (gainReductionMeterArea());
    // The needle starts resting at the 0 dB angle with no velocity, so it does not swing when the
    // panel opens.
    grMeter.setRestAngle (gainReductionToAngle (0.0f));
    grMeter.angle = grMeter.target = gainReductionToAngle (0.0f);
    grMeter.velocity = 0.0f;
    grMeter.onHover = [this] { showGainReductionHelp(); };
    grMeter.onLeave = [this] { showDefaultHelp(); };
    addAndMakeVisible (grMeter);

    luMeter.setBounds (loudnessMeterArea());
    // The loudness needle rests at -45 and starts at the angle for -30.
    luMeter.setRestAngle (-45.0f);
    luMeter.angle = luMeter.target = luToAngle (-30.0f);
    luMeter.velocity = 0.0f;
    luMeter.onHover = [this] { showLoudnessMeterHelp(); };
    luMeter.onLeave = [this] { showDefaultHelp(); };
    addAndMakeVisible (luMeter);
}

void Panel::buildKeys()
{
    // Area, help id, title and label height all come from the key's spec.
    const auto place = [this] (Key& key, PanelKey which) {
        const auto& spec = keySpec (which);
        setupKey (key, areaOf (spec), spec.helpId, spec.title);
        key.labelHeight = spec.labelHeight;
    };

    place (listenKey, PanelKey::listen);
    place (learnRefKey, PanelKey::learnRef);
    place (compareKey, PanelKey::compare);
    place (toTargetKey, PanelKey::toTarget);
    place (overviewKey, PanelKey::overview);
    place (presetsKey, PanelKey::presets);
    place (storeKey, PanelKey::store);

    for (int slot = 0; slot < 4; ++slot)
    {
        auto& key = snapshotKeys[(size_t) slot];
        // Snapshot keys are made here because their table row depends on the slot.
        key = std::make_unique<TableKey> (snapshotKey (slot));
        place (*key, snapshotKey (slot));
        // The press event is passed on, so onSnapshotKey can act on how the key was pressed.
        key->onPress = [this, slot] (const juce::MouseEvent& e) { onSnapshotKey (slot, e); };
    }

    place (monoKey, PanelKey::mono);
    place (sideKey, PanelKey::side);
    place (smallKey, PanelKey::small);
    place (deltaKey, PanelKey::delta);

    listenKey.onPress = [this] (const juce::MouseEvent&) { onListenKey(); };
    learnRefKey.onPress = [this] (const juce::MouseEvent&) { onLearnRefKey(); };
    compareKey.onPress = [this] (const juce::MouseEvent&) { toggleCompare(); };
    toTargetKey.onPress = [this] (const juce::MouseEvent& e) { onToTargetKey (e); };
    overviewKey.onPress = [this] (const juce::MouseEvent&) { showPage (overviewPage); };
    presetsKey.onPress = [this] (const juce::MouseEvent&) { togglePresetsPage(); };
    storeKey.onPress = [this] (const juce::MouseEvent&) { toggleStoreArmed(); };
    monoKey.onPress = [this] (const juce::MouseEvent&) { toggleMonoMonitor(); };
    sideKey.onPress = [this] (const juce::MouseEvent&) { toggleSideMonitor(); };
    smallKey.onPress = [this] (const juce::MouseEvent&) { toggleSmallMonitor(); };
    deltaKey.onPress = [this] (const juce::MouseEvent&) { toggleDeltaMonitor(); };

    for (int i = 0; i < bandKeyCount; ++i)
    {
        auto& key = bandKeys[(size_t) i];
        key = std::make_unique<Key> ("bandkey", juce::String(), palette.keyLabel);
        key->setBounds (bandKeyBounds (i));
        key->labelHeight = bandKeyLabelHeight;
        key->onPress = [this, i] (const juce::MouseEvent&) { selectBand (i); };
        key->onHover = [this] {
            helpWindow.setHelp ("BAND", {}, "Choose which band the FREQ, Q and other knobs control. You can also click its node on the screen.");
        };
        key->onLeave = [this] { showDefaultHelp(); };
        // Band keys are added hidden, unlike the other keys.
        addChildComponent (*key);
    }
}

void Panel::buildChain()
{
    // Seven slots, one per module title; each slot gets a module on/off key and a chain strip.
    for (int slot = 0; slot < 7; ++slot)
    {
        auto& key = moduleKeys[(size_t) slot];
        key = std::make_unique<Key> ("modkey", juce::String(), palette.keyLabel);
        key->labelHeight = defaultKeyLabelHeight;
        key->setBounds (moduleKeyBounds (slot));
        key->onPress = [this, slot] (const juce::MouseEvent&) { toggleModuleAtSlot (slot); };
        key->onHover = [this] { helpWindow.setHelp ("MODULE ON", {}, helpTextFor ("chainKey")); };
        key->onLeave = [this] { showDefaultHelp(); };
        addAndMakeVisible (*key);

        auto& strip = chainStrips[(size_t) slot];
        strip.slot = slot;
        strip.setBounds (chainStripBounds (slot));
        strip.onClick = [this] (int s) { onChainStripClick (s); };
        // While dragging, the strip's slot and vertical offset position the drop indicator;
        // onChainDrop receives the same pair at release.
        strip.onDrag = [this] (int s, float dy) { showChainDropIndicator (s, dy); };
        strip.onDrop = [this] (int s, float dy) { onChainDrop (s, dy); };
        strip.onHover = [this] { helpWindow.setHelp ("CHAIN", {}, helpTextFor ("chainStrip")); };
        strip.onLeave = [this] { showDefaultHelp(); };
        addAndMakeVisible (strip);
    }
}

void Panel::buildLamps()
{
    const auto place = [this] (Lamp& lamp, juce::Point<int> centre) {
        // The lamp is sized from its on-image width, or 70 when that image is invalid.
        lamp.setBounds (lampBoundsFor (centre, lamp.onImage.isValid() ? lamp.onImage.getWidth() : 70));
        addAndMakeVisible (lamp);
    };

    place (powerLamp, powerLampCentre());
    place (listenLamp, listenLampCentre());
    place (compareLamp, compareLampCentre());
    // The power lamp is lit at full level from the start.
    powerLamp.setLevel (1.0f);
}

//==============================================================================
void Panel::renderFace()
{
    // As renderPrintedFaceImage draws it, into large-page memory.
    renderedFace = makeLargeImage (juce::Image::ARGB, panelWidth * 2, panelHeight * 2);
    juce::Graphics g (renderedFace);
    // Drawing in panel units lands at twice size; a 1280 x 800 panel renders to 2560 x 1600.
    g.addTransform (juce::AffineTransform::scale (2.0f));
    drawPrintedFace (g);
}

namespace
{
// One pixel of the face with the printed face over it (both premultiplied;
// the face is opaque artwork).
inline juce::PixelARGB facePixel (const juce::PixelARGB& face, const juce::PixelARGB& printed)
{
    auto out = face;
    // Opaque printed pixels replace the face pixel, fully transparent ones leave it, and partial
    // ones are blended over it.
    if (const auto alpha = printed.getAlpha(); alpha == 255)
        out = printed;
    else if (alpha != 0)
        out.blend (printed);
    return out;
}

// The two full-size images laid over each other straight into the composed
// image, at their own size or halved (each pixel the mean of four), without
// a full-size intermediate: allocating and touching another 16 MB costs more
// than the arithmetic.
void composeAtTwiceOrOnce (juce::Image& composed, const juce::Image& face, const juce::Image& printed, int step)
{
    // The output is RGB while both sources are ARGB, hence PixelRGB rows on the output side.
    const juce::Image::BitmapData out (composed, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData base (face, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (printed, juce::Image::BitmapData::readOnly);
    const auto rowOf = [] (const juce::Image::BitmapData& data, int y) {
        return reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
    };

    for (int y = 0; y < out.height; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelRGB*> (out.getLinePointer (y));
        // Step 1: the sources are the same size as the output, so pixels map one to one.
        if (step == 1)
        {
            const auto *faceRow = rowOf (base, y), *printedRow = rowOf (over, y);
            for (int x = 0; x < out.width; ++x)
                row[x].set (facePixel (faceRow[x], printedRow[x]));
            continue;
        }

        // Step 2: output row y averages source rows 2y and 2y + 1, and column x averages source
        // columns 2x and 2x + 1.
        const juce::PixelARGB* faceRows[] = { rowOf (base, 2 * y), rowOf (base, 2 * y + 1) };
        const juce::PixelARGB* printedRows[] = { rowOf (over, 2 * y), rowOf (over, 2 * y + 1) };
        for (int x = 0; x < out.width; ++x)
        {
            uint32_t r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto p = facePixel (faceRows[dy][2 * x + dx], printedRows[dy][2 * x + dx]);
                    r += p.getRed();
                    g += p.getGreen();
                    b += p.getBlue();
                }
            // The +2 rounds the mean to nearest. For example, reds 10, 11, 11 and 11 sum to 43,
            // and (43 + 2) / 4 = 11.
            row[x].setARGB (255, (juce::uint8) ((r + 2) / 4), (juce::uint8) ((g + 2) / 4), (juce::uint8) ((b + 2) / 4));
        }
    }
}
} // namespace

void Panel::composeFace (float scale)
{
    // The printed face is rendered once, on first use.
    if (renderedFace.isNull())
        renderFace();

    composedScale = scale;
    // Target size in physical pixels, at least 1. For example, scale 1.5 gives 1920 x 1200.
    const auto width = juce::jmax (1, juce::roundToInt ((float) panelWidth * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) panelHeight * scale));

    // Opaque: the panel's paint copies its pixels without blending.
    composedFace = makeLargeImage (juce::Image::RGB, width, height);

    // The fast path needs ARGB artwork of exactly the rendered face's size.
    const auto faceFits = faceImage.isValid() && faceImage.getFormat() == juce::Image::ARGB
                          && faceImage.getBounds() == renderedFace.getBounds();
    // Step 1 applies at scale 2, where the output equals the rendered size; step 2 applies at
    // scale 1, where it is half.
    for (const auto step : { 1, 2 })
        if (faceFits && width * step == renderedFace.getWidth() && height * step == renderedFace.getHeight())
            return composeAtTwiceOrOnce (composedFace, faceImage, renderedFace, step);

    // Any other scale: both resampled once, here.
    juce::Graphics g (composedFace);
    // Black under the artwork, so any transparent or missing face reads black in the opaque RGB
    // image.
    g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto area = composedFace.getBounds().toFloat();
    if (faceImage.isValid())
        g.drawImage (faceImage, area, juce::RectanglePlacement::stretchToFit);
    g.drawImage (renderedFace, area, juce::RectanglePlacement::stretchToFit);
}

void Panel::paint (juce::Graphics& g)
{
    // The composed face is made at the scale the context draws at, and drawn
    // back through the inverse scale: a straight copy of its pixels.
    const auto scale = juce::jlimit (0.25f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Recomposed only when the scale has moved by more than 1e-4, such as when the window moves to
    // a display with another scale.
    if (composedFace.isNull() || std::abs (scale - composedScale) > 1.0e-4f)
        composeFace (scale);

    // Maps the composed image back to panel units; at scale 2, the factors are 0.5.
    g.drawImageTransformed (composedFace, juce::AffineTransform::scale ((float) panelWidth / (float) composedFace.getWidth(),
                                                                        (float) panelHeight / (float) composedFace.getHeight()));

    const auto box = pageNameBox();
    // The page-name box is drawn only when the clip region touches it.
    if (g.clipRegionIntersects (box.getSmallestIntegerContainer()))
    {
        g.setColour (palette.faceCream);
        g.fillRect (box);
        g.setColour (palette.keyLabel);
        g.setFont (uiBoldFont (9.6f));
        // A negative page reads OVERVIEW; a module page indexes moduleTitles directly; anything
        // else reads PRESETS.
        const auto name = currentPage < 0 ? juce::String ("OVERVIEW")
                          : isModulePage (currentPage) ? juce::String (moduleTitles[(size_t) currentPage])
                                                       : juce::String ("PRESETS");
        drawSpacedText (g, name, box, juce::Justification::centred, 0.14f);
    }
}

} // namespace qh::ui
