// Every test of this program leaves "Settings.xml" as it found it. Run whole,
// the program's tests share one home folder, and most of them write the file:
// the editor stores its first-start choices, tests store settings of their own
// and one puts a folder in the file's place. Whatever a test leaves there would
// be the next test's settings, so a listener puts back what lay there when each
// test started, after the test, whether it passed or stopped half-way.

#include "modules/KX_core/settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <optional>

namespace
{
/** What lies where the settings file belongs: nothing, a folder, or a file's bytes. */
struct SettingsFileState
{
    enum class Kind
    {
        absent,
        folder,
        file
    };

    Kind kind = Kind::absent;
    juce::MemoryBlock bytes;

    static SettingsFileState read (const juce::File& file)
    {
        SettingsFileState state;
        if (file.isDirectory())
            state.kind = Kind::folder;
        else if (file.existsAsFile())
        {
            state.kind = Kind::file;
            file.loadFileAsData (state.bytes);
        }
        return state;
    }

    bool operator== (const SettingsFileState& other) const { return kind == other.kind && bytes == other.bytes; }

    void restore (const juce::File& file) const
    {
        file.deleteRecursively();
        if (kind == Kind::folder)
            file.createDirectory();
        else if (kind == Kind::file)
            file.replaceWithData (bytes.getData(), bytes.getSize());
    }
};

class SettingsFileKeeper : public ::testing::EmptyTestEventListener
{
    // Read when each test starts: the program's main moves the home folder first.
    void OnTestStart (const ::testing::TestInfo&) override
    {
        before = SettingsFileState::read (SettingsManager::getDefaultSettingsFile());
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        if (! before.has_value())
            return;
        // A store still open would keep the test's values: the next test reads the file afresh.
        SettingsManager::deleteInstance();
        const auto file = SettingsManager::getDefaultSettingsFile();
        if (! (SettingsFileState::read (file) == *before))
            before->restore (file);
        before.reset();
    }

    std::optional<SettingsFileState> before;
};

const bool keeperInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append (new SettingsFileKeeper());
    return true;
}();
} // namespace
