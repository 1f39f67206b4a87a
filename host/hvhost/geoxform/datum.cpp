// hvhost datum: converts "lon lat" lines from one built-in datum to another,
// and lists the datums.
#include "Command.h"
#include "MapText.h"

#include <platform/base/Numbers.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <geoxform/Datum.h>

namespace {

using namespace Geoxform;

constexpr const char* kName = "datum";

// A datum number, or a name of the table.
bool ParseDatum(const std::string& text, DatumType& type) {
    // Text that reads as a whole number is taken as the datum number and never looked up as a
    // name.
    if (hvhost::ReadWholeNumber(text, type))
        return true;
    return DatGetDatumFromName(&type, text.c_str());
}

int List() {
    char name[64];
    // Numbering starts at 1 and stops before DatNumDatums(), so a count of 5 would list datums 1
    // to 4. The same numbers are what ParseDatum accepts for FROM and TO.
    for (DatumType t = 1; t < DatNumDatums(); ++t) {
        DatGetDatumName(t, name);
        // Method and code are reset for each datum, so a lookup that stores nothing cannot show
        // the previous datum's value.
        DatumMethod method = DATUM_NONE;
        DatGetDatumMethod(t, &method);
        int code = 0;
        DatGetDatumPOSCNumber(t, &code);
        hvhost::Print(
            plat::FormatC("%3d  method %d  EPSG %4d  %s\n", t, static_cast<int>(method), code, name));
    }
    return hvhost::kOk;
}

int Convert(const hvhost::Args& args) {
    // The action word is still args[0] because Run passes the list on whole; FROM is args[1] and
    // TO is args[2].
    if (args.size() != 3)
        return hvhost::UsageError(kName, "convert takes FROM and TO");
    DATUMXFORM x{};
    if (!ParseDatum(args[1], x.SourceType) || !ParseDatum(args[2], x.TargetType))
        return hvhost::UsageError(kName, "unknown datum");
    // The transform is set up once from x and reused for the whole of stdin. IsCreated has to be
    // tested before the first Convert.
    CDatumTransform transform(&x);
    if (!transform.IsCreated()) {
        std::fprintf(stderr, "hvhost datum: the conversion cannot be made\n");
        return hvhost::kFailed;
    }
    std::string line;
    int status = hvhost::kOk;
    while (std::getline(std::cin, line)) {
        double lonLat[2];
        // A line that does not begin with two numbers is dropped silently, so the output can have
        // fewer lines than the input.
        if (!hvhost::ReadLeadingNumbers(line, lonLat, 2))
            continue;
        DATUMPOINT p{lonLat[0], lonLat[1]};
        // The point is converted in place: p goes in as source degrees and comes out as target
        // degrees.
        if (!transform.Convert(&p, 1)) {
            std::fprintf(stderr, "hvhost datum: conversion failed\n");
            return hvhost::kFailed;
        }
        // Points are converted one per call, so this answer belongs to the line just read. An
        // unplottable point still prints a line and does not stop the run, unlike a failed
        // Convert.
        if (transform.HadUnplottables())
            hvhost::Print("unplottable\n");
        else
            hvhost::Print(hvhost::DegreesLine(p.x, p.y));
    }
    return status;
}

int Run(const hvhost::Args& args) {
    if (args.empty())
        return hvhost::UsageError(kName, "missing convert or list");
    if (args[0] == "list")
        return args.size() == 1 ? List() : hvhost::UsageError(kName, "list takes no arguments");
    if (args[0] == "convert")
        return Convert(args);
    return hvhost::UsageError(kName, "unknown action '" + args[0] + "'");
}

const hvhost::Registration reg{
    {kName, "convert longitude/latitude between datums; list the datums",
     "hvhost datum convert FROM TO\n"
     "  reads \"lon lat\" lines (degrees) from stdin and writes them converted; FROM and\n"
     "  TO are datum numbers or names as \"hvhost datum list\" shows them. NADCON datums\n"
     "  need conus/prvi .LAS/.LOS grids beside hvhost or in $GEOXFORM_NADCON_DIR.\n"
     "hvhost datum list\n"
     "  lists the built-in datums with their method and EPSG code.",
     Run}};

} // namespace
