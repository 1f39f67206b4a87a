// Projection records written as "Key=value" fields, as the reference files
// and hvhost spell them, read by hvhost's own parser.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <ProjRecordText.h>
#include <geoxform/Projection.h>

namespace geoxform_test {

inline Geoxform::PROJDATA ParseRecord(const std::string& text) {
    Geoxform::PROJDATA d;
    std::string bad;
    if (!hvhost::ParseProjRecord(text, d, bad))
        ADD_FAILURE() << "bad field '" << bad << "' in " << text;
    return d;
}

} // namespace geoxform_test
