// The metadata store of the current primitive: identifiers, a z value, a
// layer or other numbered text, a long value, and the spatial reference.
// Every item is the store's own copy; EndPrimitive empties it.
#include "hvoout.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Returns false so that a caller can report and fail in a single return statement.
bool NoMemory(HvoOdc* odc) {
    HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "hvometa");
    return false;
}

bool Inconsistent(HvoOdc* odc) {
    HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "hvometa");
    return false;
}

bool StoreNamedID(HvoOdc* odc, const HvoNamedIdRecord* r) {
    _HVOCOM& c = odc->com;
    // The range is checked before the cast below, so no number outside 0 to 4 becomes a
    // CONTENT_TYPE.
    if (r->contentType < 0 || r->contentType > 4)
        return Inconsistent(odc);
    // The list is made with the first identifier and lives until HvoClearStore deletes it.
    if (!c.namedIds) {
        c.namedIds = new (std::nothrow) HVNamedIDList();
        if (!c.namedIds)
            return false;
    }
    c.storeFlags |= HVO_STORE_NAMED_IDS;
    // Exceptions from the list or the identifier end here as a plain false, because the callers
    // work with return values.
    try {
        c.namedIds->MergeID(
            HVNamedID(r->name, r->value, static_cast<HVNamedID::CONTENT_TYPE>(r->contentType)));
    } catch (const HVException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool StoreText(HvoOdc* odc, int32_t number, const char* text) {
    _HVOCOM& c = odc->com;
    // The new copy is made before the old text is freed. A failed allocation thus keeps the old
    // text, and the argument may even be the stored text itself. Null is stored as an empty
    // string.
    char* copy = strdup(text ? text : "");
    if (!copy)
        return NoMemory(odc);
    std::free(c.text);
    c.text = copy;
    c.textNumber = number;
    c.storeFlags |= HVO_STORE_TEXT;
    return true;
}

// Leaves both pointers null and the count zero, so a second call finds nothing to free.
void FreeGeorefArrays(Geoxform::GEOREF& g) {
    if (g.pSource || g.pTarget)
        Geoxform::RefFreeControls(&g);
    g.pSource = nullptr;
    g.pTarget = nullptr;
    g.nPoints = 0;
}

bool StoreGeoref(HvoOdc* odc, const Geoxform::GEOREF* g) {
    const int n = g->nPoints;
    // The count and the arrays have to agree: no points and no arrays, or a positive count with
    // both arrays. This check comes before the old reference is given up.
    if (n < 0 || (n == 0 && (g->pSource || g->pTarget)) || (n > 0 && (!g->pSource || !g->pTarget)))
        return Inconsistent(odc);
    _HVOCOM& c = odc->com;
    // Unlike the text, the old reference goes first. The flag is cleared with it, so a failed
    // allocation below leaves the store without a reference. For the same reason g must not be the
    // store's own georef.
    FreeGeorefArrays(c.georef);
    c.storeFlags &= ~HVO_STORE_GEOREF;
    Geoxform::GEOREF copy = *g;
    // The struct assignment also copied the caller's array pointers. They are cleared before the
    // allocation so that the store cannot end up sharing, and later freeing, the caller's arrays.
    copy.pSource = nullptr;
    copy.pTarget = nullptr;
    copy.nPoints = 0;
    if (n > 0) {
        if (!Geoxform::RefAllocControls(&copy, n))
            return NoMemory(odc);
        std::memcpy(copy.pTarget, g->pTarget, sizeof(Geoxform::GEOREFPOINT) * size_t(n));
        std::memcpy(copy.pSource, g->pSource, sizeof(Geoxform::GEOREFPOINT) * size_t(n));
    }
    c.georef = copy;
    c.storeFlags |= HVO_STORE_GEOREF;
    return true;
}

bool StoreBlock(HvoOdc* odc, const void* bytes, int32_t length) {
    _HVOCOM& c = odc->com;
    // An empty block still gets one byte, because malloc(0) may return null and would look like a
    // lack of memory.
    void* copy = std::malloc(length > 0 ? size_t(length) : 1);
    if (!copy)
        return NoMemory(odc);
    if (length > 0)
        std::memcpy(copy, bytes, size_t(length));
    std::free(c.block);
    c.block = copy;
    c.blockLength = length;
    c.storeFlags |= HVO_STORE_BLOCK;
    return true;
}

} // namespace

// The type decides how the untyped record is read, so the caller must pass the matching structure.
// A null record is reported as an internal error for any type.
bool HvoStoreMeta(HvoOdc* odc, int32_t type, const void* record) {
    if (!record)
        return Inconsistent(odc);
    _HVOCOM& c = odc->com;
    switch (type) {
    case HVO_META_Z:
        // Copies as many bytes as the store's field has, so the record must be at least that long.
        std::memcpy(c.pair, record, sizeof c.pair);
        c.storeFlags |= HVO_STORE_PAIR;
        return true;
    case HVO_META_PROJECTION:
        std::memcpy(&c.projection, record, sizeof c.projection);
        c.storeFlags |= HVO_STORE_PROJECTION;
        return true;
    case HVO_META_DATUM: {
        const auto* d = static_cast<const HvoDatumRecord*>(record);
        c.datumType = d->type;
        c.datum = d->datum;
        c.storeFlags |= HVO_STORE_DATUM;
        return true;
    }
    case HVO_META_NUMBERED_TEXT: {
        const auto* t = static_cast<const HvoNumberedText*>(record);
        return StoreText(odc, t->number, t->text);
    }
    case HVO_META_LONG:
        std::memcpy(&c.longValue, record, sizeof c.longValue);
        c.storeFlags |= HVO_STORE_LONG;
        return true;
    case HVO_META_GEOREF:
        return StoreGeoref(odc, static_cast<const Geoxform::GEOREF*>(record));
    case HVO_META_NAMED_ID:
        return StoreNamedID(odc, static_cast<const HvoNamedIdRecord*>(record));
    // A type without a place in the store is accepted and dropped, not treated as an error.
    default:
        return true;
    }
}

// The result points to an item of the store's list and must not be used once HvoClearStore has
// run. Null means that there is no list or no such name.
const HVNamedID* HvoFindNamedID(const HvoOdc* odc, const char* name) {
    const _HVOCOM& c = odc->com;
    if (!(c.storeFlags & HVO_STORE_NAMED_IDS) || !c.namedIds)
        return nullptr;
    int index = c.namedIds->FindNamedItem(name);
    return index < 0 ? nullptr : c.namedIds->GetItemPtr(index);
}

void HvoClearStore(_HVOCOM* com) {
    _HVOCOM& c = *com;
    // The pointers are tested beside the flags, so an item that is held without its flag is still
    // freed.
    if (!c.storeFlags && !c.namedIds && !c.text && !c.block)
        return;
    delete c.namedIds;
    c.namedIds = nullptr;
    std::free(c.block);
    c.block = nullptr;
    c.blockLength = 0;
    std::free(c.text);
    c.text = nullptr;
    FreeGeorefArrays(c.georef);
    // The plain values keep their old bytes; with the flags at zero they count as absent.
    c.storeFlags = 0;
}

// The destination must come with its owned pointers detached, as PushODC arranges: the list
// pointer is overwritten without a delete, and the Store functions free what they find.
bool HvoCopyStore(HvoOdc* destination, const HvoOdc* source) {
    const _HVOCOM& s = source->com;
    _HVOCOM& d = destination->com;
    const int32_t flags = s.storeFlags;
    bool ok = true;
    // Only the flags of the plain values are taken over here. The values themselves must already
    // be in the destination, as they are in a cloned context. The flags of the owned items are set
    // when their copies succeed.
    d.storeFlags = flags & (HVO_STORE_PAIR | HVO_STORE_PROJECTION | HVO_STORE_DATUM | HVO_STORE_LONG);
    if (flags & HVO_STORE_BLOCK)
        ok = ok && StoreBlock(destination, s.block, s.blockLength);
    if (flags & HVO_STORE_TEXT)
        ok = ok && StoreText(destination, s.textNumber, s.text);
    if (flags & HVO_STORE_GEOREF)
        ok = ok && StoreGeoref(destination, &s.georef);
    if (ok && (flags & HVO_STORE_NAMED_IDS) && s.namedIds) {
        try {
            d.namedIds = new HVNamedIDList(*s.namedIds);
            d.storeFlags |= HVO_STORE_NAMED_IDS;
        } catch (...) {
            ok = false;
        }
    }
    // Half a copy is of no use, so one failure empties the destination altogether.
    if (!ok)
        HvoClearStore(&d);
    return ok;
}
