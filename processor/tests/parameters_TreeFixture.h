#pragma once

// A minimal processor that owns nothing but the product's parameter tree, so
// the parameter set can be tested through juce::AudioProcessorValueTreeState
// exactly as the real processor builds it.

#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

class ParameterTreeProcessor : public kxtest::ParameterTreeProcessor
{
public:
    ParameterTreeProcessor() : kxtest::ParameterTreeProcessor (MorvaneParameters::createParameterLayout()) {}
};

class ParameterTreeTest : public ::testing::Test
{
protected:
    static std::unique_ptr<ParameterTreeProcessor> makeProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        return std::make_unique<ParameterTreeProcessor>();
    }

    juce::RangedAudioParameter& param (const juce::String& id) const
    {
        auto* p = processor->parameters.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    // Sets the plain value as the host would, through the normalised form.
    void setPlain (const juce::String& id, float plain) const
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    float plain (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // The text a host sees for the given plain value.
    juce::String textOf (const juce::String& id, float plainValue, int maximumLength = 1024) const
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plainValue), maximumLength);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<ParameterTreeProcessor> processor = makeProcessor();
};
