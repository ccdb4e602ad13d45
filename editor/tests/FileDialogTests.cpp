// The editor's file dialogs on a desktop without a dialog helper (no zenity or
// kdialog): JUCE shows its own dialog, which must be a window of its own that the
// mouse can answer, and the editor must answer the mouse again once it is closed.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/SectionIndex.h"
#include "editor/tests/EditorTestSupport.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WindowClick.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class TestEditor : public MorvaneAudioProcessorEditor
{
public:
    using MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor;
    DisplayInfo getCurrentDisplay() const override { return { 1.0, { 0, 0, 5120, 4000 } }; }
};

void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 250 && ! done(); ++i)
        pump();
    return done();
}

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** The program on a desktop whose PATH holds no dialog helper, its editor in a window. */
struct DesktopFixture
{
    DesktopFixture()
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pump();
    }

    ~DesktopFixture()
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        pump();
    }

    juce::File emptyBin = home().getChildFile ("no-dialog-helpers");
    bool binMade = emptyBin.createDirectory().wasOk();
    kxtest::ScopedEnvironment path { "PATH", emptyBin.getFullPathName().toRawUTF8() };
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MorvaneAudioProcessor> processor = edtest::makeProcessor();
    std::unique_ptr<TestEditor> editor = std::make_unique<TestEditor> (*processor);
};

/** JUCE's own dialog once it is the modal component. */
juce::FileChooserDialogBox* openDialog()
{
    juce::FileChooserDialogBox* box = nullptr;
    pumpUntil ([&] { return (box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent())) != nullptr; });
    return box;
}

template <typename Type>
Type* findChild (juce::Component& root, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
{
    for (auto* c : root.getChildren())
    {
        if (auto* t = dynamic_cast<Type*> (c); t != nullptr && matches (*t))
            return t;
        if (auto* deeper = findChild<Type> (*c, matches))
            return deeper;
    }
    return nullptr;
}

juce::Button* buttonWithText (juce::Component& root, const juce::String& text)
{
    return findChild<juce::Button> (root, [&] (juce::Button& b) { return b.getButtonText() == text; });
}

/** A left click at the centre of `c`, delivered through the window that shows it. */
void clickInWindow (juce::Component& c)
{
    auto* top = c.getTopLevelComponent();
    ASSERT_NE (top->getPeer(), nullptr) << c.getName() << " is in no window";
    kxtest::windowClick (*top, top->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
}

/** A window of its own on the desktop, large enough to use, in front and showing. */
void expectUsableWindow (juce::FileChooserDialogBox& box)
{
    EXPECT_EQ (box.getParentComponent(), nullptr);
    EXPECT_TRUE (box.isOnDesktop());
    EXPECT_TRUE (box.isShowing());
    EXPECT_GE (box.getWidth(), 300);
    EXPECT_GE (box.getHeight(), 300);
}

/** Opens the dialog with `open`, checks that it is a usable window of its own and
    answers it with the mouse: Cancel without `choose`, otherwise "Open" once
    `choose` has pointed the browser at the choice. No dialog stays modal. */
void answerDialog (const std::function<void()>& open, const std::function<void (juce::FileBrowserComponent&)>& choose = {})
{
    open();
    auto* box = openDialog();
    ASSERT_NE (box, nullptr);
    expectUsableWindow (*box);
    ASSERT_FALSE (testing::Test::HasFailure());

    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    if (choose != nullptr)
        choose (*browser);
    auto* button = buttonWithText (*box, choose != nullptr ? "Open" : "Cancel");
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return button->isEnabled(); }));
    clickInWindow (*button);
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

juce::File writeImpulseResponse (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> ir (1, 512);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, std::exp (-0.02f * (float) i) * (i % 2 == 0 ? 1.0f : -0.6f));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    return file;
}
} // namespace

TEST (FileDialogs, LoadIRWithoutADialogHelperOpensAWindowThatTheMouseAnswers)
{
    DesktopFixture f;
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "a desktop dialog helper was found before PATH was emptied";
    auto& editor = *f.editor;
    auto& loadButton = editor.cab.leftCab.loadIRButton;
    const auto openFromTheCabinet = [&] {
        editor.showSection (SectionIndex::cab);
        loadButton.triggerClick();
    };

    // Cancelled: the editor answers clicks again.
    answerDialog (openFromTheCabinet);
    ASSERT_FALSE (testing::Test::HasFailure());
    clickInWindow (*editor.inOutNav.sectionButtons[SectionIndex::stomp]);
    EXPECT_EQ (f.processor->currentSection.load(), SectionIndex::stomp);

    // A file picked: the left cabinet plays it.
    const auto file = writeImpulseResponse (home().getChildFile ("IRs").getChildFile ("room.wav"));
    answerDialog (openFromTheCabinet, [&] (juce::FileBrowserComponent& browser) {
        browser.setRoot (file.getParentDirectory());
        browser.setFileName (file.getFileName());
    });
    auto* microphone = f.processor->parameters.getParameter ("Speaker-Left-Microphone");
    ASSERT_NE (microphone, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return microphone->getCurrentValueAsText() == "External IR"; }));
}

TEST (FileDialogs, RecordingsFolderBrowseWithoutADialogHelperOpensAWindowThatTheMouseAnswers)
{
    DesktopFixture f;
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "a desktop dialog helper was found before PATH was emptied";
    auto& editor = *f.editor;
    editor.openPreferencesWindow();
    pump();
    auto* row = editor.preferencesWindow.getSettingsComponent().getFolderRow();
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (row->pickerButton.isShowing());
    const auto browse = [&] { clickInWindow (row->pickerButton); };

    // Cancelled, then a folder chosen: the row answers again and shows it.
    answerDialog (browse);
    const auto folder = home().getChildFile ("Takes");
    ASSERT_TRUE (folder.createDirectory());
    answerDialog (browse, [&] (juce::FileBrowserComponent& browser) { browser.setRoot (folder); });
    EXPECT_EQ (row->folderLabel.getText(), folder.getFullPathName());
}
