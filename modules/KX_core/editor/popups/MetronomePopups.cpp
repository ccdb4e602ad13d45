#include "modules/KX_core/editor/popups/MetronomePopups.h"

#include "modules/KX_core/editor/popups/PopupHeading.h"

MetronomePopupWindow::MetronomePopupWindow()
{
    initialiseComponents();
}

void MetronomePopupWindow::initialiseComponents()
{
    addAndMakeVisible (title);
}

void MetronomePopupWindow::layoutComponents()
{
    kx::placePopupHeading (title, *this, 0.5f, 0.12f);
}

//==============================================================================
MetronomeTrainerPopupWindow::MetronomeTrainerPopupWindow()
{
    drawLogo = false;
    initialiseComponents();
}

void MetronomeTrainerPopupWindow::initialiseComponents()
{
    quitButton->setVisible (false);
    addAndMakeVisible (title);
}

void MetronomeTrainerPopupWindow::layoutComponents()
{
    kx::placePopupHeading (title, *this, 0.5f, 0.17f);
}
