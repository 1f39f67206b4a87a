/*
 * Checks that an operation built on replacing file writes leaves the old files untouched when one
 * of its steps fails. The platform layer calls a hook at its file steps; ForEachFileFailure first
 * runs the operation with a hook that only counts, then once more for each counted step with
 * FailFileStep making that step fail. After each of those runs it compares the watched files with
 * their earlier contents and looks for leftover temporaries. Installing a hook replaces the one
 * before, so only one counter or FailFileStep can be at work at a time.
 */
#include <testkit/FileFailures.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace testkit {

namespace {

// FileStep values serve as array indexes here, so this must stay above the largest of them, and
// the names in Describe must follow their order.
constexpr int kSteps = 5;

struct Counter {
    int counts[kSteps] = {};
    static int Hook(plat::FileStep step, void* context) {
        ++static_cast<Counter*>(context)->counts[static_cast<int>(step)];
        return 0;
    }
};

// Keeps a file that cannot be opened, which gives nullopt, apart from an empty one, which gives
// "".
std::optional<std::string> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Files in path's folder whose names start with "." and contain ".", as the
// temporaries of replacing writes are named.
std::vector<std::string> Temporaries(const std::string& path) {
    std::vector<std::string> found;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The search starts after the leading dot: ".a.tmp" is listed, ".profile" is not.
        if (name.size() > 1 && name[0] == '.' && name.find('.', 1) != std::string::npos)
            found.push_back(name);
    }
    return found;
}

} // namespace

// Indexes count from zero but print from one, so index 1 of the write step reads "write #2".
std::string Describe(const FileFailurePoint& point) {
    static const char* const names[kSteps] = {"open", "write", "close", "sync", "rename"};
    return std::string(names[static_cast<int>(point.step)]) + " #" + std::to_string(point.index + 1);
}

FailFileStep::FailFileStep(FileFailurePoint point, int code) : point_(point), code_(code) {
    plat::SetFileFailureHook(&FailFileStep::Hook, this);
}

FailFileStep::~FailFileStep() {
    plat::SetFileFailureHook(nullptr, nullptr);
}

int FailFileStep::Hook(plat::FileStep step, void* context) {
    auto* self = static_cast<FailFileStep*>(context);
    // Counts each step separately and fails a single call. With index 1 the first call sees 0 and
    // passes, the second sees 1 and fails, the third sees 2 and passes again.
    int seen = self->seen_[static_cast<int>(step)]++;
    return step == self->point_.step && seen == self->point_.index ? self->code_ : 0;
}

std::vector<FileFailurePoint> ForEachFileFailure(const std::function<bool()>& write,
                                                 const std::vector<std::string>& watched,
                                                 const std::function<void()>& reset) {
    std::map<std::string, std::optional<std::string>> before;
    for (const std::string& path : watched)
        before[path] = Contents(path);

    if (reset)
        reset();
    Counter counter;
    plat::SetFileFailureHook(&Counter::Hook, &counter);
    const bool counted = write();
    plat::SetFileFailureHook(nullptr, nullptr);
    EXPECT_TRUE(counted) << "the operation fails without an injected failure";

    std::vector<FileFailurePoint> points;
    // Counts of 1, 2, 1, 1 and 1 give six points, and so six more runs of the operation.
    for (int step = 0; step < kSteps; ++step)
        for (int k = 0; k < counter.counts[step]; ++k)
            points.push_back({static_cast<plat::FileStep>(step), k});
    EXPECT_FALSE(points.empty()) << "the operation wrote through no replacing write";

    for (const FileFailurePoint& point : points) {
        // Each run starts from the earlier files, so the check is of this run alone.
        for (const auto& [path, contents] : before) {
            if (!contents)
                std::filesystem::remove(path);
            else
                std::ofstream(path, std::ios::binary | std::ios::trunc) << *contents;
        }
        if (reset)
            reset();
        bool result;
        {
            // The scope removes the failing hook before the checks below.
            FailFileStep fail(point);
            result = write();
        }
        EXPECT_FALSE(result) << "the operation succeeded although " << Describe(point) << " failed";
        for (const auto& [path, contents] : before) {
            // The placeholder makes a file that was absent and is now empty count as changed.
            EXPECT_EQ(Contents(path).value_or("<absent>"), contents.value_or("<absent>"))
                << path << " changed after " << Describe(point) << " failed";
            EXPECT_EQ(Temporaries(path), std::vector<std::string>{})
                << "temporaries left beside " << path << " after " << Describe(point) << " failed";
        }
    }
    return points;
}

} // namespace testkit
