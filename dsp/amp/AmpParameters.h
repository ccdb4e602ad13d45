/*
 * Ties three things together by position: the enumerators number the controls, the constant table
 * gives each number its name and default, and AmpModelParameter is the mutable record a processor
 * holds per control. The processor's parameter() indexes its array without a range check, so
 * callers must stay within 0 to numAmpParameters - 1.
 */
#pragma once

// The amp model's 45 controls: index, name and default of each entry.

namespace kx::amp
{

// The processor base allocates these with new[], so an entry keeps index -1 and a null name until
// it is filled in.
struct AmpModelParameter
{
    int index = -1;
    const char* name = nullptr;
    float value = 0.5f;
    float defaultValue = 0.5f;
};

// The order must match the rows of ampParameterInfo, since nothing but position links them.
enum ParamIndex : int
{
    pChannel = 0,
    pCleanBright,
    pCleanLoEq,
    pCleanGain,
    pCleanBass,
    pCleanMid,
    pCleanTreble,
    pCleanVolume,
    pDrive1Gain,
    pDrive1Bright,
    pDrive2Gain,
    pDrive2Bright,
    pDriveM45,
    pDriveBass,
    pDriveMid,
    pDriveTreble,
    pDrive1Volume,
    pDrive2Volume,
    pMasterSelect,
    pMaster1,
    pMaster2,
    pFeedback,
    pDepth,
    pPresence,
    pPowerTubes,
    pModGain1,
    pModTreble1,
    pModHiMids1,
    pModLoMids1,
    pModLows1,
    pD1ModGain1,
    pD1ModTreble1,
    pD1ModHiMids1,
    pD1ModLoMids1,
    pD1ModLows1,
    // Trims follow base + span * control; at 0.5 the treble capacitor is 125 pF + 250 pF * 0.5 =
    // 250 pF, the value stage 1 is built with.
    pClModTreble1,
    pClModHiMids1,
    pClModLowEqOff1,
    pClModLowEqOn1,
    pModM45,
    pModBright,
    pModFeedback,
    pModBias6L6,
    pModBiasEL34,
    pLoadModel,
    // Stays last so that it equals the count; a table with fewer rows still compiles, leaving null
    // names and zero defaults.
    numAmpParameters
};

struct AmpParameterInfo
{
    const char* name;
    float defaultValue;
};

// Names exactly as the model stores them (entry 43 ends with a blank).
inline constexpr AmpParameterInfo ampParameterInfo[numAmpParameters] = {
    { "Channel", 1.0f },        { "Clean Bright", 0.0f },   { "Clean LoEq", 0.0f },      { "Clean Gain", 0.5f },
    { "Clean Bass", 0.5f },     { "Clean Mid", 0.5f },      { "Clean Treble", 0.5f },    { "Clean Volume", 0.5f },
    { "Drive1 Gain", 0.5f },    { "Drive1 Bright", 0.0f },  { "Drive2 Gain", 0.5f },     { "Drive2 Bright", 0.0f },
    { "Drive M45", 0.0f },      { "Drive Bass", 0.5f },     { "Drive Mid", 0.5f },       { "Drive Treble", 0.5f },
    { "Drive1 Volume", 0.5f },  { "Drive2 Volume", 0.5f },  { "Master Select", 0.0f },   { "Master 1", 0.5f },
    { "Master 2", 0.5f },       { "Feedback", 0.0f },       { "Depth", 0.5f },           { "Presence", 0.5f },
    { "Power Tubes", 0.0f },    { "ModGain1", 0.5f },       { "ModTreble1", 0.5f },      { "ModHiMids1", 0.5f },
    { "ModLoMids1", 0.5f },     { "ModLows1", 0.5f },       { "D1ModGain1", 0.5f },      { "D1ModTreble1", 0.5f },
    { "D1ModHiMids1", 0.5f },   { "D1ModLoMids1", 0.5f },   { "D1ModLows1", 0.5f },      { "ClModTreble1", 0.5f },
    { "ClModHiMids1", 0.5f },   { "ClModLowEqOff1", 0.5f }, { "ClModLowEqOn1", 0.5f },   { "ModM45", 0.5f },
    { "ModBright", 0.5f },      { "ModFeedback", 0.5f },    { "ModBias6L6", 0.5f },      { "ModBiasEL34 ", 0.5f },
    { "Load Model", 0.0f },
};

} // namespace kx::amp
