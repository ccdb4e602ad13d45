#pragma once

// The help line of every control, in eight languages.

#include <juce_graphics/juce_graphics.h>

#include <map>

/** One help text each; several controls may share one. */
enum TooltipId : int
{
    dspQuality = 0, snapshotA, snapshotB, snapshotCopy, presetBar, undoButton, redoButton, mainMenu,
    tunerButton, metronomeButton, recordButton, recordingsFolderButton, inputGain, outputGain, stereoPan,
    stompSectionButton, ampSectionButton, cabinetSectionButton, eqSectionButton, effectsSectionButton,
    vaz1OnOff, vaz1Level, vaz1Tone, vaz1Drive,
    saffrelSkyOnOff, saffrelSkyLevel, saffrelSkyDrive, saffrelSkyBlue, saffrelSkyWhite,
    ampPower, circuitFeedback, brightSwitch1, brightSwitch2, brightSwitch3, bassFocus, m45Switch1, m45Switch2,
    gateThreshold, presence, depth, gain1, gain2, gain3, channelVolume1, channelVolume2, channelVolume3,
    bass1, mid1, treble1, bass2, mid2, treble2, bass3, mid3, treble3,
    masterVolume, powerTubeSwitch, channelSelector,
    leftCabinetPower, rightCabinetPower, microphoneSelector, polaritySwitch, microphoneAngle, microphonePad,
    cabinetMix, zoltAmount, zoltOnOff,
    eqPower, eq31Hz, eq63Hz, eq125Hz, eq250Hz, eq500Hz, eq1kHz, eq2kHz, eq4kHz, eq8kHz, eq16kHz,
    delayOnOff, delayTimeMilliseconds, delayTimeNotes, delayTimeDisplayEditable, delayTimeDisplay,
    delayFeedback, delayMix, delayPingPong, delaySync, delayTapTempo,
    reverbOnOff, reverbSize, reverbPreDelay, reverbMix, reverbLowCut,
    reverbLowCutQ, reverbLowShelfGain, reverbLowShelfFreq, reverbLowShelfQ,
    reverbBell1Gain, reverbBell1Freq, reverbBell1Q, reverbBell2Gain, reverbBell2Freq, reverbBell2Q,
    reverbHighShelfGain, reverbHighShelfFreq, reverbHighShelfQ, reverbHighCutFreq, reverbHighCutQ
};

constexpr int tooltipIdCount = 108;
static_assert (reverbHighCutQ == tooltipIdCount - 1, "108 tooltip ids, 0 to 107");

/** The value stored in "tooltips-language"; any other value means English. */
enum TooltipLanguage : int
{
    english = 1, german, spanish, french, polish, portuguese, japanese, chinese
};

/** The tooltip language of the whole program (1 at start). */
extern int currentTooltipLanguage;

/** The font the tooltip bar uses for CJK texts while the language is Chinese; null otherwise. */
extern juce::Font* tooltipCjkFont;

/** The text of the id in the current language, English where that language has none. */
juce::String getTooltipText (int id);

/** The same for a given language. */
juce::String getTooltipText (int id, int language);

using TooltipTable = std::map<int, const char*>;
const TooltipTable& getEnglishTooltips();
const TooltipTable& getGermanTooltips();
const TooltipTable& getSpanishTooltips();
const TooltipTable& getFrenchTooltips();
const TooltipTable& getPolishTooltips();
const TooltipTable& getPortugueseTooltips();
const TooltipTable& getJapaneseTooltips();
const TooltipTable& getChineseTooltips();

/** The table of a language value (English for any value outside 2..8). */
const TooltipTable& getTooltipTable (int language);
