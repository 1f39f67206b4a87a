// hvhost label: hands the arguments to the subcommand they name.
#include "LabelSubcommand.h"

#include <cstdio>
#include <map>
#include <string>

namespace hvhost::label {
namespace {

constexpr const char* kUsage =
    "usage: hvhost label show TEXT [--plain] [--face F] [--height H] [--png OUT.png]\n"
    "       hvhost label save TEXT OUT\n"
    "       hvhost label load IN [--png OUT.png]\n"
    "       hvhost label copy TEXT OUT.wmf [--text OUT.txt] [--record OUT]\n"
    "       hvhost label templates LIB [--png DIR]\n"
    "       hvhost label date FORMAT|INDEX [--at \"YYYY-MM-DD HH:MM:SS\"]\n"
    "\n"
    "The formatted (math) text of widgetry's labels.\n"
    "\n"
    "  show       builds the text (markup unless --plain), prints each element and\n"
    "             the bounds; --png paints it as the edit control does\n"
    "  save, load the archive record of a text\n"
    "  copy       copies all of a text from an edit control: the metafile, the\n"
    "             plain text and the private clipboard block\n"
    "  templates  lists a template library (main symbol, sub-texts); --png draws\n"
    "             each template's tile into DIR\n"
    "  date       converts a date/time format (a text, or the index of a built-in\n"
    "             format 0-26 or a custom one from 27) and formats a time with it;\n"
    "             the time is now unless --at gives one\n";

// The table is a local static so that it is created on first use. Subcommand objects in other
// source files fill it during static initialization, whose order across files is not fixed, and a
// plain global might not exist yet.
std::map<std::string, int (*)(const Args&)>& Table() {
    static std::map<std::string, int (*)(const Args&)> table;
    return table;
}

// Passes the whole argument list on, so args[0] is still the name and a subcommand reads its own
// arguments from 1.
int Run(const Args& args) {
    if (args.empty())
        return UsageError(kName, "a subcommand is needed");
    const auto it = Table().find(args[0]);
    if (it != Table().end())
        return it->second(args);
    // Tells a known name that nothing registered, which is a failure, from a mistyped one, which
    // is a usage error. The list must be extended along with the usage text.
    static const char* const kAll[] = {"show", "save", "load", "copy", "templates", "date"};
    for (const char* name : kAll)
        if (args[0] == name)
            return Fail("'" + args[0] + "' is not part of this build");
    return UsageError(kName, "unknown subcommand '" + args[0] + "'");
}

const Registration reg{{kName, "widgetry's formatted label text, templates and date formats", kUsage, Run}};

} // namespace

// Meant for static objects, as in LabelDate.cpp. A second registration under the same name
// replaces the first without notice.
Subcommand::Subcommand(const char* name, int (*run)(const Args& args)) {
    Table()[name] = run;
}

// An empty message prints nothing but still returns the failure status.
int Fail(const std::string& message) {
    if (!message.empty())
        std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

} // namespace hvhost::label
