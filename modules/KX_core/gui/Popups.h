#pragma once

// The dialogs' kit: popup window base, wrapper around a ready-made content,
// close buttons, dialog text buttons, the dimming veil and the popup text field.

#include "FloatPrecision.h"
#include "KXComponentNames.h"
#include "LookAndFeels.h"
#include "Theme.h"

#include <functional>
#include <memory>

/** The dark veil laid over the editor (or a popup) while a popup is open. */
class QuorelBackgroundVeil : public FloatPrecisionComponent
{
public:
    QuorelBackgroundVeil();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> callbackOnMouseDown = [] {};
    bool rounded = false;
    bool fixedCornerSize = false;
    float cornerProportion = 0.0f;
    float cornerSize = 1.0f;
    float opacity = 0.8f;
};

/** Base of every popup dialog: a dark rounded panel with a soft shadow, an optional
    logo, a close button in its top-right corner and its own veil.

    Owners add the window to its parent before giving it bounds (resized reads the
    parent's height), show it and then call onWindowOpen. Closing only hides it. */
class KXPopupWindow : public FloatPrecisionComponent
{
public:
    KXPopupWindow();
    ~KXPopupWindow() override;

    /** Subclass constructors call it last: install callbacks, add children. */
    virtual void initialiseComponents() {}
    /** Called by resized after the layout units are computed. */
    virtual void layoutComponents() {}
    /** Places quitButton: a square 0.023 x the parent's height, inset 0.75 of its size. */
    virtual void layoutQuitButton();

    /** Takes ownership of `button` (deleting the previous one); its click hides the
        window and calls onWindowClose. */
    void setQuitButton (FloatPrecisionTextButton* button);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onWindowClose = [] {};
    std::function<void()> onWindowOpen = [] {};
    std::shared_ptr<KXComponentNames> componentNames;
    std::shared_ptr<PopupColors> popupColours;
    std::shared_ptr<PopupFonts> popupFonts;
    float margin = 1.0f;
    float cornerSize = 1.0f;
    float layoutUnit = 1.0f;     ///< 0.052 x the parent's height
    float layoutWideUnit = 1.0f; ///< 5 x layoutUnit
    juce::Rectangle<float> panelBounds { 0.0f, 0.0f, 1.0f, 1.0f };
    bool drawShadow = true, drawLogo = true, smallLogo = false;
    std::unique_ptr<FloatPrecisionTextButton> quitButton;
    QuorelBackgroundVeil veil;
    juce::Image logo;

protected:
    /** The parent's height; windows without a parent use their own height. */
    float referenceHeight() const;
};

/** A popup around one ready-made content component; a click on its own background closes it. */
class PopupWrapper : public KXPopupWindow
{
public:
    explicit PopupWrapper (std::unique_ptr<juce::Component> content);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void layoutComponents() override;
    void layoutQuitButton() override;

    float contentHeightRatio = 0.1f; ///< content height / window width
    float quitSizeRatio = 0.06f;     ///< quit button side / window width
    float quitOffsetX = 0.5f;        ///< from the right edge, in button sizes
    float quitOffsetY = 0.18f;       ///< from the top edge, in button sizes
    bool drawBackground = true;
    std::shared_ptr<MetronomeColors> metronomeColours;
    std::unique_ptr<juce::Component> content;
};

/** A red circle with a white cross. */
class PopupQuitButton : public FloatPrecisionTextButton
{
public:
    PopupQuitButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<PopupColors> popupColours;
};

/** The close picture "Delete_button_51x51". */
class QuitButton : public FloatPrecisionTextButton
{
public:
    QuitButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Image image;
};

enum PopupButtonStyle : int
{
    greyPopupButton = 0, lightPopupButton = 1, redPopupButton = 2
};

/** The text button of every dialog; its caption is drawn in capitals. */
class KXPopupButton : public FloatPrecisionTextButton
{
public:
    KXPopupButton (const juce::String& text, int style);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Rectangle<float> faceBounds;
    juce::String text;
    juce::Colour faceActive, face, faceDisabled, textColour, textDisabledColour;
    int style;
    std::shared_ptr<PopupColors> popupColours;
    std::shared_ptr<PopupFonts> popupFonts;
};

/** The dialogs' single-line text field: centred, at most 34 characters. */
class KXPopupTextEditor : public FloatPrecisionTextEditor
{
public:
    explicit KXPopupTextEditor (bool masked = false);

    std::shared_ptr<PopupColors> popupColours;
};
