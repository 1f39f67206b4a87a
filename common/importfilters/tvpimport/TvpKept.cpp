// The kept transfer: one slot for the whole filter, guarded for hosts that
// run instances on several threads.
#include "TvpKept.h"

#include <mutex>
#include <utility>

namespace tvp {

namespace {

// Keeps the modules of one finished transfer in memory so that the same owner's next run can use
// them again. StampOf describes a transfer by its settings and the size and digest of its module
// files; KeepTransfer stores modules with such a stamp, and TakeKeptTransfer hands them back only
// if owner and stamp match. The single slot is shared by all instances, so every access holds
// g_lock.
struct Kept {
    const void* owner = nullptr;
    TransferStamp stamp;
    bool lonLat = false;
    std::vector<Module> modules;
};

std::mutex g_lock;
Kept g_kept; // owner null: nothing kept

// Takes the slot's contents out, so that they are freed outside the lock.
Kept Release() {
    Kept out = std::move(g_kept);
    // Moving leaves the plain members owner and lonLat as they were, so the slot must be reset to
    // count as empty. Callers hold g_lock.
    g_kept = Kept{};
    return out;
}

} // namespace

std::optional<TransferStamp> StampOf(Transfer& t) {
    TransferStamp s;
    s.prefix = t.prefix;
    s.title = t.title;
    s.sfax = t.sfax;
    s.sfay = t.sfay;
    s.xorg = t.xorg;
    s.yorg = t.yorg;
    s.projectionFlagged = t.projectionFlagged;
    s.projectionType = int32_t(t.projection.Type);
    s.zone = t.zone;
    s.datumFlagged = t.datumFlagged;
    s.datum = int32_t(t.datum);
    s.modules.reserve(t.modules.size());
    for (Module& m : t.modules) {
        ModuleScan scan;
        // One file that cannot be scanned means no stamp at all; the modules before it keep the
        // marks set below.
        if (!ScanModuleFile(m.path, scan))
            return std::nullopt;
        m.scanned = true;
        m.recordHint = scan.records;
        ModuleStamp ms;
        ms.kind = m.kind;
        ms.name = m.name;
        ms.path = m.path;
        ms.labels = m.labels;
        ms.size = scan.size;
        ms.digest = scan.digest;
        s.modules.push_back(std::move(ms));
    }
    return s;
}

// An estimate based on capacity rather than size, as reserved memory is held too.
size_t TransferBytes(const Transfer& t) {
    size_t bytes = t.modules.capacity() * sizeof(Module);
    for (const Module& m : t.modules) {
        bytes += m.records.capacity() * sizeof(Record);
        for (const std::string& label : m.labels)
            bytes += sizeof label + label.capacity();
        for (const Record& r : m.records) {
            bytes += r.attributes.capacity() * sizeof(Reference) + r.points.capacity() * sizeof(Point2) +
                     r.lines.capacity() * sizeof(BoundingLine) + r.ringStarts.capacity() * sizeof(int32_t);
            for (const std::string& v : r.values)
                bytes += sizeof v + v.capacity();
        }
    }
    return bytes;
}

void KeepTransfer(const void* owner, Transfer& t, TransferStamp stamp, bool lonLat) {
    Kept fresh;
    // Without an owner or above kKeptBytes, fresh stays ownerless and nothing is stored, yet the
    // slot is still emptied below.
    if (owner != nullptr && TransferBytes(t) <= kKeptBytes) {
        fresh.owner = owner;
        fresh.stamp = std::move(stamp);
        fresh.lonLat = lonLat;
        fresh.modules = std::move(t.modules);
    }
    FreeTransfer(t);
    // Declared outside the locked block, so the old modules are freed after the lock is released.
    Kept old;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        old = Release();
        if (fresh.owner != nullptr)
            g_kept = std::move(fresh);
    }
}

bool TakeKeptTransfer(const void* owner, const TransferStamp& stamp, bool wantLonLat, Transfer& t,
                      bool& lonLat) {
    Kept taken;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        // Another owner's transfer stays in the slot.
        if (owner == nullptr || g_kept.owner != owner)
            return false;
        // The slot is emptied before the stamp is compared, so a stale transfer is dropped and not
        // tried again.
        taken = Release();
    }
    // Converted points cannot go back to what was read.
    if (!(taken.stamp == stamp) || (taken.lonLat && !wantLonLat))
        return false;
    t.modules = std::move(taken.modules);
    // May be false although wantLonLat is true, which tells the caller that the points are still
    // unconverted.
    lonLat = taken.lonLat;
    return true;
}

void ForgetKeptTransfer(const void* owner) {
    // Declared before the lock and so destroyed after it, which frees the modules outside the
    // lock.
    Kept old;
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_kept.owner == owner)
        old = Release();
}

} // namespace tvp
