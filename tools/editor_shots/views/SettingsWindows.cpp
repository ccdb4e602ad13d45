// The settings windows as the editor base places them: the audio settings window
// (its device selector on in-memory devices, so the picture is the same on every
// machine) and the gate settings window on the product's parameters; the
// preferences' language list with Japanese chosen, its box and its open list.

#include "../EditorShots.h"

#include <modules/KX_core/editor/popups/GateSettingsWindow.h>
#include <modules/KX_core/editor/popups/InOutWindow.h>
#include <modules/KX_core/editor/popups/SettingsLookAndFeel.h>
#include <modules/KX_core/editor/tests/FakeAudioDevices.h>

namespace
{
/** Stands in for the editor: a dark area with the window centred over a veil. */
class WindowHost : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF1B1C1Eu));
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.fillAll();
    }
};

class InOutHost : public WindowHost
{
public:
    InOutHost()
    {
        fakeaudio::DeviceSpec system;
        system.inputs = { "capture_1", "capture_2" };
        system.outputs = { "playback_1", "playback_2" };
        system.rates = { 48000.0 };
        system.bufferSizes = { 256 };
        fakeaudio::DeviceSpec card;
        card.inputs = { "Input 1", "Input 2" };
        card.outputs = { "Output 1", "Output 2" };
        std::vector<std::unique_ptr<fakeaudio::Type>> types;
        types.push_back (std::make_unique<fakeaudio::Type> ("ALSA", std::map<juce::String, fakeaudio::DeviceSpec> { { "USB Audio Interface", card } }));
        types.push_back (std::make_unique<fakeaudio::Type> ("JACK", std::map<juce::String, fakeaudio::DeviceSpec> { { "system", system } }));
        manager = std::make_unique<fakeaudio::Manager> (std::move (types));
        manager->open();
        manager->setCurrentAudioDeviceType ("JACK", true);

        addAndMakeVisible (window);
        window.createDeviceSelector (*manager, 2, 2);
        window.getMuteButton().getToggleStateValue().referTo (muted);
    }
    ~InOutHost() override { window.content.setDeviceSelector (nullptr); }

    void resized() override
    {
        const float W = (float) getWidth(), H = (float) getHeight();
        const float w = 0.8f * W < 800.0f ? 0.8f * W : juce::jmax (0.6f * W, 800.0f);
        window.setFloatBounds (0.5f * (W - w), 0.5f * (H - 0.85f * w), w, 0.85f * w);
    }

    std::unique_ptr<fakeaudio::Manager> manager;
    KXInOutWindow window;
    juce::Value muted { true };
};

class GateHost : public WindowHost
{
public:
    explicit GateHost (juce::AudioProcessorValueTreeState& state) : window (state)
    {
        addAndMakeVisible (window);
        window.getGateComponent().updateGateState();
    }

    void resized() override
    {
        const float W = (float) getWidth(), H = (float) getHeight();
        const float a = 0.9f * W;
        const float w = a < 800.0f ? a : juce::jmax (0.84f * W, 800.0f);
        window.setFloatBounds (0.5f * (W - w), 0.5f * (H - 0.28f * w), w, 0.28f * w);
    }

    KXGateSettingsWindow window;
};

/** The tooltip language box with Japanese chosen and, below it, its list as the
    settings look draws it (the list's own window is not part of a snapshot). */
class LanguageListHost : public juce::Component
{
public:
    LanguageListHost()
    {
        setLookAndFeel (&look);
        box.addItemList (names, 1);
        box.setSelectedId (7, juce::dontSendNotification);
        addAndMakeVisible (box);
    }
    ~LanguageListHost() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        row = 0.08f * (float) getWidth();
        box.setBounds (juce::Rectangle<float> (0.1f * (float) getWidth(), row, 0.5f * (float) getWidth(), row).toNearestInt());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF131313u));
        const auto item = box.getBounds().withY (box.getBottom() + 2);
        for (int i = 0; i < names.size(); ++i)
            look.drawPopupMenuItem (g, item.translated (0, i * item.getHeight()), false, true, i == 4, i + 1 == box.getSelectedId(),
                                    false, names[i], {}, nullptr, nullptr);
    }

    KXSettingsLookAndFeel look;
    juce::ComboBox box;
    const juce::StringArray names { "English", "Deutsch", juce::String::fromUTF8 ("Espa\xc3\xb1ol"),
                                    juce::String::fromUTF8 ("Fran\xc3\xa7" "ais"), "Polski",
                                    juce::String::fromUTF8 ("Portugu\xc3\xaas"),
                                    juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"),
                                    juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87") };
    float row = 0.0f;
};
} // namespace

EDITOR_SHOT (settings_inout, 2560, 1824)
{
    return std::make_unique<InOutHost>();
}

EDITOR_SHOT (settings_gate, 2560, 1824)
{
    return std::make_unique<GateHost> (shot.parameters());
}

EDITOR_SHOT (settings_language_list, 600, 560)
{
    return std::make_unique<LanguageListHost>();
}
