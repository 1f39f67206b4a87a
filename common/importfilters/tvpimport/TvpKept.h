// A transfer read by one run, kept for the next run of the same filter
// instance. A host that surveys an input before drawing it imports it twice
// in a row, and reading the modules is most of either run; the second run
// takes the records the first one read instead of reading them again.
//
// The kept records are taken only by a run that opened the same transfer
// (its identity, reference system and catalogue as the open found them)
// whose module files hold the same bytes as when the first run read them
// (their sizes and digests, not their times, which a quick rewrite in place
// can leave as they were), so they are what a fresh read would give. One
// transfer is kept in all, and none larger than kKeptBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TvpTransfer.h"

namespace tvp {

inline constexpr size_t kKeptBytes = size_t(256) << 20;

// What a read depends on: the opened transfer and the bytes of its module
// files.
struct ModuleStamp {
    ModuleKind kind = ModuleKind::Object;
    std::string name, path;
    std::vector<std::string> labels;
    int64_t size = 0;
    uint64_t digest = 0;
    bool operator==(const ModuleStamp&) const = default;
};

struct TransferStamp {
    std::string prefix, title;
    double sfax = 1, sfay = 1, xorg = 0, yorg = 0;
    bool projectionFlagged = false, datumFlagged = false;
    int32_t projectionType = 0, zone = 0, datum = 0;
    std::vector<ModuleStamp> modules;
    bool operator==(const TransferStamp&) const = default;
};

// The stamp of an opened transfer not yet read, from one pass over each
// module file, which also notes the file's record count for the read;
// none when a module file cannot be read.
std::optional<TransferStamp> StampOf(Transfer& t);

// About how many bytes a read transfer's modules hold.
size_t TransferBytes(const Transfer& t);

// Keeps the modules of t, read from the files of `stamp` (their points in
// longitude and latitude when `lonLat`), for the owner's next run; t is
// left without modules. A transfer over kKeptBytes is freed instead. The
// transfer kept before, whoever's it was, goes.
void KeepTransfer(const void* owner, Transfer& t, TransferStamp stamp, bool lonLat);

// Moves the kept modules into t when they are the owner's, read from the
// files of `stamp`, and not converted where the run wants them as read;
// `lonLat` then says whether their points are already converted. False
// leaves t as it was. The owner's kept transfer goes either way; another
// owner's stays.
bool TakeKeptTransfer(const void* owner, const TransferStamp& stamp, bool wantLonLat, Transfer& t,
                      bool& lonLat);

// Drops the owner's kept transfer, if any.
void ForgetKeptTransfer(const void* owner);

} // namespace tvp
