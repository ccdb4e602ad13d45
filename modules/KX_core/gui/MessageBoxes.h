#pragma once

// The editor's message boxes: the framework's alert window, with its icon drawn
// whole inside the box, in the column left of the text, instead of reaching out
// above and left of the box's corner, where the box's edges cut it off.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Draws an alert box as the framework's V4 look does, the icon inside the box. */
class KXMessageBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** The icon's square: in the column the alert window keeps free left of its
        text, level with the title, a margin inside the box. */
    static juce::Rectangle<float> iconArea (juce::Rectangle<int> box);
};

/** An alert window drawn with KXMessageBoxLookAndFeel, which it owns. */
class KXMessageBox : public juce::AlertWindow
{
public:
    KXMessageBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType,
                  juce::Component* associatedComponent);
    ~KXMessageBox() override;

private:
    KXMessageBoxLookAndFeel look;
};

namespace kx
{
/** Shows a message box asynchronously (a modal window that deletes itself), with
    the options' buttons: a single button answers 0; of two, the first answers 1
    (also Return) and the second 0 (also Escape); of three, 1, 2 and 0. The answer
    goes to onResult, if given. */
void showMessageBox (const juce::MessageBoxOptions&, std::function<void (int)> onResult = {});

/** A warning with a single "OK" button. */
void showWarning (const juce::String& title, const juce::String& message, juce::Component* associatedComponent = nullptr);
} // namespace kx
