// Where the editor puts its strips, screens, bottom row and the base's header tools.
// Every rectangle is a share of the editor's width W and height H; float rectangles
// become integer bounds by flooring the left and top edges and taking the ceiling of
// the right and bottom ones.

#include "editor/MorvaneAudioProcessorEditor.h"

#include "modules/KX_core/state/StateAndPresetManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// The header tools on the left of the bottom row, centred at these shares of the
// width: clear of the cabinets' art, whose left edge (at 441 of the 2560-pixel
// design) the stomp, cabinet and effects screens bring down to the bottom edge. On
// the pre-amp and EQ screens the cabinet reaches the editor's left edge: there the
// row moves right, off the cabinet's left rail (bottomToolsShift).
constexpr float tunerX = 0.0262f, metronomeX = 0.0546f, recordX = 0.1013f, folderX = 0.152f, toolsY = 0.973f;
// The tuner and metronome buttons' sides, in editor heights.
constexpr float tunerSide = 0.03f, metronomeWidth = 0.93f * 0.03f;
// The tooltip's lines stand on a dark plate: the art beneath (the cabinets' corner
// pieces) does not show between the letters.
const juce::Colour tooltipPlate = juce::Colours::black.withAlpha (0.8f);

/** Float bounds, and on a normal-density display plain integer bounds truncated from
    the float rectangle (the strips then draw their resampled pictures at (0, 0)). The
    truncated bounds are set at once, not after the float rectangle's wider ones: a
    strip put back where it was (every screen switch places them all) is neither laid
    out nor repainted, where the two sizes in turn laid it out and repainted it twice. */
void placeStrip (FloatPrecisionComponent& strip, juce::Rectangle<float> r, bool hiDpi)
{
    if (hiDpi)
    {
        strip.setFloatBounds (r);
        return;
    }

    const juce::Rectangle<int> plain ((int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight());
    const juce::Rectangle<float> local (juce::jlimit (-1.0f, 1.0f, r.getX() - std::floor (r.getX())),
                                        juce::jlimit (-1.0f, 1.0f, r.getY() - std::floor (r.getY())),
                                        r.getWidth(), r.getHeight());
    if (strip.getBounds() == plain && strip.localFloatBounds == local)
        return;

    strip.localFloatBounds = local;
    const bool sizeChanges = strip.getWidth() != plain.getWidth() || strip.getHeight() != plain.getHeight();
    strip.setBounds (plain);
    if (! sizeChanges)
        strip.resized();
}
} // namespace

void MorvaneAudioProcessorEditor::layoutHeaderStrips()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    placeStrip (topBar, { 0.0f, 0.0f, W, 0.06f * H }, isHiDpi);
    placeStrip (inOutNav, { 0.0f, 0.09f * H, W, 0.08f * H }, isHiDpi);
    // The pan knob and its captions stand between the top bar and the "Out" caption.
    placeStrip (stereoPan,
                MorvaneStereoPanSection::boundsInEditor (W, H, (float) topBar.getBottom(),
                                                         (float) (inOutNav.getY() + inOutNav.outputCaption.getY())),
                isHiDpi);

    for (auto* screen : sections)
        if (screen->isVisible())
            placeScreen (*screen);
}

void MorvaneAudioProcessorEditor::placeScreen (MorvaneScreenSection& screen)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    placeStrip (screen, { 0.0f, 0.15f * H, W, 0.85f * H }, isHiDpi);
}

void MorvaneAudioProcessorEditor::layoutSections()
{
    // A window manager that holds the window (maximised, full screen) has the
    // editor fitted inside it: that width is not the player's choice, and the
    // one from before comes back when the window is let go.
    const auto* window = kx::findStandaloneWindow();
    if (processor.stateManager != nullptr && (window == nullptr || ! window->isSizeHeldByWindowManager()))
        processor.stateManager->lastUIWidth = getWidth();

    if (! isHiDpi)
    {
        const double s = currentScale();
        const bool newScale = std::any_of (scaledSections.begin(), scaledSections.end(),
                                           [s] (auto* section) { return section->isVisible() && section->scale != s; });
        if (newScale && pictureRenderDelayMs > 0)
        {
            // A size of a drag, maybe one of many a second: until the size stays put,
            // the sections draw their full-size pictures scaled as they paint, and
            // the copies for the size are rendered once, when it has settled.
            drawingFullSize = true;
            pictureRenderTimer.startTimer (pictureRenderDelayMs);
        }
        for (auto* section : scaledSections)
            if (section->isVisible())
                applyDisplay (*section, s, false);
    }

    layoutHeaderStrips();
    placePresetManager();

    const float W = (float) getWidth(), H = (float) getHeight();
    qualityLabel.setCentredBoundsAndFontHeight ((*fonts)[2], 0.9f * W, 0.972f * H, 9.0f * 0.016f * H, 0.016f * H);

    const float switchH = 0.02f * H;
    const float switchX = 0.965f * W - 0.5f * 1.3965517f * switchH, switchY = 0.9717f * H - 0.5f * switchH;
    qualitySwitch.setBounds (juce::Rectangle<float> (switchX, switchY, 1.3965517f * switchH, switchH).getSmallestIntegerContainer());
    qualitySwitch.imageBounds = { switchX - std::floor (switchX), switchY - std::floor (switchY), 1.3965517f * switchH, switchH };
    qualitySwitch.resized();

    const float panelH = 0.38f * H, panelW = 0.525f * panelH;
    oversamplingPanel.setFloatBounds (W - 0.025f * H - panelW, 0.115f * H, panelW, panelH);
}

void MorvaneAudioProcessorEditor::placePresetManager()
{
    KastolEditorBase::placePresetManager();
    if (presetManagerComponent != nullptr)
        lookAndFeel.menuTextHeight = 0.44f * getHeaderButtonSize();
}

//==============================================================================
// The header tools of the base, along the bottom edge.

float MorvaneAudioProcessorEditor::bottomToolsShift() const
{
    const auto* screen = sections[(size_t) juce::jlimit (0, SectionIndex::count - 1, processor.currentSection.load())];
    if (screen->cabinetRailEnd <= 0.0f)
        return 0.0f;

    // The tuner keeps the gap the tools keep between themselves from the rail.
    const float W = (float) getWidth(), H = (float) getHeight();
    const float tunerLeft = tunerX * W - 0.5f * tunerSide * H;
    const float gap = (metronomeX * W - 0.5f * metronomeWidth * H) - (tunerX * W + 0.5f * tunerSide * H);
    const float railEnd = screen->cabinetRailEnd * W / (float) referenceWidth;
    return juce::jmax (0.0f, railEnd + gap - tunerLeft);
}

void MorvaneAudioProcessorEditor::placeBottomRowTools()
{
    if (isStandalone)
    {
        placeRecorderButtons();
        placeMetronomeButton();
    }
    placeTunerButton();
}

void MorvaneAudioProcessorEditor::placeTunerButton()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    tunerButton.setCentredFloatBounds (tunerX * W + bottomToolsShift(), toolsY * H, tunerSide * H, tunerSide * H);
}

void MorvaneAudioProcessorEditor::placeMetronomeButton()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    metronomeButton.setCentredFloatBounds (metronomeX * W + bottomToolsShift(), toolsY * H, metronomeWidth * H, tunerSide * H);
}

void MorvaneAudioProcessorEditor::placeRecorderButtons()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float d = 0.03f * H, dx = bottomToolsShift();
    for (auto* button : { &startRecordingButton, &stopRecordingButton })
        button->setCentredFloatBounds (recordX * W + dx, toolsY * H, 2.709f * d, d);
    recordingFolderButton.setCentredFloatBounds (folderX * W + dx, toolsY * H, 1.307f * d, d);

    // The red dot: centred in the left d x d square of the record buttons.
    const float left = recordX * W + dx - 0.5f * 2.709f * d;
    recordingIndicator.setCentredFloatBounds (left + 0.5f * d, toolsY * H, 0.443f * d, 0.443f * d);
}

void MorvaneAudioProcessorEditor::placeMetronomePopups()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float popupW = 0.675f * W, popupH = 0.272f * popupW;
    metronomePopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H, popupW, popupH);
    metronomeTrainerPopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H - 0.12f * popupH, 0.785f * popupW, 0.52f * popupH);
}

void MorvaneAudioProcessorEditor::placeTunerPopup()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    tunerPopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H, 0.7f * W, 0.317f * 0.7f * W);
}

void MorvaneAudioProcessorEditor::layoutTooltipBar()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    tooltipLookAndFeel.fontHeight = 0.4f * 0.05f * H;
    tooltipBar.setCentredFloatBounds (0.5f * W, H - 0.028f * H, 0.7f * W, 0.05f * H);
}

void MorvaneAudioProcessorEditor::setTooltipBarColour()
{
    tooltipBar.setColour (juce::Label::textColourId, (*colors)[9]);
    tooltipLookAndFeel.plateColour = tooltipPlate;
}

void MorvaneAudioProcessorEditor::setTooltipBarFont()
{
    tooltipLookAndFeel.font = (*fonts)[4];
}
