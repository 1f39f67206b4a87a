/*
 * Collects the subcommands in a process-wide registry and words the usage errors about them. Each
 * Registration appends a copy of its Command, so lookups and name lists follow the order of
 * registration. UsageError finds the command, pulls the option names out of its usage text and
 * lets Suggestion pick the nearest by edit distance, so an option can be suggested only if that
 * text mentions it.
 */
#include "Command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hvhost {

namespace {

// A function-local static is built on first use, so Registration objects in other source files can
// fill it during static initialisation, whatever order those files run in.
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

} // namespace

Registration::Registration(const Command& command) {
    Registry().push_back(command);
}

const std::vector<Command>& Commands() {
    return Registry();
}

namespace {

// The edit distance (insertions, deletions, substitutions and swaps of two
// neighbours) between a and b.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Counts swapped neighbours as one edit: "gird" against "grid" costs 1 here, where two
            // substitutions would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The options ("--name") a usage text mentions.
std::vector<std::string> OptionsIn(const char* usage) {
    std::vector<std::string> options;
    for (const char* p = usage ? std::strstr(usage, "--") : nullptr; p; p = std::strstr(p, "--")) {
        const char* end = p + 2;
        while ((*end >= 'a' && *end <= 'z') || (*end >= '0' && *end <= '9') || *end == '-')
            ++end;
        // A bare "--" is passed over, as is one in the middle of a word; a name counts only at the
        // start of the text or after a blank, bracket, bar or line break.
        if (end - p > 2 && (p == usage || p[-1] == ' ' || p[-1] == '[' || p[-1] == '|' || p[-1] == '\n'))
            options.emplace_back(p, end);
        p = end;
    }
    return options;
}

const Command* FindCommand(const char* name) {
    for (const Command& c : Registry())
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

} // namespace

std::string Suggestion(const std::string& given, const std::vector<std::string>& candidates) {
    const std::string* best = nullptr;
    size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const size_t d = EditDistance(given, c);
        if (best == nullptr || d < bestDistance)
            best = &c, bestDistance = d;
    }
    // A slip is a third of the name at most (one edit in a short name).
    const size_t allowed = std::max<size_t>(1, given.size() / 3);
    // Distance 0 means the candidate equals what was given, so repeating it would not help. For
    // "--colums", 8 / 3 allows 2 edits, and "--columns" at distance 1 is suggested.
    if (best == nullptr || bestDistance == 0 || bestDistance > allowed)
        return {};
    return " (did you mean '" + *best + "'?)";
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const Command& c : Registry())
        names.emplace_back(c.name);
    return names;
}

int UsageError(const char* command, const std::string& message) {
    std::string text = message;
    constexpr std::string_view kUnknown = "unknown option '";
    if (text.rfind(kUnknown, 0) == 0 && text.back() == '\'') {
        const std::string option = text.substr(kUnknown.size(), text.size() - kUnknown.size() - 1);
        if (const Command* c = FindCommand(command))
            text += Suggestion(option, OptionsIn(c->usage));
    }
    std::fprintf(stderr, "hvhost %s: %s\n(see 'hvhost help %s')\n", command, text.c_str(), command);
    return kUsage;
}

} // namespace hvhost
