// The cabinet screen: both cabinets with each microphone, a custom IR loaded,
// a cabinet switched off and the microphone list open. The screen stands where
// the editor shows it, below an (empty) header band, in a bare editor window of
// the product's proportions, so that the list's menu opens inside the picture.

#include "../EditorShots.h"

#include <editor/cabinet/CabinetIRWiring.h>
#include <processor/MorvaneAudioProcessor.h>
#include <processor/presets/PluginStateAndPresetManager.h>

namespace
{
constexpr int editorHeight = 1824; // 2560 x 0.7125

// Holds the cabinet section and an impulse response manager wired to the processor. Member order
// matters: irManager is built from screen's button manager, and menu, which refers to a cabinet
// inside screen, is declared later and so destroyed first.
class CabinetScreenHost : public juce::AudioProcessorEditor
{
public:
    explicit CabinetScreenHost (MorvaneAudioProcessor& p)
        : juce::AudioProcessorEditor (p),
          processor (p),
          screen (p.parameters, nullptr, p.guiState),
          irManager (2, screen.irButtonsManager, p.externalIRManager,
                     [&p] (int slot, const juce::String& path) { p.getPluginStateManager().setExternalIRName (slot, path); })
    {
        screen.editorReference = { editorshots::referenceWidth, 66 };
        screen.loadImages (true);
        addAndMakeVisible (screen);
        screen.setUndoManager (&p.undoManager);
        cabinet::connectUserIRs (screen, irManager, p.externalIRManager, p.parameters);
        cabinet::refreshUserIRs (screen, irManager, p.externalIRManager);
        screen.refreshCabState();
    }

    // Runs for a host without custom files too, and removes the folder with all it holds, so
    // nothing else may be kept there.
    ~CabinetScreenHost() override { folder.deleteRecursively(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The scale goes to the section before the bounds do, so a layout that follows the new bounds
    // already works with the new scale.
    void resized() override
    {
        // The editor's scale protocol: full-size pictures from the reference width up.
        const double scale = getWidth() / (double) editorshots::referenceWidth;
        screen.hiDpi = scale >= 1.0;
        screen.setHiDpi (screen.hiDpi);
        screen.hiDpiChanged();
        screen.scale = scale;
        screen.setScale (true, scale);
        screen.scaleChanged();

        const auto h = (float) getHeight();
        screen.setFloatBounds (0.0f, 0.15f * h, (float) getWidth(), 0.85f * h);
    }

    // Takes the value in the parameter's own units, such as 45 for an angle, and normalises it
    // because the host call expects 0 to 1. An unknown ID is skipped silently, so a misspelt one
    // shows only in the picture.
    void set (const char* id, float plainValue)
    {
        if (auto* p = processor.parameters.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** A folder of three impulse responses (decaying noise), the second loaded into the left cabinet. */
    void loadCustomIR()
    {
        folder.createDirectory();
        // The fixed seed gives the same noise on each run.
        juce::Random random (7);
        for (const auto* name : { "Greenback 4x12 SM57 edge", "Jensen open back", "V30 oversized close" })
        {
            juce::AudioBuffer<float> ir (1, 2048);
            // The envelope falls to about 0.37 at sample 250 and 0.0003 at the last one, 2047. At
            // 48 kHz the 2048 samples last about 43 ms.
            for (int i = 0; i < ir.getNumSamples(); ++i)
                ir.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-0.004f * (float) i));
            auto file = folder.getChildFile (juce::String (name) + ".wav");
            if (auto out = std::unique_ptr<juce::OutputStream> (file.createOutputStream()))
            {
                juce::WavAudioFormat wav;
                // The writer takes over the raw stream only if it is created. On null, out still
                // owns the stream; on success out must let go, or the stream would be deleted
                // twice.
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 1, 24, {}, 0));
                if (writer != nullptr)
                {
                    out.release();
                    // The writer is destroyed at the end of the enclosing block, which completes
                    // the WAV header and closes the file before it is loaded below.
                    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
                }
            }
        }
        // Slot 0 is the left cabinet. The file name has to match one of those written above.
        irManager.onIRFileChosen (0, folder.getChildFile ("Jensen open back.wav"));
        screen.refreshCabState();
    }

    MorvaneAudioProcessor& processor;
    MorvaneCabSection screen;
    ExternalIREditorManager irManager;
    // Owned here because a JUCE parent does not own its children; stays empty unless the open-list
    // shot fills it.
    std::unique_ptr<juce::Component> menu;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("My Cab IRs");
};

/** A cabinet's microphone list as its open menu shows it, below the list, with
    the custom IR files' sub-menu open beside it: the list's own items, sizes,
    look and wrapped components (a live menu window needs a focused desktop
    window, which a headless run does not have). */
class ListMenuPreview : public juce::Component
{
public:
    ListMenuPreview (MorvaneCabSubSection& cab, const juce::String& openSubMenu)
        : laf (cab.listLookAndFeel), box (cab.micSelector)
    {
        // The closed box's height serves as the standard row height, so the box must be laid out
        // before a preview is built.
        const int standardHeight = box.getHeight();
        const int selectedId = box.getSelectedId();
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            // A copy, so setting the tick leaves the list's own menu unchanged. Items with ID 0
            // keep the tick they came with.
            auto item = it.getItem();
            if (item.itemID != 0)
                item.isTicked = item.itemID == selectedId;
            int w = 0, h = 0;
            if (item.isSectionHeader)
            {
                laf.getIdealPopupMenuItemSize (item.text, false, -1, w, h);
                // Headers are half as high again as the size asked for, in whole pixels: 31
                // becomes 46.
                h += h / 2;
            }
            else if (item.customComponent != nullptr)
                item.customComponent->getIdealSize (w, h);
            else
                laf.getIdealPopupMenuItemSize (item.text, item.isSeparator, standardHeight, w, h);
            rows.push_back ({ item, h });
            width = juce::jmax (width, w, box.getWidth());

            // If no entry has this text, subRows stays empty and only the main list is drawn.
            if (item.subMenu != nullptr && item.text == openSubMenu)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                {
                    auto subItem = sub.getItem();
                    subItem.isTicked = subItem.itemID == selectedId;
                    laf.getIdealPopupMenuItemSize (subItem.text, false, standardHeight, w, h);
                    subRows.push_back ({ subItem, h });
                    subWidth = juce::jmax (subWidth, w);
                    // The parent entry is already in rows, so its own height is taken off: with
                    // rows of 40, 30 and 30 where the third is the parent, subTop is 100 - 30 =
                    // 70.
                    if (subRows.size() == 1)
                        subTop = total (rows) - rows.back().height;
                }
        }
    }

    /** Puts the wrapped components of the list (toggle, load button) in their rows. */
    void placeWrappedComponents()
    {
        // Starts at the same 2-pixel top margin as paintMenu, so the components land on the rows
        // it leaves blank.
        int y = 2;
        for (auto& row : rows)
        {
            if (row.item.customComponent != nullptr)
                if (auto* child = row.item.customComponent->getChildComponent (0))
                {
                    // A component has one parent at a time, so this takes the child out of its
                    // menu wrapper.
                    addAndMakeVisible (child);
                    if (auto* positioner = dynamic_cast<FloatPrecisionPositioner*> (child))
                        positioner->setFloatBounds (2.0f, (float) y, (float) width - 4.0f, (float) row.height);
                }
            y += row.height;
        }
    }

    juce::Rectangle<int> preferredBounds() const
    {
        const int subHeight = total (subRows);
        // 6 pixels separate the two lists, and 4 are the top and bottom margins. Rows totalling
        // 300 with a sub-menu of 90 from subTop 70 give max (300, 160) + 4 = 304.
        return { 0, 0, width + (subRows.empty() ? 0 : subWidth + 6), juce::jmax (total (rows), subTop + subHeight) + 4 };
    }

    void paint (juce::Graphics& g) override
    {
        paintMenu (g, rows, { 0, 0, width, total (rows) + 4 }, false);
        if (! subRows.empty())
            paintMenu (g, subRows, { width + 6, subTop, subWidth, total (subRows) + 4 }, true);
    }

private:
    struct Row
    {
        juce::PopupMenu::Item item;
        int height;
    };

    static int total (const std::vector<Row>& list)
    {
        int sum = 0;
        for (const auto& row : list)
            sum += row.height;
        return sum;
    }

    void paintMenu (juce::Graphics& g, const std::vector<Row>& list, juce::Rectangle<int> area, bool isSubMenu)
    {
        juce::Graphics::ScopedSaveState outer (g);
        // The clip is given in the preview's coordinates, so it has to be set before the origin
        // moves to the area's corner.
        g.reduceClipRegion (area);
        g.setOrigin (area.getPosition());
        laf.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());
        // y runs 2 ahead of the summed row heights, so the main-list row where y - 2 equals subTop
        // is the one that opens the sub-menu. Rows with a custom component are not drawn but still
        // take up their height.
        int y = 2;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto& row = list[i];
            const juce::Rectangle<int> r (0, y, area.getWidth(), row.height);
            if (row.item.isSectionHeader)
                laf.drawPopupMenuSectionHeader (g, r, row.item.text);
            else if (row.item.customComponent == nullptr)
            {
                // The open sub-menu's entry is highlighted, and the second file hovered.
                const bool highlighted = (! isSubMenu && row.item.subMenu != nullptr && ! subRows.empty()
                                          && subTop == y - 2)
                                         || (isSubMenu && i == 0);
                laf.drawPopupMenuItem (g, r, row.item.isSeparator, row.item.isEnabled, highlighted, row.item.isTicked,
                                       row.item.subMenu != nullptr, row.item.text, {}, nullptr, nullptr);
            }
            y += row.height;
        }
    }

    MicSelectorLookAndFeel& laf;
    MorvaneMicSelectorCombobox& box;
    std::vector<Row> rows, subRows;
    int width = 0, subWidth = 0, subTop = 0;
};

// The reference cast throws std::bad_cast if the shot runs on another processor type.
MorvaneAudioProcessor& productProcessor (editorshots::Shot& shot)
{
    return dynamic_cast<MorvaneAudioProcessor&> (shot.processor());
}

// Runs the message loop for 60 ms so that updates queued by the changes before it can be
// delivered. Must be called on the message thread.
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
}

/** The host with both microphones of index `mic` (left modern, right vintage) at two positions. */
std::unique_ptr<juce::Component> microphoneShot (editorshots::Shot& shot, int mic)
{
    auto host = std::make_unique<CabinetScreenHost> (productProcessor (shot));
    host->set ("Speaker-Left-Microphone", (float) mic);
    // The right cabinet's choices are offset by 5: the shots pass 0 to 4, which selects 5 to 9
    // here.
    host->set ("Speaker-Right-Microphone", (float) (mic + 5));
    host->set ("Speaker-Left-Mic-X-Position", 0.35f);
    host->set ("Speaker-Left-Mic-Distance", 0.15f);
    host->set ("Speaker-Left-Mic-Angle", 0.0f);
    host->set ("Speaker-Right-Mic-X-Position", 0.8f);
    host->set ("Speaker-Right-Mic-Distance", 0.7f);
    host->set ("Speaker-Right-Mic-Angle", 45.0f);
    settle();
    host->screen.refreshCabState();
    return host;
}
} // namespace

EDITOR_SHOT (cabinet_screen, 2560, editorHeight)
{
    auto host = std::make_unique<CabinetScreenHost> (productProcessor (shot));
    settle();
    host->screen.refreshCabState();
    return host;
}

EDITOR_SHOT (cabinet_mic_dynamic57, 2560, editorHeight) { return microphoneShot (shot, 0); }
EDITOR_SHOT (cabinet_mic_tube67, 2560, editorHeight) { return microphoneShot (shot, 1); }
EDITOR_SHOT (cabinet_mic_dynamic7a, 2560, editorHeight) { return microphoneShot (shot, 2); }
EDITOR_SHOT (cabinet_mic_ribbon121, 2560, editorHeight) { return microphoneShot (shot, 3); }
EDITOR_SHOT (cabinet_mic_dynamicr20, 2560, editorHeight) { return microphoneShot (shot, 4); }

EDITOR_SHOT (cabinet_custom_ir, 2560, editorHeight)
{
    auto host = std::make_unique<CabinetScreenHost> (productProcessor (shot));
    host->loadCustomIR();
    host->set ("Speaker-Right-Enable", 0.0f);
    settle();
    host->screen.rightCab.updateControlStates();
    host->screen.refreshCabState();
    return host;
}

EDITOR_SHOT (cabinet_list_open, 2560, editorHeight)
{
    auto host = std::make_unique<CabinetScreenHost> (productProcessor (shot));
    host->loadCustomIR();
    settle();
    // The preview needs the box's final height and position, so it is built after layout and not
    // together with the host.
    shot.afterLayout = [] (juce::Component& view) {
        auto& host = dynamic_cast<CabinetScreenHost&> (view);
        auto& cab = host.screen.leftCab;
        // Only the last path component names the sub-menu: "a/My Cab IRs" gives "My Cab IRs", and
        // a string without a slash is used whole.
        auto menu = std::make_unique<ListMenuPreview> (cab, cab.customIRFolder.fromLastOccurrenceOf ("/", false, false));
        const auto list = host.getLocalArea (&cab, cab.micSelector.getBounds());
        host.addAndMakeVisible (*menu);
        menu->setBounds (menu->preferredBounds().withPosition (list.getX(), list.getBottom() + 2));
        menu->placeWrappedComponents();
        // Hands the preview to the host, or it would be destroyed when this callback returns.
        host.menu = std::move (menu);
    };
    return host;
}
