#include <gtest/gtest.h>

#include "modules/KX_core/ids/KXFolders.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** Sets an environment variable for one scope and puts the old value back. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameIn, const char* value) : name (nameIn)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (Folders, XdgVariablesCountOnlyWhenAbsolute)
{
    ScopedEnvironment home ("HOME", "/tmp/kx-home");
    const auto homeConfig = juce::File ("/tmp/kx-home/.config");

    struct Case
    {
        const char* name;
        const char* configValue;
        juce::File expectedConfig;
    };
    const Case cases[] = {
        { "unset", nullptr, homeConfig },
        { "absolute", "/tmp/kx-xdg", juce::File ("/tmp/kx-xdg") },
        { "relative is ignored", "relative/config", homeConfig },
        { "empty is ignored", "", homeConfig },
    };

    for (const auto& c : cases)
    {
        ScopedEnvironment config ("XDG_CONFIG_HOME", c.configValue);
        EXPECT_EQ (kx::folders::userConfig(), c.expectedConfig) << c.name;
        EXPECT_EQ (kx::folders::productConfig(), c.expectedConfig.getChildFile ("Kastol Digital").getChildFile ("QRT Mor_Vane 100")) << c.name;
    }

    ScopedEnvironment documents ("XDG_DOCUMENTS_DIR", "/tmp/kx-docs");
    EXPECT_EQ (kx::folders::makerDocuments(), juce::File ("/tmp/kx-docs/Kastol Digital"));
}
