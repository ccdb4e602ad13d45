// The editor comes and goes while the processor keeps running: nothing the editor
// installed may be called after it died, and no picture task may outlive the
// widgets it fills. Run under AddressSanitizer (scripts/sanitize.sh) this is the
// check for use after free.

#include "EditorTestSupport.h"

#include "modules/KX_core/editor/DisplayScale.h"
#include "modules/KX_core/gui/MorvaneSection.h"
#include "processor/MorvaneAudioProcessor.h"

#include <atomic>
#include <thread>

using namespace edtest;

namespace
{
/** A panel that loads its pictures on worker tasks, as the product's screens do. */
class PictureSection : public MorvaneSection
{
public:
    PictureSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar) : MorvaneSection (state, bar, true)
    {
        referenceSize = { 2560, 1256 };
        for (auto& p : pictures)
            addAndMakeVisible (p);
    }

    ~PictureSection() override { abandonImageTasks(); }

    void loadImages (bool wait) override
    {
        startBackgroundImageTask ("amp", wait);
        std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> widgets;
        for (auto& p : pictures)
            widgets.emplace_back (&p, &p);
        loadPictures (widgets, wait);
    }

    void layoutComponents() override
    {
        float x = 0.0f;
        for (auto& p : pictures)
        {
            placeInDesign (p, x, 100.0f, 600.0f, 300.0f);
            x += 640.0f;
        }
    }

    std::array<PngImageComponent, 4> pictures { PngImageComponent ("a", "top_bar_bg"), PngImageComponent ("b", "shadow_amp_eq_screen"),
                                                PngImageComponent ("c", "cab_eq_screen"), PngImageComponent ("d", "ZOLT_logo") };
};

/** What the product editor does with the base, in small. */
class ProductLikeEditor : public KastolEditorBase, private juce::Timer
{
public:
    explicit ProductLikeEditor (MorvaneAudioProcessor& p) : KastolEditorBase (p, p.parameters, false, false)
    {
        aspectRatio = 0.7125f;
        initEditor();
        setSize (1280, 912);
        updateDisplayScale();
        startTimerHz (30);
    }

    ~ProductLikeEditor() override
    {
        stopTimer();
        shutDownEditor();
    }

    void prepareEditor() override { editorReference = { 2560, 66 }; }
    void addSectionComponents() override
    {
        for (auto& s : sections)
            addAndMakeVisible (s);
    }
    void loadPersistentImages() override
    {
        for (auto& s : sections)
            s.loadImages (false);
    }
    void layoutSections() override
    {
        for (auto& s : sections)
            s.setFloatBounds (0.0f, 0.06f * (float) getHeight(), (float) getWidth(), 0.49f * (float) getWidth());
    }
    // A hi-DPI display: pictures are decoded on their tasks and drawn full size.
    DisplayInfo getCurrentDisplay() const override { return { 2.0, { 0, 0, 1920, 1080 } }; }

    void timerCallback() override
    {
        updateTunerDisplay();
        checkChannelConfigurationOnce();
        updateDisplayScaleThrottled();
    }

    std::array<PictureSection, 2> sections { PictureSection (valueTreeState, &tooltipBar), PictureSection (valueTreeState, &tooltipBar) };
};
} // namespace

TEST (EditorLifetime, FiftyEditorsComeAndGoWhileTheProcessorRuns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<MorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    constexpr int blockSize = 256;
    processor->prepareToPlay (48000.0, blockSize);
    processor->metronome.start();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::make_unique<ProductLikeEditor> (*processor);
        editor->tunerButton.onClick();
        if (i % 3 == 0)
            editor->keyPressed (juce::KeyPress ('r'));
        if (i % 5 == 0)
            editor->openPreferencesWindow();
        pump (i % 4 == 0 ? 40 : 2); // some editors die with their pictures still loading
        EXPECT_TRUE (processor->tunerCollector.isEnabled());
        editor.reset();
        EXPECT_FALSE (processor->tunerCollector.isEnabled());
        pump (1); // repaints posted by finished picture tasks find their widgets gone
    }

    running = false;
    audio.join();
    processor->recorder.stopRecording();
    processor->metronome.stop();
    EXPECT_GT (blocks.load(), 50);
}

TEST (EditorDisplayScale, ScaleReachesEveryPictureWidgetAndFollowsTheDisplay)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = TestProcessor::make (true);
    TestEditor editor (*processor, processor->parameters);
    editor.editorReference = { 2560, 66 };
    editor.aspectRatio = 0.7125f;
    editor.build (1280);

    PictureSection section (processor->parameters, &editor.tooltipBar);
    editor.addAndMakeVisible (section);
    section.loadImages (true);
    section.setFloatBounds (0.0f, 0.0f, 1280.0f, 628.0f);

    // A normal-density display: pictures resampled once to 1280 / 2560.
    editor.display = { 1.0, { 0, 0, 1920, 1080 } };
    editor.updateDisplayScale();
    EXPECT_FALSE (editor.isHiDpi);
    EXPECT_FALSE (section.hiDpi);
    EXPECT_DOUBLE_EQ (section.scale, 0.5);
    for (auto& p : section.pictures)
    {
        EXPECT_FALSE (p.hiDpi) << p.getName();
        EXPECT_DOUBLE_EQ (p.scale.load(), 0.5) << p.getName();
        ASSERT_TRUE (p.image.isValid()) << p.getName();
        EXPECT_EQ (p.resampledImage.getWidth(), p.image.getWidth() / 2) << p.getName();
    }

    // The same display again changes nothing; a hi-DPI display draws full size.
    const auto lastSize = editor.lastDisplaySize;
    editor.updateDisplayScale();
    EXPECT_EQ (editor.lastDisplaySize, lastSize);
    editor.display = { 2.0, { 0, 0, 1920, 1080 } };
    for (int tick = 1; tick <= 14; ++tick)
        editor.updateDisplayScaleThrottled();
    EXPECT_FALSE (editor.isHiDpi); // checked on every 15th tick only
    editor.updateDisplayScaleThrottled();
    EXPECT_TRUE (editor.isHiDpi);
    EXPECT_EQ (editor.lastDisplaySize, juce::Point<int> (3840, 2160));
    EXPECT_TRUE (section.hiDpi);
    for (auto& p : section.pictures)
        EXPECT_TRUE (p.hiDpi) << p.getName();

    editor.removeChildComponent (&section);
}
