/*
 * Hands its device types to JUCE's device manager when the manager asks for them, and the manager
 * owns them from then on. A type keeps a map from device name to spec, answers name queries from
 * it and builds a device from a merged copy of the specs behind the chosen output and input names.
 * The device stores what open() was given and reports it back. It has no audio thread, so start()
 * and stop() notify the callback but no blocks flow by themselves. The processor at the far end
 * records how it was prepared.
 */
#pragma once

// Audio device types and devices that exist only in memory, so that the device
// selector can be driven without sound hardware: each device has named channels,
// sample rates and buffer sizes, and opens with whatever the manager asks for.

#include <juce_audio_devices/juce_audio_devices.h>
#include "tests/support/ParameterTreeProcessor.h"

#include <atomic>

#include <map>
#include <memory>
#include <vector>

namespace fakeaudio
{
struct DeviceSpec
{
    juce::StringArray inputs, outputs;
    juce::Array<double> rates { 44100.0, 48000.0 };
    // The first entry doubles as the default buffer size, 128 here, so the order matters.
    juce::Array<int> bufferSizes { 128, 256, 512 };
    // When set, the device still opens and stores the requested rate, but getCurrentSampleRate()
    // answers 0.
    bool reportsZeroRate = false;
};

class Device : public juce::AudioIODevice
{
public:
    // The device is named after its output and falls back to the input name when there is no
    // output.
    Device (const juce::String& typeName, const juce::String& outputName, const juce::String& inputName, DeviceSpec specIn)
        : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, typeName),
          outputDevice (outputName), inputDevice (inputName), spec (std::move (specIn))
    {
    }
    // Closing here means a callback that is still attached hears audioDeviceStopped() before the
    // device is gone.
    ~Device() override { close(); }

    juce::StringArray getOutputChannelNames() override { return spec.outputs; }
    juce::StringArray getInputChannelNames() override { return spec.inputs; }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.bufferSizes[0]; }

    // Nothing is checked against the spec, and the empty string returned is JUCE's sign for
    // success.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int buffer) override
    {
        activeInputs = ins;
        activeOutputs = outs;
        currentRate = rate;
        currentBuffer = buffer;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // The callback is told first and stored afterwards, so isPlaying() is still false during a
        // first audioDeviceAboutToStart().
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        // The pointer is cleared before the call, so a repeated stop(), for instance close()
        // followed by the destructor, finds null and does not notify twice.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBuffer; }
    double getCurrentSampleRate() override { return spec.reportsZeroRate ? 0.0 : currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    const juce::String outputDevice, inputDevice;
    DeviceSpec spec;
    juce::BigInteger activeInputs, activeOutputs;
    double currentRate = 0.0;
    int currentBuffer = 0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A type offering the named devices; each device is both an input and an output. */
class Type : public juce::AudioIODeviceType
{
public:
    Type (const juce::String& name, std::map<juce::String, DeviceSpec> devicesIn, bool separate = true)
        : juce::AudioIODeviceType (name), devices (std::move (devicesIn)), separateInputsAndOutputs (separate)
    {
    }

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        // With separate lists, a device without channels in the wanted direction is left out; a
        // combined type lists all its devices both ways. Names come out in the map's sorted order,
        // not the order they were given in.
        for (const auto& [name, spec] : devices)
            if (! (wantInputNames ? spec.inputs : spec.outputs).isEmpty() || ! separateInputsAndOutputs)
                names.add (name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // The cast also yields null for a null pointer, so no device and a foreign device both
        // give -1.
        auto* fake = dynamic_cast<Device*> (device);
        if (fake == nullptr)
            return -1;
        // A combined type is looked up by its output name in both directions.
        return getDeviceNames (asInput).indexOf (asInput && separateInputsAndOutputs ? fake->inputDevice : fake->outputDevice);
    }
    bool hasSeparateInputsAndOutputs() const override { return separateInputsAndOutputs; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The output's spec is the base, so rates, buffer sizes and the zero-rate flag come from
        // it. With output A and input B the result has A's rates and outputs and B's inputs.
        DeviceSpec spec;
        if (auto out = devices.find (outputName); out != devices.end())
            spec = out->second;
        // Without a known input the output device's own inputs must go, or an output-only device
        // would still offer them.
        if (auto in = devices.find (inputName); in != devices.end())
            spec.inputs = in->second.inputs;
        else
            spec.inputs.clear();
        if (devices.find (outputName) == devices.end())
            spec.outputs.clear();
        if (outputName.isEmpty() && inputName.isEmpty())
            return nullptr;
        // The caller takes ownership of the raw pointer, as JUCE expects of createDevice().
        return new Device (getTypeName(), outputName, inputName, spec);
    }

    std::map<juce::String, DeviceSpec> devices;
    const bool separateInputsAndOutputs;
    int scans = 0;
};

/** A device manager whose only device types are the given fakes. */
class Manager : public juce::AudioDeviceManager
{
public:
    explicit Manager (std::vector<std::unique_ptr<Type>> typesIn) : types (std::move (typesIn)) {}

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        // release() passes ownership to the list and leaves null pointers in types, so the types
        // can be handed over once.
        for (auto& type : types)
            list.add (type.release());
    }

    /** Opens the first type's default devices with up to two channels each way. */
    void open() { initialise (2, 2, nullptr, false); }

private:
    std::vector<std::unique_ptr<Type>> types;
};
/** A processor that does nothing but remember how it was prepared and count its blocks. */
class RecordingProcessor : public kxtest::ParameterTreeProcessor
{
public:
    RecordingProcessor() : kxtest::ParameterTreeProcessor ({}) {}

    // Entries are appended, so back() is the latest preparation.
    void prepareToPlay (double rate, int block) override { prepared.push_back ({ rate, block }); }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++blocks; }

    std::vector<std::pair<double, int>> prepared; // message thread (device start)
    // Atomic because blocks may be processed on an audio thread while the test reads the count.
    std::atomic<int> blocks { 0 };
};
} // namespace fakeaudio
