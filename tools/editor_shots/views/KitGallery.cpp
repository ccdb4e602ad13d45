// The widget kit's gallery: a knob, a fader, toggles, a popup dialog, the menu and
// combo box of the look-and-feel, and the tooltip bar in three scripts.

#include "../EditorShots.h"

#include <modules/KX_core/gui/Buttons.h>
#include <modules/KX_core/gui/LookAndFeels.h>
#include <modules/KX_core/gui/MorvaneSection.h>
#include <modules/KX_core/gui/Popups.h>

namespace
{
/** A dark panel of the kit's widgets, built by the section protocol. */
class GalleryPanel : public MorvaneSection
{
public:
    // Sets only the design size and the look-and-feel. The widgets are not created here, because
    // the subclass members do not exist yet; each subclass calls build() for that.
    GalleryPanel (juce::AudioProcessorValueTreeState& state, int designWidth, int designHeight)
        : MorvaneSection (state, nullptr, false)
    {
        referenceSize = { designWidth, designHeight };
        setLookAndFeel (&lookAndFeel);
    }
    ~GalleryPanel() override
    {
        abandonImageTasks();
        // The look-and-feel is a member of this panel, so the component must stop pointing to it
        // before the members are destroyed.
        setLookAndFeel (nullptr);
    }

    // Must be called from the constructor of the final subclass: a virtual call made from the base
    // constructor would not reach the subclass's overrides, and the widgets they use would not be
    // constructed.
    void build()
    {
        runConstructionProtocol();
    }

    void paintWithoutBackground (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient ((*colors)[6], 0.0f, 0.0f, (*colors)[65], 0.0f, (float) getHeight(), false));
        g.fillAll();
    }

    // Adds a centred caption and returns it. Layout code finds captions by index, so the order of
    // these calls in addComponents must match the indices used in layoutComponents. The labels are
    // held by pointer because the parent keeps their addresses, which must not change when the
    // vector grows.
    QuorelLabel& caption (const juce::String& text)
    {
        captions.push_back (std::make_unique<QuorelLabel> (text, juce::Justification::centred));
        captions.back()->setColour (juce::Label::textColourId, (*colors)[76]);
        addAndMakeVisible (*captions.back());
        return *captions.back();
    }

    // Maps a rectangle in design units to the panel's present size. At a design scale of 0.5, a
    // caption at (70, 250) sized 122 x 30 lands 35 and 125 from the panel's origin and measures 61
    // x 15.
    void placeCaption (QuorelLabel& label, float x, float y, float w, float h)
    {
        const float s = getDesignScale();
        label.setBoundsAndFontHeight ((*fonts)[1], localFloatBounds.getX() + s * x, localFloatBounds.getY() + s * y, s * w, s * h);
    }

    BaseLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<QuorelLabel>> captions;
};

// Shows a filmstrip knob with a value label beside a pan knob, both attached to real parameters,
// so that their positions come from the parameter values.
class KnobGallery : public GalleryPanel
{
public:
    explicit KnobGallery (juce::AudioProcessorValueTreeState& state) : GalleryPanel (state, 480, 320) { build(); }

    void addComponents() override
    {
        addAndMakeVisible (gain);
        addAndMakeVisible (pan);
        // Added hidden; the shot makes it visible once the layout is done.
        addChildComponent (gainLabel);
        caption ("GAIN");
        caption ("PAN");
    }
    void attachLabels() override
    {
        gain.valueLabel = &gainLabel;
        gainLabel.decimals = 1;
    }
    void attachParameters() override
    {
        attachSlider (gainAttachment, gain, "Channel-1-Gain");
        attachSlider (panAttachment, pan, "Pan");
    }
    void loadImages (bool wait) override
    {
        // The first function only loads the picture and touches no member; the second gives it to
        // the knob. With wait set, the call returns only after the image tasks have finished, so
        // the knob does not get drawn without its picture.
        startPictureHandOver ([] { return loadImageAsset ("pedal_knob"); },
                              [this] (juce::Image picture) { gain.setFilmstrip (std::move (picture)); }, wait);
        if (wait)
            waitForImageTasks();
    }
    void layoutComponents() override
    {
        placeInDesign (gain, 70, 110, 122, 122);
        placeInDesign (pan, 320, 130, 81, 81);
        placeCaption (*captions[0], 70, 250, 122, 30);
        placeCaption (*captions[1], 300, 250, 122, 30);
        const float s = getDesignScale();
        // Everything follows from a text height of 34 design units: the label is 91.8 wide and the
        // gap 28.9. At a scale of 0.5 that makes 45.9 x 17 with a gap of 14.45.
        gainLabel.labelSize = { 2.7f * 34.0f * s, 34.0f * s };
        gainLabel.verticalGap = 0.85f * 34.0f * s;
        // A label already on show has to be moved by hand, since its size and gap have just
        // changed.
        if (gainLabel.isVisible())
            gain.positionValueLabel();
    }

    PngKnob gain { "Channel-1-Gain", 127, 122, 122 };
    StereoPanKnob pan;
    MorvaneSliderValueLabel gainLabel;
    // Declared after the knobs so that the attachments are destroyed first; they unregister from
    // the sliders when they go.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment, panAttachment;
};

// Builds the fader from two components, a track picture and a fader on top of it, with a value
// label that the shot opens.
class FaderGallery : public GalleryPanel
{
public:
    explicit FaderGallery (juce::AudioProcessorValueTreeState& state) : GalleryPanel (state, 480, 220) { build(); }

    void addComponents() override
    {
        // The track is added first so that the fader is drawn over it.
        addAndMakeVisible (track);
        addAndMakeVisible (fader);
        addChildComponent (label);
        caption ("INPUT");
    }
    void attachLabels() override
    {
        fader.valueLabel = &label;
        label.decimals = 1;
        label.suffix = " dB";
    }
    void attachParameters() override { attachSlider (attachment, fader, "Input-Volume"); }
    void layoutComponents() override
    {
        // The track picture (345 x 26) under a fader as high as its square handle (54 x 54).
        placeInDesign (track, 60, 144, 345, 26);
        // Both share a vertical centre: 130 + 54 / 2 and 144 + 26 / 2 are each 157. Moving one
        // means moving the other.
        placeInDesign (fader, 60, 130, 345, 54);
        placeCaption (*captions[0], 60, 40, 160, 30);
        const float s = getDesignScale();
        label.labelSize = { 110.0f * s, 34.0f * s };
        label.verticalGap = 4.0f * s;
    }

    PngImageComponent track { "track", "slider_background" };
    InOutFader fader { "Input" };
    MorvaneSliderValueLabel label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// Shows the toggles side by side in their on, off and disabled states. Only the foot switch
// follows a parameter; the states of the others are set by hand.
class ToggleGallery : public GalleryPanel
{
public:
    explicit ToggleGallery (juce::AudioProcessorValueTreeState& state) : GalleryPanel (state, 900, 260) { build(); }

    void addComponents() override
    {
        // The list type is spelled out because the widgets have different classes and share only
        // the component base.
        for (auto* c : std::initializer_list<juce::Component*> { &pillOn, &pillOff, &pillDisabled, &selectorOn, &selectorOff,
                                                                 &footSwitch, &textButton, &loadIR })
            addAndMakeVisible (c);
        pillOn.setToggleState (true, juce::dontSendNotification);
        selectorOn.setToggleState (true, juce::dontSendNotification);
        pillDisabled.setEnabled (false);
        caption ("BASE TOGGLES");
        caption ("SELECTOR");
        caption ("FOOT SWITCH");
    }
    void attachParameters() override { attachButton (powerAttachment, footSwitch, "Amp-Power"); }
    void layoutComponents() override
    {
        placeInDesign (pillOn, 40, 60, 120, 44);
        placeInDesign (pillOff, 40, 120, 120, 44);
        placeInDesign (pillDisabled, 40, 180, 120, 44);
        placeInDesign (selectorOn, 230, 60, 110, 110);
        // Starts where the first selector ends (230 + 110 = 340), so the two halves touch without
        // a gap.
        placeInDesign (selectorOff, 340, 60, 110, 110);
        placeInDesign (footSwitch, 520, 70, 83, 83);
        placeInDesign (textButton, 680, 60, 180, 56);
        placeInDesign (loadIR, 680, 150, 180, 40);
        placeCaption (*captions[0], 20, 10, 160, 26);
        placeCaption (*captions[1], 250, 10, 180, 26);
        placeCaption (*captions[2], 480, 10, 160, 26);
    }

    MorvaneBaseToggleButton pillOn { "ON" }, pillOff { "OFF" }, pillDisabled { "OFF" };
    MorvaneLeftRightColorCodedToggleButton selectorOn { "on" }, selectorOff { "off" };
    PngToggleButton footSwitch { "Amp Power", "pedal_button_on", "pedal_button_off" };
    MorvaneTextButton textButton { "SAVE" };
    MorvaneLoadIRButton loadIR;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
};

/** A save dialog as the recording popup lays it out, over the dimmed editor. */
class SaveDialog : public KXPopupWindow
{
public:
    SaveDialog()
    {
        // Set before the components are initialised. The virtual call in the next line resolves to
        // this class's own version, because the object under construction is a SaveDialog at this
        // point.
        smallLogo = true;
        initialiseComponents();
    }
    ~SaveDialog() override { field.setLookAndFeel (nullptr); }

    void initialiseComponents() override
    {
        title.setColour (juce::Label::textColourId, popupColours->greenAccent);
        field.setLookAndFeel (&fieldLookAndFeel);
        field.setText ("riff_2026_12_16_11-48AM_");
        for (auto* c : std::initializer_list<juce::Component*> { &title, &field, &save, &discard, &remove })
            addAndMakeVisible (c);
    }
    // Places everything from fractions of the popup's rectangle and its layout units, with no
    // fixed pixel sizes, so the dialog scales with its bounds.
    void layoutComponents() override
    {
        const auto r = localFloatBounds;
        const float u = layoutUnit;
        title.setBoundsAndFontHeight (popupFonts->medium, r.getX(), r.getY() + 0.28f * r.getHeight(), r.getWidth(), 0.8f * u);
        field.setFloatBounds (r.getCentreX() - 4.0f * u, r.getY() + 0.45f * r.getHeight(), 8.0f * u, u);
        // The text was entered before the size was known, so the font is applied to the existing
        // text as well as to new input.
        field.applyFontToAllText (popupFonts->medium.withHeight (0.55f * u));
        // Three equal buttons are laid out around the centre, 0.2 u apart. With bw = 100 and u =
        // 20, measured from the centre, they span -154 to -54, -50 to 50 and 54 to 154.
        const float bw = layoutWideUnit * 0.7f, bh = 0.8f * u, y = r.getY() + 0.7f * r.getHeight();
        discard.setFloatBounds (r.getCentreX() - 1.5f * bw - 0.2f * u, y, bw, bh);
        save.setFloatBounds (r.getCentreX() - 0.5f * bw, y, bw, bh);
        remove.setFloatBounds (r.getCentreX() + 0.5f * bw + 0.2f * u, y, bw, bh);
    }

    QuorelCentredLabel title { "textLabel", "Save recording" };
    // Declared before the field that uses it, so it is destroyed after it.
    KXPopupTextEditorLookAndFeel fieldLookAndFeel;
    KXPopupTextEditor field;
    KXPopupButton save { "Save", lightPopupButton }, discard { "Don't save", greyPopupButton }, remove { "Delete", redPopupButton };
};

// Stacks a plain striped backdrop, the veil and the dialog, so that the dimming can be seen on the
// stripes.
class PopupGallery : public juce::Component
{
public:
    PopupGallery()
    {
        veil.rounded = false;
        // Child order is drawing order: the veil covers the backdrop, and the dialog added after
        // it stays undimmed.
        addAndMakeVisible (veil);
        addAndMakeVisible (dialog);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (60, 62, 66));
        g.setColour (juce::Colour (120, 120, 120));
        // The step is in whole pixels, 116 at a width of 1400, which puts 13 lines from 0 to 1392.
        // The panel has to be at least 12 pixels wide for the step to advance.
        for (int x = 0; x < getWidth(); x += getWidth() / 12)
            g.drawVerticalLine (x, 0.0f, (float) getHeight());
    }
    void resized() override
    {
        veil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
        // Centred across (0.16 on either side) but a little above the middle, with 0.2 free above
        // and 0.25 below. At 1400 x 800 the dialog is 952 x 440 at (224, 160).
        dialog.setFloatBounds (0.16f * (float) getWidth(), 0.2f * (float) getHeight(), 0.68f * (float) getWidth(), 0.55f * (float) getHeight());
    }

    QuorelBackgroundVeil veil;
    SaveDialog dialog;
};

/** The look-and-feel's drop-down list as the framework lays it out: each item at its
    ideal height, drawn by the look-and-feel (a real menu window needs a focused
    desktop window, which a headless run does not have). */
class MenuPreview : public juce::Component
{
public:
    // Filled by position in the item list of MenuGallery, so reordering or inserting a field
    // changes the meaning of the flags there.
    struct Item
    {
        juce::String text;
        bool separator = false, header = false, active = true, ticked = false, subMenu = false, highlighted = false;
    };

    MenuPreview (BaseLookAndFeel& lafIn, std::vector<Item> itemsIn) : laf (lafIn), items (std::move (itemsIn)) {}

    // Adds up the row heights by the same rules as paint, plus 2 pixels of margin at the top and
    // the bottom. The parameter hides the member of the same name; paint uses the member, which
    // stays 0, so callers have to pass 0 for the two to agree.
    int idealHeight (int standardHeight) const
    {
        int total = 4;
        for (const auto& item : items)
        {
            int w = 0, h = 0;
            laf.getIdealPopupMenuItemSize (item.text, item.separator, item.header ? 0 : standardHeight, w, h);
            // A header ignores the look-and-feel's height and takes 1.2 times the text height: 24
            // gives 28.8, rounded to 29. Keep it equal to the rule in paint.
            total += item.header ? juce::roundToInt (laf.menuTextHeight * 1.2f) : h;
        }
        return total;
    }

    void paint (juce::Graphics& g) override
    {
        laf.drawPopupMenuBackground (g, getWidth(), getHeight());
        int y = 2;
        for (const auto& item : items)
        {
            int w = 0, h = 0;
            laf.getIdealPopupMenuItemSize (item.text, item.separator, standardHeight, w, h);
            if (item.header)
                h = juce::roundToInt (laf.menuTextHeight * 1.2f);
            const juce::Rectangle<int> area (0, 0, getWidth(), h);
            // Restores origin and clip after each row; otherwise the offsets would add up and each
            // clip would narrow the next. The clip is set after the origin because area is in row
            // coordinates.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, y);
            g.reduceClipRegion (area);
            if (item.header)
                laf.drawPopupMenuSectionHeader (g, area, item.text);
            else
                laf.drawPopupMenuItem (g, area, item.separator, item.active, item.highlighted, item.ticked, item.subMenu,
                                       item.text, {}, nullptr, nullptr);
            y += h;
        }
    }

    BaseLookAndFeel& laf;
    std::vector<Item> items;
    int standardHeight = 0;
};

/** A combo box of the look-and-feel with its drop-down list open below it. */
class MenuGallery : public GalleryPanel
{
public:
    explicit MenuGallery (juce::AudioProcessorValueTreeState& state) : GalleryPanel (state, 1000, 760) { build(); }

    void addComponents() override
    {
        combo.addItem ("SM57 - On axis", 1);
        combo.addItem ("MD421 - Off axis", 2);
        combo.setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (combo);
        addAndMakeVisible (menu);
    }
    void layoutComponents() override
    {
        const float s = getDesignScale();
        placeInDesign (combo, 60, 60, 372, 55);
        // Has to be set before idealHeight is called below, since the header heights are computed
        // from it.
        lookAndFeel.menuTextHeight = 24.0f * s;
        menu.setBounds (combo.getX(), combo.getBottom() + 2, juce::roundToInt (560.0f * s), menu.idealHeight (0));
    }

    FloatPrecisionComboBox combo { "Microphone" };
    // The preview keeps a reference to the look-and-feel of the base class, which is constructed
    // before this member and destroyed after it. The flags after each text are separator, header,
    // active, ticked, sub-menu and highlighted; those left out keep their defaults, so a bare text
    // is an active, unticked item.
    MenuPreview menu { lookAndFeel,
                       { { "Factory Presets_category", false, false, true, false, true, true },
                         { "My Presets_category", false, false, true, false, true },
                         { "", false, true },
                         { "SM57 - On axis", false, false, true, true },
                         { "MD421 - Off axis" },
                         { "Ribbon (not in this cabinet)", false, false, false },
                         { "", true },
                         { "A very long custom impulse response file name for the right cabinet.wav" },
                         { "---" },
                         { "Load IR..." } } };
};

/** The tooltip bar in English, Japanese and Chinese. */
class TooltipGallery : public juce::Component
{
public:
    // The bar is not added as a child. It only carries text, colours and size for paint, which
    // draws it three times.
    TooltipGallery()
    {
        bar.setColour (juce::Label::backgroundColourId, juce::Colour (18, 18, 18));
        bar.setColour (juce::Label::textColourId, juce::Colour (200, 200, 200));
        bar.setColour (juce::Label::outlineColourId, juce::Colour (55, 55, 55));
        bar.setJustificationType (juce::Justification::centredLeft);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (30, 30, 30));
        const auto fonts = KXFonts::getInstance();
        juce::Font cjk = (*fonts)[7];
        // At a height of 420 each row is 140, the font height 28 and the bar 130, drawn at y = 5,
        // 145 and 285.
        const int rowHeight = getHeight() / 3;
        lookAndFeel.fontHeight = 0.2f * (float) rowHeight;
        const int languages[] = { english, japanese, chinese };
        for (int i = 0; i < 3; ++i)
        {
            // The pointer is shared state outside this class and refers to a local font. It is set
            // for the Chinese row only and cleared after the loop, or it would point to a font
            // that no longer exists.
            tooltipCjkFont = languages[i] == chinese ? &cjk : nullptr;
            bar.setText (getTooltipText (microphonePad, languages[i]), juce::dontSendNotification);
            bar.setSize (getWidth() - 20, rowHeight - 10);
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (10, i * rowHeight + 5);
            g.reduceClipRegion (bar.getLocalBounds());
            lookAndFeel.drawLabel (g, bar);
        }
        tooltipCjkFont = nullptr;
    }

    TooltipLookAndFeel lookAndFeel;
    juce::Label bar;
};
} // namespace

EDITOR_SHOT (kit_knob, 480, 320)
{
    auto panel = std::make_unique<KnobGallery> (shot.parameters());
    // The label can only be placed once the knob has its bounds. The layout skips a hidden label,
    // so it is shown and positioned here.
    shot.afterLayout = [] (juce::Component& view) {
        auto& p = dynamic_cast<KnobGallery&> (view);
        p.gainLabel.setVisible (true);
        p.gain.positionValueLabel();
        p.gain.updateValueLabel();
    };
    return panel;
}

EDITOR_SHOT (kit_fader, 480, 220)
{
    auto panel = std::make_unique<FaderGallery> (shot.parameters());
    // The fader's layout sets the label's size and gap but does not position it, so this callback
    // has to.
    shot.afterLayout = [] (juce::Component& view) {
        auto& p = dynamic_cast<FaderGallery&> (view);
        p.label.setVisible (true);
        p.fader.repaint();
        p.fader.positionValueLabel();
        p.fader.updateValueLabel();
        p.fader.selected = true;
    };
    return panel;
}

EDITOR_SHOT (kit_toggles, 900, 260)
{
    return std::make_unique<ToggleGallery> (shot.parameters());
}

EDITOR_SHOT (kit_popup, 1400, 800)
{
    return std::make_unique<PopupGallery>();
}

EDITOR_SHOT (kit_menu, 1000, 760)
{
    return std::make_unique<MenuGallery> (shot.parameters());
}

EDITOR_SHOT (kit_tooltips, 1800, 420)
{
    return std::make_unique<TooltipGallery>();
}
