#pragma once

#include "modules/KX_core/practice/PitchDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <optional>

// Audio side of the tuner.  While the tuner window is open it gathers the routed
// input into a 4096-sample window and hands every second sample of a full window to
// the 2048-sample analysis buffer, which the message thread analyses with the
// detector.  The hand-over needs no lock: the audio thread writes the analysis buffer
// only while the ready flag is false and then raises it; the message thread reads it
// only while the flag is true and clears it afterwards.
class TunerSampleCollector
{
public:
    static constexpr int windowSize = 4096;
    static constexpr int analysisSize = windowSize / 2;
    static constexpr float silenceThreshold = 0.0001f;

    TunerSampleCollector();

    // Audio thread, once per block on the routed input, before the input gain.
    void pushBlock (juce::AudioBuffer<float>& block) noexcept;

    // Message thread: when a window is ready, analyses it, clears the ready flag and
    // returns the detector's result (the pitch on its scale, or -1).
    std::optional<float> analyseReadyWindow();

    void setEnabled (bool on) noexcept          { enabled.store (on); }
    bool isEnabled() const noexcept             { return enabled.load(); }
    void setMuteOutput (bool on) noexcept       { muteOutput.store (on); }
    bool isMuteOutput() const noexcept          { return muteOutput.load(); }
    bool isSilent() const noexcept              { return silent.load(); }
    bool isResultReady() const noexcept         { return resultReady.load(); }
    void clearResultReady() noexcept            { resultReady.store (false); }

    // The last reference pitch chosen in the tuner window (message thread only).
    void setReferencePitch (float hz) noexcept  { referencePitch = hz; }
    float getReferencePitch() const noexcept    { return referencePitch; }

    const juce::AudioBuffer<float>& getAnalysisBuffer() const noexcept { return analysisBuffer; }

    PitchDetector detector { analysisSize };

private:
    float referencePitch = 440.0f;
    std::array<float, windowSize> collection {};
    int writeIndex = 0;
    juce::AudioBuffer<float> analysisBuffer { 1, analysisSize };

    std::atomic<bool> silent { true };
    std::atomic<bool> enabled { false };
    std::atomic<bool> muteOutput { false };
    std::atomic<bool> resultReady { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerSampleCollector)
};
