/*
 * Gathers audio blocks into a window on one thread and runs the pitch detector on a thinned copy
 * on another. pushBlock fills collection and raises resultReady; further full windows are dropped
 * until analyseReadyWindow or clearResultReady lowers it.
 */
#include "modules/KX_core/practice/TunerSampleCollector.h"

TunerSampleCollector::TunerSampleCollector()
{
    analysisBuffer.clear();
}

void TunerSampleCollector::pushBlock (juce::AudioBuffer<float>& block) noexcept
{
    if (! enabled.load())
        return;

    const int channels = block.getNumChannels();
    const int n = block.getNumSamples();
    const bool flaggedClear = block.hasBeenCleared();

    bool isSilent = true;

    if (! flaggedClear && channels > 0)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, block.getMagnitude (ch, 0, n));

        isSilent = ! (peak >= silenceThreshold);
    }

    silent.store (isSilent);

    if (! isSilent)
    {
        const float* left = block.getReadPointer (0);
        const float* right = channels >= 2 ? block.getReadPointer (1) : nullptr;

        for (int i = 0; i < n; ++i)
        {
            // Checked before storing, so a full window is handed over only when the next
            // non-silent block brings a sample, which then starts the new window.
            if (writeIndex == windowSize)
            {
                writeIndex = 0;

                // A window that fills while the previous one is still unread is dropped.
                if (! resultReady.load())
                {
                    auto* dest = analysisBuffer.getWritePointer (0);
                    for (int k = 0; k < analysisSize; ++k)
                        dest[k] = collection[(size_t) (2 * k)];

                    collection.fill (0.0f);
                    resultReady.store (true);
                }
            }

            collection[(size_t) writeIndex++] = right != nullptr ? left[i] + right[i] : left[i];
        }
    }

    // Muting comes last because the loop above still reads the block's samples.
    if (muteOutput.load() && ! flaggedClear)
        block.clear();
}

std::optional<float> TunerSampleCollector::analyseReadyWindow()
{
    if (! resultReady.load())
        return std::nullopt;

    const float pitch = detector.getPitch (analysisBuffer.getReadPointer (0));
    // Lowered only after the detector is done; any earlier, pushBlock could overwrite the buffer
    // during the analysis.
    resultReady.store (false);
    return pitch;
}
