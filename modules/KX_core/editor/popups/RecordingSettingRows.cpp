/*
 * Builds and lays out the two recording rows of the settings. In the format row, the icon's mouse
 * callbacks show and hide a tip label that is a child of tipParent, not of the row. In the folder
 * row, a path goes from the stored setting to the chooser, then through problemWithFolder, and
 * reaches the label and the setting only if no problem is found. The layouts read titleWidth and
 * folderTextX but do not compute them, so both must be set before resized() runs.
 */
#include "modules/KX_core/editor/popups/RecordingSettingRows.h"

#include "modules/KX_core/gui/ImageAssets.h"
#include "modules/KX_core/gui/MessageBoxes.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/practice/RecordingFileManager.h"

KXOggInfoIconComponent::KXOggInfoIconComponent() : FloatPrecisionComponent ("oggInfo"), picture (loadCoreImageAsset ("info")) {}

void KXOggInfoIconComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (onMouseEnter != nullptr)
        onMouseEnter();
    FloatPrecisionComponent::mouseEnter (e);
}

void KXOggInfoIconComponent::mouseExit (const juce::MouseEvent&)
{
    if (onMouseExit != nullptr)
        onMouseExit();
}

void KXOggInfoIconComponent::paint (juce::Graphics& g)
{
    if (picture.isValid())
        g.drawImage (picture, localFloatBounds, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
KXFormatToggleSettingsComponent::KXFormatToggleSettingsComponent (juce::Component& parentForTip, const juce::String& title,
                                                                  const juce::String& key, int radioGroupId)
    : KXToggleSettingComponent (title, key, radioGroupId), tipParent (parentForTip), colours (KXColors::getInstance())
{
    addAndMakeVisible (infoIcon);
    tipParent.addChildComponent (tipLabel);
    infoIcon.onMouseEnter = [this] {
        // Lifts the tip above its siblings in tipParent, which could otherwise cover it; false
        // leaves the keyboard focus where it is.
        tipLabel.toFront (false);
        tipLabel.setVisible (true);
    };
    infoIcon.onMouseExit = [this] { tipLabel.setVisible (false); };

    tipLabel.setColour (juce::Label::backgroundColourId, (*colours)[9]);
    tipLabel.setColour (juce::Label::textColourId, (*colours)[7]);
    // If the tip took mouse events, one lying over the icon would make the icon report an exit,
    // hide the tip and start again.
    tipLabel.setInterceptsMouseClicks (false, false);
}

KXFormatToggleSettingsComponent::~KXFormatToggleSettingsComponent()
{
    // tipParent is held by reference and used here, so it must outlive this row.
    tipParent.removeChildComponent (&tipLabel);
}

void KXFormatToggleSettingsComponent::resized()
{
    KXToggleSettingComponent::resized();

    const float h = localFloatBounds.getHeight();
    const float s = 0.5f * h;
    // The icon is half the row's height, centred vertically, and ends where the second option's
    // label ends: in a row 24 high it is 12 square and starts 6 from the top.
    infoIcon.setFloatBounds ((float) secondOptionLabel.getRight() - s, 0.25f * h, s, s);

    const auto offset = tipParent.getLocalPoint (this, juce::Point<int>());
    const float f = 0.47f * h;
    // The tip needs tipParent's coordinates, hence the offset. Four fifths of its height lie above
    // the row's centre: with h = 20, f is 9.4 and the tip 32.9 high, so its top is about 16.3
    // above the row's top edge.
    tipLabel.setFloatBounds ((float) offset.x + (float) infoIcon.getRight(), (float) offset.y + 0.5f * h - 0.8f * 3.5f * f,
                             18.0f * f, 3.5f * f);
    tipLabel.setFont ((*fonts)[2].withHeight (getWidth() > 266 ? f : 0.95f * f));
}

//==============================================================================
KXRecordingDirectoryPickerButton::KXRecordingDirectoryPickerButton()
    : FloatPrecisionTextButton ("Browse..."), fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
}

void KXRecordingDirectoryPickerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    g.setColour ((*colours)[down ? 25 : (highlighted ? 26 : 27)]);
    g.fillRoundedRectangle (r, 0.15f * h);
    g.setColour ((*colours)[29]);
    g.setFont ((*fonts)[1].withHeight (0.55f * h));
    g.drawText ("Browse...", r, juce::Justification::centred, true);
}

//==============================================================================
KXLocationSelectorComponent::KXLocationSelectorComponent (const juce::String& title)
    : KXBaseSettingsComponent (title), names (KXComponentNames::getInstance()), colours (KXColors::getInstance())
{
    addAndMakeVisible (pickerButton);
    addAndMakeVisible (folderLabel);
    folderLabel.setColour (juce::Label::textColourId, (*colours)[10]);

    showProblem = [] (const juce::String& message) { kx::showWarning ("Recording folder not changed", message); };

    const auto defaultFolder = RecordingFileManager::getDefaultRecordingsFolder();
    defaultFolder.createDirectory(); // with its parents

    const auto key = SettingsKeys::recFolderDir.toString();
    auto* settings = SettingsManager::getInstance();
    // The default is written when the settings are unavailable, the key is missing or its value is
    // empty. Any other stored path is kept without checking that the folder still exists.
    if (! (settings->isAvailable() && settings->hasValue (key)) || settings->getStringValue (key).isEmpty())
        settings->setStringValue (key, defaultFolder.getFullPathName());

    pickerButton.onClick = [this] { openRecFolderPicker(); };

    // Read back after the possible write, so the label shows what the settings really return.
    const auto stored = settings->getStringValue (key);
    folderLabel.setText (stored.isNotEmpty() ? stored : juce::String ("DIRECTORY_PATH"), juce::dontSendNotification);
    names->recordingFolder.applyTo (pickerButton);
}

juce::String KXLocationSelectorComponent::problemWithFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // The order of the tests matters. isDirectory() is also false for a file, which would then be
    // reported as missing, and for a path that does not exist hasWriteAccess() can answer for the
    // parent folder.
    if (folder.existsAsFile())
        return "\"" + path + "\" is a file, not a folder. Please choose a folder for your recordings.";
    if (! folder.isDirectory())
        return "The folder \"" + path + "\" does not exist. Please choose an existing folder for your recordings.";
    if (! folder.hasWriteAccess())
        return "The folder \"" + path + "\" cannot be written to. Please choose a folder where you may save files.";
    return {};
}

void KXLocationSelectorComponent::applyChosenFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // Tested before the folder is examined, so that cancelling neither reports a problem nor
    // changes the setting.
    if (path.isEmpty())
        return; // cancelled

    if (const auto problem = problemWithFolder (folder); problem.isNotEmpty())
    {
        // The label has not been touched yet, so its text still names the folder that stays in
        // use.
        if (showProblem != nullptr)
            showProblem (problem + "\nThe recordings stay in \"" + folderLabel.getText() + "\".");
        return;
    }

    folderLabel.setText (path, juce::dontSendNotification);
    SettingsManager::getInstance()->setStringValue (SettingsKeys::recFolderDir.toString(), path);
}

void KXLocationSelectorComponent::openRecFolderPicker()
{
    juce::Logger::writeToLog ("opening folder picker for recordings location");
    const auto stored = SettingsManager::getInstance()->getStringValue (SettingsKeys::recFolderDir.toString());
    const auto start = RecordingFileManager::recordingsFolderFor (stored);

    // No parent component: without a desktop dialog helper JUCE's own dialog would
    // be squeezed into this row. Parentless, it is a window of its own.
    chooser = std::make_unique<juce::FileChooser> ("Choose a directory", start, "*.wav", true, false, nullptr);
    // The call returns at once and the result arrives later. The chooser is a member because it
    // must live as long as its dialog, and the SafePointer covers a row deleted before the answer
    // comes.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safe = juce::Component::SafePointer<KXLocationSelectorComponent> (this)] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->applyChosenFolder (fc.getResult());
                          });
}

void KXLocationSelectorComponent::resized()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth(), h = r.getHeight(), text = 0.03f * w;
    placeSettingsRowLabel (titleLabel, (*fonts)[2], r.getX(), r.getY() + 0.5f * h, titleWidth, text);

    const float c = titleWidth + 0.015f * w;
    // The button fills the space up to 10 pixels before the folder text. With w = 400, titleWidth
    // = 100 and folderTextX = 200 it starts at 106 and is 84 wide. jmax stops the width going
    // negative while folderTextX is still small.
    pickerButton.setFloatBounds (c, 1.5f, juce::jmax (0.0f, folderTextX - c - 10.0f), h - 3.0f);
    placeSettingsRowLabel (folderLabel, (*fonts)[2], folderTextX, 0.5f * h, juce::jmax (0.0f, w - folderTextX - 10.0f),
                           0.85f * text);
}
