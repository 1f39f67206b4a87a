/*
 * Turns the leading --ask and --script options into the responder that answers the program's
 * questions. TakeResponderOptions keeps looking at argv[1] and cuts out each option it has
 * handled, so the caller is left with the command line as if they had not been given. A script is
 * read whole and parsed before it is installed, while the terminal responder reads its actions
 * from stdin when a question comes up. Prompts and errors go to stderr, apart from what a command
 * prints on stdout.
 */
#include "ResponderOptions.h"

#include <platform/ui/Responder.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace hvhost {

namespace {

// Asks on the terminal: shows what is up and reads actions in the script's
// text form until `end` or an answer; the end of input takes the default.
class TerminalResponder : public plat::Responder {
public:
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        std::fprintf(stderr, "%s\n", plat::DescribeShown(shown).c_str());
        for (const auto& c : shown.controls) {
            if (!c.visible)
                continue;
            std::fprintf(stderr, "  %6d %-10s %s", c.id, c.className.c_str(), c.text.c_str());
            if (c.check >= 0)
                std::fprintf(stderr, " [%s]", c.check == 1 ? "x" : c.check == 2 ? "-" : " ");
            // Lists at most 20 items and stars the selected one: items Solid and Dash with
            // selection 1 print as " {Solid, *Dash}".
            for (size_t i = 0; i < c.items.size() && i < 20; ++i)
                std::fprintf(stderr, "%s%s%s", i ? ", " : " {", int(i) == c.selection ? "*" : "",
                             c.items[i].c_str());
            std::fprintf(stderr, "%s\n", c.items.empty() ? "" : "}");
        }
        std::fprintf(stderr,
                     "actions (text ID VALUE, check ID, select ID ITEM, click ID, key KEY, answer BUTTON, "
                     "end):\n");
        std::vector<plat::ResponderAction> actions;
        std::string line;
        // The comma operator prints the prompt before every read, and only the result of getline
        // decides whether the loop goes on.
        while (std::fprintf(stderr, "> "), std::getline(std::cin, line)) {
            plat::ResponderAction action;
            bool blank = false;
            std::string error;
            if (!plat::ParseResponderLine(line, action, blank, &error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                continue;
            }
            if (blank)
                continue;
            // End is not added to the list, whereas an Answer is added and then finishes the list
            // too.
            if (action.kind == plat::ActionKind::End)
                return actions;
            actions.push_back(action);
            if (action.kind == plat::ActionKind::Answer)
                return actions;
        }
        // Actions typed before the input ended are kept, and the default ones follow them.
        std::fprintf(stderr, "\n(end of input: taking the default answer)\n");
        for (auto& a : plat::DefaultActions(shown))
            actions.push_back(a);
        return actions;
    }
};

bool ReadFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    // An empty file sets the fail bit on the string stream, not on the input, so it still counts
    // as read and gives an empty text.
    text = all.str();
    return !in.bad();
}

void Remove(int& argc, char** argv, int at, int count) {
    // The bound takes in argv[argc], so the closing null pointer moves down too. With argc 4, at 1
    // and count 2, argv[3] goes to 1 and the null to 2, and argc becomes 2.
    for (int i = at; i + count <= argc; ++i)
        argv[i] = argv[i + count];
    argc -= count;
}

} // namespace

bool TakeResponderOptions(int& argc, char** argv) {
    while (argc > 1) {
        if (std::strcmp(argv[1], "--ask") == 0) {
            plat::SetResponder(std::make_shared<TerminalResponder>());
            Remove(argc, argv, 1, 1);
        } else if (std::strcmp(argv[1], "--script") == 0) {
            if (argc < 3) {
                std::fprintf(stderr, "hvhost: --script needs a file\n");
                return false;
            }
            std::string text;
            if (!ReadFile(argv[2], text)) {
                std::fprintf(stderr, "hvhost: cannot read the script '%s': %s\n", argv[2],
                             std::strerror(errno));
                return false;
            }
            auto script = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
            std::string error;
            if (!script->AddText(text, &error)) {
                std::fprintf(stderr, "hvhost: script '%s': %s\n", argv[2], error.c_str());
                return false;
            }
            plat::SetResponder(script);
            Remove(argc, argv, 1, 2);
        } else {
            // The first other argument ends the scan, so a --script after the subcommand is left
            // for that subcommand to read.
            break;
        }
    }
    return true;
}

} // namespace hvhost
