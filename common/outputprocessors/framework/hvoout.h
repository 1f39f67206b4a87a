// What the framework's units share: the output file behind a context and
// the steps the context unit calls in the others.
#pragma once

#include <hvoframework/Hvo.h>

#include <platform/base/Files.h>

// The spatial reference the first primitive found in the store; written
// beside the output when the output is kept.
struct HvoReference {
    bool taken = false;
    bool hasProjection = false;
    bool hasDatum = false;
    bool hasGeoref = false;
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datumType = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 datum{};
    Geoxform::GEOREF georef{};
    std::vector<Geoxform::GEOREFPOINT> source, target;
};

struct HvoOutput {
    plat::ReplacingFile file;
    std::FILE* stream = nullptr;
    int64_t bytes = 0;
    bool failed = false;          // a write failed: the file is not kept
    bool failureReported = false; // and 13613 went out for it
    bool coordinateWarned = false;
    bool replacedWarned = false;
    HvoReference reference;
};

// Keeps (true) or removes the temporary; false when the file could not be
// kept although asked, after 13613.
bool HvoCloseOutput(HvoOdc* odc, bool keep);
void HvoDiscardOutput(HvoOdc* odc);
// The reference step of the first primitive of an export.
void HvoBeginPrimitive(HvoOdc* odc);
bool HvoShowStatusDialog(HvoOdc* odc);
void HvoDestroyStatusDialog(HvoOdc* odc);
void HvoRegisterFrameworkResources(plat::ModuleHandle module);
// Moves the status dialog's gauge and shows the bytes written.
void HvoStatusDialogTick(HvoOdc* odc);
// A context without an output file (an image drawn in memory) has no byte
// count to show: the count and its label are blank.
void HvoStatusDialogBlankBytes(HvoOdc* odc);
