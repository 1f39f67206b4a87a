// The library's dialog templates as a person sees them: no visible control
// lies over another.
#include <string>

#include <gtest/gtest.h>

#include <platform/base/Resource.h>
#include <testkit/TemplateLayout.h>
#include <widgetry/widgetry.h>

namespace {

TEST(TemplateLayout, NoTemplateHasOverlappingControls) {
    const plat::ModuleHandle module = hvc::Globals().module;
    // The attribute dialogs and pages, palettes, editors and the rest: a
    // check of none would pass.
    ASSERT_GE(plat::EnumResources(module, plat::ResourceType::Dialog).size(), 20u);
    std::string report;
    for (const std::string& overlap : testkit::OverlapsInModule(module))
        report += overlap + "\n";
    EXPECT_EQ(report, "");
}

} // namespace
