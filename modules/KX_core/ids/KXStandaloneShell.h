#pragma once

// What the editor base needs of the standalone application's shell, without
// depending on the application: the shell's main window and plug-in holder
// implement these two interfaces, and the editor finds the window among the
// desktop's top-level components.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

namespace kx
{
/** The plug-in holder of the standalone application. */
class StandaloneHolderAccess
{
public:
    virtual ~StandaloneHolderAccess() = default;

    virtual juce::AudioDeviceManager& getStandaloneDeviceManager() = 0;

    /** The first preferred channel configuration {inputs, outputs}, when there is one. */
    virtual std::optional<std::pair<int, int>> getFirstChannelConfiguration() const = 0;

    /** "shouldMuteInput": the feedback protection switch. */
    virtual juce::Value& getShouldMuteInputValue() = 0;

    /** Called where the shell would open its own audio settings (the "Settings" button of
        the muted-input bar, the options menu). Empty: the shell's own dialog. */
    virtual std::function<void()>& audioSettingsRequest() = 0;
};

/** The standalone application's main window. */
class StandaloneWindowAccess
{
public:
    virtual ~StandaloneWindowAccess() = default;

    /** Null while the window has no holder. */
    virtual StandaloneHolderAccess* getStandaloneHolder() = 0;

    /** True while the window manager holds the window at a size of its own
        (maximised, full screen): the editor's size in it is then not the
        player's choice. */
    virtual bool isSizeHeldByWindowManager() const = 0;
};

/** The first standalone main window among the desktop's components, or null. */
inline StandaloneWindowAccess* findStandaloneWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<StandaloneWindowAccess*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}
} // namespace kx
