/*
 * Checks how the configuration and documents folders follow the environment. HOME is fixed for the
 * whole test while XDG_CONFIG_HOME changes per case, so a value that is ignored shows up as the
 * .config folder below that HOME.
 */
#include <gtest/gtest.h>

#include "modules/KX_core/ids/KXFolders.h"
#include "tests/support/ScopedEnvironment.h"

using kxtest::ScopedEnvironment;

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
        // Declared inside the loop, so one case's setting ends before the next begins.
        ScopedEnvironment config ("XDG_CONFIG_HOME", c.configValue);
        EXPECT_EQ (kx::folders::userConfig(), c.expectedConfig) << c.name;
        EXPECT_EQ (kx::folders::productConfig(), c.expectedConfig.getChildFile ("Kastol Digital").getChildFile ("QRT Mor_Vane 100")) << c.name;
    }

    // Documents come from their own variable, independent of the configuration cases above.
    ScopedEnvironment documents ("XDG_DOCUMENTS_DIR", "/tmp/kx-docs");
    EXPECT_EQ (kx::folders::makerDocuments(), juce::File ("/tmp/kx-docs/Kastol Digital"));
}
