/*
 * Builds and draws the popup kit: a base window that owns its quit button and veil, a wrapper that
 * swaps in its own layout and look, and the buttons, veil and text field they use. Resizing drives
 * the geometry: the base derives margin, corner and layout units from the heights, then runs the
 * layoutComponents hook, places the veil and lets layoutQuitButton place the button. Painting
 * mostly works from localFloatBounds, so sizes follow the window. Closing hides the window first
 * and then runs onWindowClose; nothing here deletes it.
 */
#include "Popups.h"

#include "ImageAssets.h"

QuorelBackgroundVeil::QuorelBackgroundVeil() : FloatPrecisionComponent ("veil") {}

void QuorelBackgroundVeil::mouseDown (const juce::MouseEvent&)
{
    if (callbackOnMouseDown != nullptr)
        callbackOnMouseDown();
}

// When rounded without fixedCornerSize, each paint overwrites cornerSize from the shorter side:
// 400 x 300 with a proportion of 0.025 gives 7.5. A square veil ignores all corner fields.
void QuorelBackgroundVeil::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (opacity));
    const auto r = localFloatBounds;
    if (! rounded)
    {
        g.fillRect (r);
        return;
    }
    if (! fixedCornerSize)
        cornerSize = juce::jmin (r.getWidth(), r.getHeight()) * cornerProportion;
    g.fillRoundedRectangle (r, cornerSize);
}

//==============================================================================
KXPopupWindow::KXPopupWindow()
    : componentNames (KXComponentNames::getInstance()),
      popupColours (PopupColors::getInstance()),
      popupFonts (PopupFonts::getInstance()),
      logo (loadCoreImageAsset ("SettingsLogo"))
{
    // With fixedCornerSize set, cornerProportion has no effect: resized copies the window's own
    // radius into the veil. The veil is only configured here, not added as a child.
    veil.rounded = true;
    veil.cornerProportion = 0.025f;
    veil.cornerSize = 1.0f;
    veil.opacity = 0.8f;
    veil.fixedCornerSize = true;
    setQuitButton (new PopupQuitButton());
}

KXPopupWindow::~KXPopupWindow() = default;

// The old button leaves the child list before reset deletes it. Null leaves the window without a
// button, which layoutQuitButton accepts. A new button gets its bounds at the next layout.
void KXPopupWindow::setQuitButton (FloatPrecisionTextButton* button)
{
    if (quitButton != nullptr)
        removeChildComponent (quitButton.get());
    quitButton.reset (button);
    if (button == nullptr)
        return;

    // Capturing this is sound because the window owns the button. The window is already hidden
    // when onWindowClose runs.
    button->onClick = [this] {
        setVisible (false);
        if (onWindowClose != nullptr)
            onWindowClose();
    };
    addAndMakeVisible (button);
    componentNames->close.applyTo (*button);
}

float KXPopupWindow::referenceHeight() const
{
    if (auto* parent = getParentComponent())
        return (float) parent->getHeight();
    return localFloatBounds.getHeight();
}

// The units must be ready before layoutComponents, which subclasses use to place children. The
// veil follows it, so it picks up a margin or cornerSize changed there. A 500-high window in a
// 1000-high parent gets margin 5, corner 7.35, layoutUnit 52 and layoutWideUnit 260.
void KXPopupWindow::resized()
{
    const auto r = localFloatBounds;
    margin = 0.01f * r.getHeight();
    cornerSize = (r.getHeight() - 2.0f * margin) * 0.015f;
    layoutUnit = referenceHeight() * 0.052f;
    layoutWideUnit = referenceHeight() * 0.052f * 5.0f;

    layoutComponents();

    veil.cornerSize = cornerSize;
    veil.setFloatBounds (r.getX() + margin, r.getY() + margin, r.getWidth() - 2.0f * margin, r.getHeight() - 2.0f * margin);

    layoutQuitButton();
}

void KXPopupWindow::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;
    const auto r = localFloatBounds;
    // A parent 1000 high gives a side of 23 and a gap of 17.25 to the top and right edges. Without
    // a parent the side is 6% of the window's own height.
    const float s = getParentComponent() != nullptr ? (float) getParentComponent()->getHeight() * 0.023f : 0.06f * r.getHeight();
    quitButton->setFloatBounds (r.getX() + r.getWidth() - 1.75f * s, r.getY() + 0.75f * s, s, s);
}

void KXPopupWindow::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    if (drawShadow)
    {
        const float s = 0.2f * margin;
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        // Four translucent layers overlap, so the shadow darkens inwards. With a margin of 5 they
        // are inset by 0, 1, 2 and 3, all outside the panel's edge at 5.
        for (int k = 0; k < 4; ++k)
        {
            const float d = (float) k * s;
            g.fillRoundedRectangle (r.getX() + d, r.getY() + d, r.getWidth() - 2.0f * d, r.getHeight() - 2.0f * d,
                                    (r.getHeight() - 2.0f * d) * 0.015f);
        }
    }

    // panelBounds is refreshed only by this paint, so it holds its initial value until the window
    // is first drawn.
    panelBounds = { r.getX() + margin, r.getY() + margin, r.getWidth() - 2.0f * margin, r.getHeight() - 2.0f * margin };
    g.setColour (popupColours->panelBackground);
    g.fillRoundedRectangle (panelBounds, cornerSize);

    if (drawLogo && logo.isValid())
    {
        // For a reference height of 1000 the logo is about 262 wide and 285 high; smallLogo makes
        // it about 233 wide.
        const float size = referenceHeight() * 0.69f * 0.38f * (smallLogo ? 0.89f : 1.0f);
        g.drawImage (logo, juce::Rectangle<float> (r.getX() + margin, r.getY() + margin, size, 1.088f * size),
                     juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
PopupWrapper::PopupWrapper (std::unique_ptr<juce::Component> contentIn)
    : metronomeColours (MetronomeColors::getInstance()), content (std::move (contentIn))
{
    // The content is added before the new quit button, so the button lies above it. Unclipped
    // painting lets drawing pass the window's edge, where layoutQuitButton puts the button by
    // default.
    if (content != nullptr)
        addAndMakeVisible (content.get());
    drawLogo = false;
    setQuitButton (new QuitButton());
    setPaintingIsUnclipped (true);
}

void PopupWrapper::mouseDown (const juce::MouseEvent& e)
{
    KXPopupWindow::mouseDown (e);
    // Clicks that began in a child, or reach this handler through another component, must not
    // close the popup.
    if (e.eventComponent != this || e.originalComponent != this)
        return;
    setVisible (false);
    if (onWindowClose != nullptr)
        onWindowClose();
}

// Replaces the base paint entirely: no shadow, no logo, and panelBounds is not updated.
void PopupWrapper::paint (juce::Graphics& g)
{
    if (! drawBackground)
        return;

    const auto r = localFloatBounds;
    const float c = 0.01f * r.getHeight();
    const juce::Rectangle<float> panel (r.getX() + c, r.getY() + c, r.getWidth() - 2.0f * c, r.getHeight() - 2.0f * c);
    const float radius = (r.getHeight() - 2.0f * c) * 0.015f;
    g.setColour (popupColours->panelBackground);
    g.fillRoundedRectangle (panel, radius);

    // The line is 1 thick from a height of 100 upwards and thinner below that. Insetting by half
    // of it keeps the stroke inside the panel.
    const float t = juce::jmin (0.01f * r.getHeight(), 1.0f);
    const juce::Rectangle<float> outline (panel.getX() + t / 2.0f, panel.getY() + t / 2.0f,
                                          juce::jmax (0.0f, panel.getWidth() - t), juce::jmax (0.0f, panel.getHeight() - t));
    g.setColour ((*metronomeColours)[MetronomeColors::count - 1]);
    g.drawRoundedRectangle (outline, radius, t);
}

// Anchors the content to the bottom edge, its height taken from the width: at 800 x 300 and ratio
// 0.1 it is 80 high and starts at y 220. Float-positioned content keeps fractions; other
// components get the enclosing whole pixels.
void PopupWrapper::layoutComponents()
{
    if (auto* positioner = dynamic_cast<FloatPrecisionPositioner*> (content.get()))
    {
        const auto r = localFloatBounds;
        positioner->setFloatBounds (r.getX(), r.getY() + r.getHeight() - contentHeightRatio * r.getWidth(),
                                    r.getWidth(), contentHeightRatio * r.getWidth());
    }
    else if (content != nullptr)
    {
        const auto r = localFloatBounds;
        content->setBounds (juce::Rectangle<float> (r.getX(), r.getY() + r.getHeight() - contentHeightRatio * r.getWidth(),
                                                    r.getWidth(), contentHeightRatio * r.getWidth())
                                .getSmallestIntegerContainer());
    }
}

// Sized from the width, unlike the base version: 800 wide gives a side of 48, with x at 824 and y
// at 8.64.
void PopupWrapper::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;
    const auto r = localFloatBounds;
    const float d = quitSizeRatio * r.getWidth();
    quitButton->setFloatBounds (r.getX() + r.getWidth() + quitOffsetX * d, r.getY() + quitOffsetY * d, d, d);
}

//==============================================================================
PopupQuitButton::PopupQuitButton() : popupColours (PopupColors::getInstance()) {}

void PopupQuitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    g.setColour (down ? popupColours->quitPressed : (highlighted ? popupColours->quitHover : popupColours->quitNormal));
    g.fillEllipse (r);

    g.setColour (juce::Colours::white);
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.drawLine (x + 0.31f * w, y + 0.31f * h, x + 0.69f * w, y + 0.69f * h, 1.0f);
    g.drawLine (x + 0.31f * w, y + 0.69f * h, x + 0.69f * w, y + 0.31f * h, 1.0f);
}

QuitButton::QuitButton()
{
    // Tries the name with the _png suffix first, then the bare one. If neither yields a picture,
    // the failure is logged and paintButton draws nothing.
    auto resource = kx::findResource ("Delete_button_51x51_png");
    if (! resource.isValid())
        resource = kx::findResource ("Delete_button_51x51");
    if (resource.isValid())
        image = kx::decodeImage (resource.data, resource.size);
    if (! image.isValid())
        kx::logOnce ("missing Delete_button_51x51", "Error, can't get file - Delete_button_51x51");
}

void QuitButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! image.isValid())
        return;
    const auto r = localFloatBounds;
    g.drawImage (image, r.reduced (0.1f * r.getHeight()), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
KXPopupButton::KXPopupButton (const juce::String& textIn, int styleIn)
    : FloatPrecisionTextButton (textIn), text (textIn), style (styleIn),
      popupColours (PopupColors::getInstance()), popupFonts (PopupFonts::getInstance())
{
    // An unknown style leaves the colours at JUCE's transparent default, so only the black base
    // shows.
    const PopupColors::ButtonSet* set = style == greyPopupButton  ? &popupColours->greyButton
                                      : style == lightPopupButton ? &popupColours->lightButton
                                      : style == redPopupButton   ? &popupColours->redButton
                                                                  : nullptr;
    if (set != nullptr)
    {
        faceActive = set->faceActive;
        face = set->face;
        faceDisabled = set->faceDisabled;
        textColour = set->text;
        textDisabledColour = set->textDisabled;
    }
}

void KXPopupButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    const float u = 0.03f * h, radius = 0.06f * h;
    // The face is 3% shorter than the button and drops by that amount when pressed. At a height of
    // 100, a black edge of 3 shows below the face at rest and above it while down.
    faceBounds = { r.getX(), down ? r.getY() + u : r.getY(), r.getWidth(), h - u };

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (r.getX(), r.getY() + h - 4.0f * u, r.getWidth(), 4.0f * u, radius);

    const bool enabled = isEnabled();
    g.setColour (! enabled ? faceDisabled : ((highlighted || down) ? faceActive : face));
    g.fillRoundedRectangle (faceBounds, radius);

    g.setColour (enabled ? textColour : textDisabledColour);
    g.setFont (popupFonts->medium.withHeight (0.45f * h));
    // The caption comes from the `text` member, whose own case is kept; it is drawn in faceBounds,
    // so it moves with the face.
    g.drawText (text.toUpperCase(), faceBounds, juce::Justification::centred, true);
}

//==============================================================================
KXPopupTextEditor::KXPopupTextEditor (bool masked)
    : FloatPrecisionTextEditor ({}, 0), popupColours (PopupColors::getInstance())
{
    setIndents (0, 0);
    setJustification (juce::Justification::centred);
    // Masking changes only what is displayed; getText still returns the typed characters.
    if (masked)
        setPasswordCharacter ((juce::juce_wchar) 0x2022);
    setInputRestrictions (34, {});
    // JUCE applies the text colour to text inserted afterwards, so it is set while the field is
    // still empty.
    setColour (juce::TextEditor::textColourId, popupColours->editorText);
    setColour (juce::TextEditor::highlightedTextColourId, popupColours->editorText);
    setColour (juce::TextEditor::backgroundColourId, popupColours->editorBackground);
    setColour (juce::TextEditor::highlightColourId, popupColours->editorHighlight);
}
