/*
 * Connects the cabinet screen, the IR manager, the processor's slots and the parameters by filling
 * in their callbacks. connectUserIRs() must run before refreshUserIRs(), which calls one of the
 * callbacks it installs. The lambdas hold references, so the captured objects must outlive any
 * call made through them.
 */
#include "editor/cabinet/CabinetIRWiring.h"

namespace cabinet
{
void connectUserIRs (MorvaneCabSection& screen, ExternalIREditorManager& irManager, ExternalIRProcessorManager& slots,
                     juce::AudioProcessorValueTreeState& parameters)
{
    irManager.updateExternalIRInfo = [&screen, &irManager, &slots] (int slot) {
        const auto& lists = irManager.getFolderFiles();
        // A slot beyond the folder lists passes a null list and index 0, yet the screen still
        // receives its folder and name.
        const auto* files = slot < lists.size() ? &lists.getReference (slot) : nullptr;
        const int index = files != nullptr ? irManager.getCurrentFileIndex (slot) : 0;
        screen.setExternalIRInfo (slot, slots.slotFolders[slot], slots.slotNames[slot], files, index);
    };

    irManager.setParameterValueForExternal = [&screen, &parameters] (int slot, bool fromBrowser) {
        auto* microphone = parameters.getParameter (slot == 0 ? "Speaker-Left-Microphone" : "Speaker-Right-Microphone");
        if (microphone == nullptr)
            return;
        // Comes before the parameter change because listeners can run inside
        // setValueNotifyingHost().
        if (fromBrowser)
            screen.setIRChosenInBrowser (slot); // not a choice of the list: no undo step of the list's own
        microphone->beginChangeGesture();
        // The value is normalised, so 1.0 selects the top of the microphone's range; the gesture
        // pair marks it as one edit for the host.
        microphone->setValueNotifyingHost (1.0f);
        microphone->endChangeGesture();
    };

    irManager.onIRFileRefused = [&screen] (int slot, const juce::String& reason) { screen.showRefusedIR (slot, reason); };

    screen.loadNewCustomIRFileNumber = [&irManager] (int slot, int n, bool switchToExternal) {
        return irManager.loadCustomIRFileNumber (slot, n, switchToExternal);
    };
}

void refreshUserIRs (MorvaneCabSection& screen, ExternalIREditorManager& irManager, ExternalIRProcessorManager& slots)
{
    for (int slot = 0; slot < 2; ++slot)
        screen.irButtonsManager.setCustomIRButtonName (slot, slots.slotNames[slot]);
    // Scanned first, since updateExternalIRInfo reads the folder lists.
    irManager.scanIRFolders();
    for (int slot = 0; slot < 2; ++slot)
        irManager.updateExternalIRInfo (slot);
}
} // namespace cabinet
