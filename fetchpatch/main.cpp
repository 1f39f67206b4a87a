// fetchpatch: brings an installed product up to date from its update server.
//
//   fetchpatch [-i FILE] [--headless] [--script FILE | --yes] [--capture DIR]
//
// Exit status: 0 the update was started or there is nothing to update, 1 it
// was refused, failed or cancelled, 2 a usage error.
#include "FetchPatch.h"
#include "Responders.h"
#include "Utility.h"

#include <platform/ui/Responder.h>
#ifdef FETCHPATCH_WITH_DISPLAY
#include <platform/display/Display.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

constexpr const char* kUsage =
    "usage: fetchpatch [-i FILE] [--headless] [--script FILE | --yes] [--capture DIR]\n"
    "  -i FILE         the configuration file (default: FetchPatch.ini beside the program)\n"
    "  --headless      never show a window, even where there is a display (DISPLAY set: the\n"
    "                  windows are shown and, without --yes or --script, answered by the user)\n"
    "  --script FILE   answer the wizard's pages and boxes from a responder script, one step for\n"
    "                  each page as it opens and each box, in order\n"
    "  --yes           press Next and Install and take each box's default answer\n"
    "  --capture DIR   save a picture of each page as it opens\n";

// Hands back the usage status, so that a caller can report the problem and leave main in a single
// return statement.
int Usage(const char* problem) {
    std::fprintf(stderr, "fetchpatch: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

// Each usage error returns before the responder is installed, the capture folder is made or the
// update begins, so a mistyped command line never gets as far as RunUpdate.
int main(int argc, char** argv) {
    using namespace fetchpatch;
    SetAppName(FileNamePart(argc > 0 ? argv[0] : "fetchpatch"));
    // The program name is skipped only when there is one: with argc 0, argv + 1 would lie past the
    // end of the range.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string config;
    bool given = false;
    std::vector<std::string> rest;
    if (!ConfigFromArguments(args, config, given, &rest))
        return Usage("-i needs the path of the configuration file");
    bool headless = false, yes = false;
    std::string script, capture;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--yes") {
            yes = true;
        } else if (a == "--script" || a == "--capture") {
            // The value is whatever follows, even if it looks like an option: for "--script --yes"
            // the script is named "--yes" and yes stays false. The ++i below keeps the loop from
            // reading the value again as an argument.
            if (i + 1 >= rest.size())
                return Usage((a + " needs an argument").c_str());
            (a == "--script" ? script : capture) = rest[++i];
        } else {
            return Usage(("unknown argument '" + a + "'").c_str());
        }
    }
    if (yes && !script.empty())
        return Usage("--script and --yes exclude each other");

    // Stays null when neither --yes nor --script is given; the tests of it below rely on that.
    std::shared_ptr<plat::Responder> responder;
    if (yes) {
        responder = std::make_shared<YesResponder>();
    } else if (!script.empty()) {
        std::ifstream in(script, std::ios::binary);
        if (!in)
            return Usage(("cannot read the script " + script).c_str());
        std::stringstream text;
        text << in.rdbuf();
        auto scripted = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
        std::string error;
        if (!scripted->AddText(text.str(), &error))
            return Usage((script + ": " + error).c_str());
        responder = scripted;
    }
    // With a display the windows are shown; the user answers them unless
    // --yes or a script does.
#ifdef FETCHPATCH_WITH_DISPLAY
    const char* display = std::getenv("DISPLAY");
    // The order of the conditions matters. StartPresenter is called only when windows are wanted
    // and DISPLAY is not empty, and it comes before the responder test so that the windows are
    // shown with --yes or --script too; only a run without either gets the interactive responder.
    if (!headless && display && *display && plat::StartPresenter() && !responder)
        responder = std::make_shared<InteractiveResponder>();
#else
    (void)headless;
#endif
    // Declared at this level rather than inside the if, so that the responder stays in place until
    // main returns, after RunUpdate has finished.
    std::optional<plat::ScopedResponder> scope;
    if (responder)
        scope.emplace(responder);
    Hooks hooks = DefaultHooks();
    hooks.statusOnStderr = true;
    hooks.captureFolder = capture;
    if (!capture.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(capture, ec);
    }
    // The status is kept so that the presenter can be stopped before main returns it.
    const int code = RunUpdate(given ? config : DefaultConfigPath(), hooks);
#ifdef FETCHPATCH_WITH_DISPLAY
    if (plat::PresenterRunning())
        plat::StopPresenter();
#endif
    return code;
}
