#pragma once

// The metronome popup and the speed trainer popup that opens over it. The
// editor base owns both (standalone application only), opens the metronome
// popup from the header button and keeps the veil while it is open; the
// trainer popup needs no veil of its own.

#include "modules/KX_core/gui/Popups.h"

class MetronomePopupWindow : public KXPopupWindow
{
public:
    MetronomePopupWindow();

    void initialiseComponents() override;
    void layoutComponents() override;

    QuorelCentredLabel title { "textLabel", "Metronome" };
};

class MetronomeTrainerPopupWindow : public KXPopupWindow
{
public:
    MetronomeTrainerPopupWindow();

    void initialiseComponents() override;
    void layoutComponents() override;

    QuorelCentredLabel title { "textLabel", "Speed Trainer" };
};
