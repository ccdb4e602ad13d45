#pragma once

// A small processor and a fake audio device for driving the standalone shell
// without sound hardware.

#include "app/KastolStandaloneFilterWindow.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace shelltest
{

/** How the next processor made by createPluginFilter() looks. */
struct ProcessorConfig
{
    int numIns = 2;
    int numOuts = 2;
    int editorWidth = 600;
    int editorHeight = 400;
    bool editorResizable = true;
    /** Above 0: the editor keeps this height per width whatever size it is given,
        and may grow to 5000 wide, as the product's editor does. */
    float editorHeightPerWidth = 0.0f;
};

ProcessorConfig& nextProcessorConfig();

/** Passes audio through times "gain" and records what each block brought. */
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor (const ProcessorConfig& config);
    ~TestProcessor() override;

    static constexpr int maxRecordedBlocks = 64;

    struct BlockRecord
    {
        int numSamples = 0;
        float firstInputSample = 0.0f;
        float inputMagnitude = 0.0f;
    };

    const juce::String getName() const override { return "ShellTestProcessor"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    std::vector<BlockRecord> takeBlocks();

    ProcessorConfig config;
    float gain = 1.0f;
    int setStateCalls = 0;
    int preparedBlockSize = 0;
    /** Runs inside prepareToPlay, on the thread that prepares. */
    std::function<void()> whilePreparing;
    static std::atomic<int> liveInstances;

private:
    static BusesProperties makeBuses (const ProcessorConfig& config);

    std::array<BlockRecord, maxRecordedBlocks> blocks;
    std::atomic<int> numBlocks { 0 };
};

/** An audio device that never runs: tests call the callbacks themselves. */
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (int bufferSize, int numIns, int numOuts, const juce::String& name = "Fake", const juce::String& typeName = "Fake");

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outs; }
    juce::BigInteger getActiveInputChannels() const override { return ins; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    int bufferSize;
    juce::BigInteger ins, outs;
};

/** A properties file in a fresh temporary folder. */
struct TempProperties
{
    TempProperties();
    ~TempProperties();

    juce::TemporaryFile folder;
    std::unique_ptr<juce::PropertiesFile> props;
};

/** Runs the message loop for a while, so that asynchronous Value notifications arrive. */
void pumpMessages (int milliseconds = 50);

/** Closes whatever real device the holder opened and starts the fake one on the holder's callback. */
void startOnFakeDevice (juce::KastolStandalonePluginHolder& holder, FakeDevice& device);

TestProcessor& testProcessorOf (juce::KastolStandalonePluginHolder& holder);

/** The machines the tests run on have no sound card and no JACK server, which
    the holder tells in the window's notification bar. Tests of the window
    itself give the holder a fake device that runs (and never calls back), so
    that their bar shows only what they look at. */
void runOnFakeAudioDevice (juce::KastolStandalonePluginHolder& holder);

} // namespace shelltest
