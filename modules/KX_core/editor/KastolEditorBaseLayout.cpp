// Layout of everything the editor base owns. Every position is a share of the
// editor's width W and height H, applied through the float-precision positioners.

#include "modules/KX_core/editor/KastolEditorBase.h"

// Lays out everything from the settled editor size. The centred popups and the menu skip
// themselves while hidden, so the code that opens them has to lay them out again.
void KastolEditorBase::resized()
{
    if (getWidth() <= 0)
        return;

    // setSize keeps the top-left corner, so the bottom-right corner moves exactly when the width
    // or the height changes. JUCE then calls resized() again from inside setSize, and that inner
    // call does the layout.
    const auto sizeBefore = getBounds().getBottomRight();
    constrainEditorSize();
    if (getBounds().getBottomRight() != sizeBefore)
        return; // the new size laid everything out already

    layoutSections();
    afterLayoutSections();
    layoutTooltipBar();
    placeCentredPopups();
    layoutMenu();

    // A hidden veil gets its bounds in showBackgroundVeil instead.
    if (backgroundVeil.isVisible())
        backgroundVeil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    if (isStandalone)
    {
        placeRecorderButtons();
        placeRecordingPopups();
        placeMetronomeButton();
        placeMetronomePopups();
    }
    placeTunerButton();
    placeTunerPopup();
}

// The width leads and the height always follows from it: at a ratio of 0.7125, a width of 1000
// gives 712.5, cut to 712.
void KastolEditorBase::constrainEditorSize()
{
    // In Live, an editor taller than its parent takes its width from the parent's height: 570 /
    // 0.7125 = 800.
    float w = (float) getWidth();
    if (isLiveHost)
        if (auto* parent = getParentComponent(); parent != nullptr && getHeight() > parent->getHeight())
            w = (float) parent->getHeight() / aspectRatio;

    // The editor may fill 90% of the display's usable height: with 1000 pixels and a ratio of 0.5,
    // a width of 2000 becomes 900 / 0.5 = 1800. A height of zero switches the limit off, which
    // keeps the editor from shrinking to nothing.
    const float limit = 0.9f * (float) getCurrentDisplay().userArea.getHeight();
    if (limit > 0.0f && w * aspectRatio > limit)
        w = limit / aspectRatio;

    // Truncated, with room for the float error of the ratio (0.7125f x 2560 is
    // just below 1824).
    setSize ((int) w, (int) (aspectRatio * w + 1.0e-3f));
}

// The recorder, metronome and tuner buttons all take their height from here, so an override moves
// them together.
float KastolEditorBase::getToolbarCentreY()
{
    return 0.946f * (float) getHeight();
}

void KastolEditorBase::placePresetManager()
{
    if (presetManagerComponent == nullptr)
        return;

    // The bar is centred inside a top band of 6% of the height. For 1000 x 500 the band is 30, and
    // the bar is 450 x 24 at x = 275.
    const float W = (float) getWidth(), band = 0.06f * (float) getHeight();
    presetManagerComponent->setFloatBounds (0.5f * (W - 0.45f * W), 0.09f * band, 0.45f * W, 0.8f * band);
}

void KastolEditorBase::layoutMenu()
{
    if (! burgerMenu.isVisible())
        return;

    const float W = (float) getWidth(), H = (float) getHeight();
    const float n = (float) burgerMenu.getVisibleEntries().size();
    // Never below 180 pixels unless 90% of the editor is itself narrower: H = 1000 gives 343, H =
    // 400 would give 137 and is raised to 180, and W = 150 gives 135.
    const float m = 0.9f * W < 180.0f ? 0.9f * W : juce::jmax (menuWidthRatio * H, 180.0f);
    // One row more than there are entries, each 0.17 of the menu's width high before
    // menuEntryScale.
    const float height = (n + 1.0f) * 0.17f * m * menuEntryScale;

    // Unless anchored at its top, the menu keeps the bottom edge it has at its
    // nominal width.
    const float top = menuAnchoredAtTop
                          ? menuTopRatio * H
                          : menuTopRatio * H + (n + 1.0f) * menuEntryScale * 0.17f * menuWidthRatio * H - height;

    burgerMenu.menuWidth = m;
    burgerMenu.menuHeight = height;
    burgerMenu.setFloatBounds (W - 0.01f * H - m, top, m, height);
}

void KastolEditorBase::placeCentredPopups()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // A negative margin ratio stands for the full width. Otherwise the margin is taken off, at
    // most all of it: 0.1 at W = 1000 leaves 900.
    const float a = popupMarginRatio < 0.0f ? W : (1.0f - juce::jmin (1.0f, popupMarginRatio)) * W;
    const float M = popupMinWidth;
    const auto centred = [W, H] (FloatPrecisionPositioner& popup, float width, float height) {
        popup.setFloatBounds (0.5f * (W - width), 0.5f * (H - height), width, height);
    };

    // With a minimum of 800, W = 1400 gives 966, W = 1000 gives 800, and W = 800 leaves only 720,
    // which is then used as it is.
    if (aboutWindow.isVisible())
        centred (aboutWindow, a < M ? a : juce::jmax (0.69f * W, M), 0.67f * H);

    if (isStandalone && inOutWindow.isVisible())
    {
        // The room here is 0.8 W whatever the margin ratio: W = 1200 has 960 to spare, so the
        // window is 800 wide and 680 high.
        const float w = 0.8f * W < M ? 0.8f * W : juce::jmax (0.6f * W, M);
        centred (inOutWindow, w, 0.85f * w);
    }

    if (preferencesWindow.isVisible())
        placePreferencesWindow();

    if (hasGateWindow && gateSettingsWindow.isVisible())
    {
        const float w = a < M ? a : juce::jmax (0.84f * W, M);
        gateSettingsWindow.contentHeightRatio = 0.28f;
        gateSettingsWindow.quitSizeRatio = 0.042857f;
        gateSettingsWindow.quitOffsetX = -0.25f;
        gateSettingsWindow.quitOffsetY = -0.7f;
        centred (gateSettingsWindow, w, 0.28f * w);
    }
}

void KastolEditorBase::placePreferencesWindow()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float a = popupMarginRatio < 0.0f ? W : (1.0f - juce::jmin (1.0f, popupMarginRatio)) * W;
    const float b = a < popupMinWidth ? a : juce::jmax (0.6f * W, popupMinWidth);

    auto& settingsList = preferencesWindow.getSettingsComponent();
    // The window's height is added up while the sections get their measures. For b = 800, one
    // section of four rows needs 4 x 41 + 70.4 = 234.4, and the two edges of 20 make it 274.4. A
    // change to the row or section measures must be made in this sum too.
    float sum = 0.025f * b;
    for (auto* section : settingsList.sections)
    {
        section->titleGap = 0.04f * b;
        section->textHeight = 0.03f * b;
        section->sideInset = 0.06f * b;
        section->panelTop = 0.07f * b;
        sum += (float) section->rows.size() * (0.045f * b + 5.0f) + 0.088f * b;
    }
    const float height = 0.025f * b + sum;

    preferencesWindow.quitSizeRatio = 0.042857f;
    preferencesWindow.quitOffsetX = -0.2f;
    preferencesWindow.quitOffsetY = settingsList.sections.size() == 1 ? -1.1f : -0.85f;
    preferencesWindow.contentHeightRatio = height / b;
    preferencesWindow.setFloatBounds (0.5f * (W - b), 0.5f * (H - height), b, height);
}

void KastolEditorBase::placeRecorderButtons()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float y0 = getToolbarCentreY() + 0.005f * H;
    const float A = 0.0342f * H;
    // Both buttons share one place, because they take turns being visible.
    for (auto* button : { &startRecordingButton, &stopRecordingButton })
        button->setCentredFloatBounds (0.69f * W, y0, 2.709f * A, A);

    const float folder = 0.0336f * H;
    recordingFolderButton.setCentredFloatBounds (0.762f * W, y0, 1.307f * folder, folder);

    const float dot = 0.443f * A;
    // The dot sits inside the left end of the record button, half a button height from its edge.
    const float startLeft = 0.69f * W - 0.5f * 2.709f * A;
    recordingIndicator.setCentredFloatBounds (startLeft + 0.5f * A, y0, dot, dot);
}

// Placed whether visible or not, so opening these dialogs needs no layout call.
void KastolEditorBase::placeRecordingPopups()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    recordingPopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H, 0.68f * W, 0.55f * H);
    confirmDeleteRecordingPopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H, 0.85f * 0.68f * W, 0.85f * 0.55f * H);
}

void KastolEditorBase::placeMetronomeButton()
{
    const float h = 0.04763f * (float) getHeight();
    metronomeButton.setCentredFloatBounds (0.809f * (float) getWidth(), getToolbarCentreY(), 0.93f * h, h);
}

void KastolEditorBase::placeMetronomePopups()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float c = 0.935f * W;
    metronomePopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H, c, 0.272f * c);
    // Slightly above the centre and about half as high as the metronome popup that it lies over.
    metronomeTrainerPopupWindow.setCentredFloatBounds (0.5f * W, 0.457f * H, 0.785f * c, 0.52f * 0.272f * c);
}

void KastolEditorBase::placeTunerButton()
{
    const float side = 0.04328f * (float) getHeight();
    tunerButton.setCentredFloatBounds (0.854f * (float) getWidth(), getToolbarCentreY(), side, side);
}

void KastolEditorBase::placeTunerPopup()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    tunerPopupWindow.setCentredFloatBounds (0.5f * W, 0.5f * H, 0.957f * W, 0.317f * 0.957f * W);
}

void KastolEditorBase::layoutTooltipBar()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The bar is six text heights tall and ends 0.4 of one above the bottom: H = 1000 gives d =
    // 20, a centre at 932 and a lower edge at 992.
    const float d = 0.02f * H;
    tooltipLookAndFeel.fontHeight = d;
    tooltipBar.setCentredFloatBounds (0.5f * W, H - 3.4f * d, 0.7f * W, 6.0f * d);
}

void KastolEditorBase::setTooltipBarColour()
{
    tooltipBar.setColour (juce::Label::textColourId, juce::Colours::black);
}

void KastolEditorBase::setTooltipBarFont()
{
    tooltipLookAndFeel.font = (*kxFonts)[3];
}
