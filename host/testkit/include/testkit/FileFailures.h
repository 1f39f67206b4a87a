// Failure injection over replacing writes: every open, write, close, sync
// and rename an operation makes is failed in turn, and the operation must
// report the failure cleanly and leave the earlier file as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <platform/base/Files.h>

namespace testkit {

// One step of one run: the index-th call (from 0) of that kind of step.
struct FileFailurePoint {
    plat::FileStep step;
    int index;
};

std::string Describe(const FileFailurePoint& point);

// Runs write once to count its steps, then once per step with that step
// failing (EIO). The counting run must succeed. After each failing run,
// check is called with the point and write's answer; the earlier contents of
// every path in watched must still be there and no temporary may be left in
// their folders (both tested here). reset, when given, runs before each run
// (to put back an earlier file a successful counting run replaced).
// Answers the points tried.
std::vector<FileFailurePoint> ForEachFileFailure(const std::function<bool()>& write,
                                                 const std::vector<std::string>& watched,
                                                 const std::function<void()>& reset = {});

// Installs a hook that fails one step of the next writes; gone on destruction.
class FailFileStep {
public:
    explicit FailFileStep(FileFailurePoint point, int code = 5 /* EIO */);
    ~FailFileStep();
    FailFileStep(const FailFileStep&) = delete;
    FailFileStep& operator=(const FailFileStep&) = delete;

private:
    static int Hook(plat::FileStep step, void* context);
    FileFailurePoint point_;
    int code_;
    int seen_[5] = {};
};

} // namespace testkit
