#pragma once

// How the editor connects the cabinet screen with the user-IR slots: the
// editor-side IR manager tells the screen what each slot holds and switches a
// cabinet to its user IR; the screen's lists load files through the manager;
// a refused file is reported to the player.

#include "editor/screens/MorvaneCabSection.h"

#include "dsp/cabinet/ExternalIRProcessorManager.h"
#include "dsp/cabinet/ui/ExternalIREditorManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cabinet
{
/** Installs the callbacks between the manager and the screen (both must
    outlive the connection; the editor owns both). */
void connectUserIRs (MorvaneCabSection& screen, ExternalIREditorManager& irManager, ExternalIRProcessorManager& slots,
                     juce::AudioProcessorValueTreeState& parameters);

/** The editor's refresh after a state change: every slot's name button from
    its stored name, one folder scan, then each slot's information to the screen. */
void refreshUserIRs (MorvaneCabSection& screen, ExternalIREditorManager& irManager, ExternalIRProcessorManager& slots);
} // namespace cabinet
