// What the map-data importers' tests share: a run of an import that also
// keeps every object's named IDs and the header's template (which the
// recording host does not copy), and the expected objects that
// make_expected.py writes from ogrinfo -al.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingHost.h"

#include <toolbase/NamedID.h>

namespace maptest {

// Runs an import while copying what the recording host leaves out, and reads the reference listing
// the result is compared with. AttributeRun puts its own callback in front of the host's, copies
// each object's named IDs, then passes the object on, so its lists line up with host.objects.
// ReadExpected turns a tab-separated text file into features with attributes and objects that
// point back to their feature. Drawables and Contours bring the recorded objects into the same
// shape, and ExpectSameContours and SameValue compare the two sides.
struct NamedValue {
    std::string name, value;
    // The content type as an int, so that tests can compare it directly with the HVNamedID
    // constants.
    int type;
};
using NamedValues = std::vector<NamedValue>;

// An import through the recording host that copies the named-ID lists of
// each object (ids[i] belongs to host.objects[i]).
class AttributeRun {
public:
    explicit AttributeRun(hvitest::RecordingHost& host) : host_(host) {}

    int32_t ImportFile(const std::string& path, uint16_t flags, const char* options = nullptr) {
        // A local copy of the table is changed, and the host's own receive function must be saved
        // before its entry is overwritten, or Receive would have nothing to forward to.
        HviFunctionTable callbacks = host_.Callbacks();
        forward_ = callbacks.ReceiveObject;
        callbacks.ReceiveObject = &AttributeRun::Receive;
        // The context handed to callbacks is the host, not this object, so Receive finds the run
        // through this static pointer. Only one run can therefore be active at a time.
        Current() = this;
        HviImportRequest request{flags, 0, path.c_str(), &callbacks, &host_, options};
        const int32_t result = host_.Table().ImportFile(host_.Instance(), &request);
        Current() = nullptr;
        return result;
    }

    std::vector<NamedValues> ids;
    // Tells an object that came without a list from one whose list was empty; both leave an empty
    // entry in ids.
    std::vector<bool> hadList;
    NamedValues headerTemplate;
    bool hadTemplate = false;

private:
    static AttributeRun*& Current() {
        static AttributeRun* current = nullptr;
        return current;
    }
    static NamedValues Copy(const HVNamedIDList* list) {
        NamedValues out;
        // A null list ends the loop at once and gives an empty result, so callers need not check
        // first.
        for (int i = 0; list && i < list->GetNumItems(); ++i) {
            const HVNamedID* id = list->GetItemPtr(i);
            out.push_back({id->GetNamePtr(), id->GetIDPtr(), int(id->GetContentType())});
        }
        return out;
    }
    static int32_t Receive(const HviObject* object, void* hostContext) {
        AttributeRun* self = Current();
        if (object->kind == int32_t(HviObjectKind::Header)) {
            // Bit 0x02 of headerFlags2 announces the template; the flag and the pointer must both
            // be there for it to count.
            self->hadTemplate = (object->headerFlags2 & 0x02) && object->headerNamedIds;
            self->headerTemplate = Copy(object->headerNamedIds);
        }
        // A header's names go to headerTemplate instead. It still gets an empty entry below,
        // because skipping it would shift every later index against host.objects.
        const bool listed =
            (object->flags & HVIOBJ_NAMED_IDS) && object->kind != int32_t(HviObjectKind::Header);
        self->hadList.push_back(listed);
        self->ids.push_back(listed ? Copy(object->namedIds) : NamedValues{});
        return self->forward_(object, hostContext);
    }

    hvitest::RecordingHost& host_;
    int32_t (*forward_)(const HviObject*, void*) = nullptr;
};

struct ExpectedAttribute {
    std::string name, type, value;
};

struct ExpectedObject {
    HviObjectKind kind;
    // One inner vector for each ring of an area, with x and y alternating.
    std::vector<std::vector<double>> contours; // x, y pairs; one for points and curves
    // Index into Expected::features; several objects may share one feature.
    int feature;
};

struct Expected {
    std::vector<std::vector<ExpectedAttribute>> features;
    std::vector<ExpectedObject> objects;
};

// Pairs are separated by blanks and split at the comma: "1,2 3,4" gives {1, 2, 3, 4}.
inline std::vector<double> ParsePairs(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        const size_t comma = pair.find(',');
        out.push_back(std::stod(pair.substr(0, comma)));
        out.push_back(std::stod(pair.substr(comma + 1)));
    }
    return out;
}

// Empty fields are kept: "a", two tabs and "b" give {"a", "", "b"}. An empty line gives one empty
// string, so the caller may always read element 0.
inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // At the last field tab is npos; the huge count that results is cut by substr to the rest
        // of the line.
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

// A file that cannot be opened gives an empty result rather than an error, so tests must check
// that features is not empty.
inline Expected ReadExpected(const std::string& path) {
    Expected e;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        // The feature that geometry on this line belongs to: the one opened last. After two
        // "feature" lines it is 1. Attribute and geometry lines thus have to follow their feature
        // line.
        const int feature = int(e.features.size()) - 1;
        if (f[0] == "feature") {
            e.features.emplace_back();
        } else if (f[0] == "attr" && f.size() == 4) {
            e.features.back().push_back({f[1], f[2], f[3]});
        } else if (f[0] == "point") {
            e.objects.push_back({HviObjectKind::Point, {{std::stod(f[1]), std::stod(f[2])}}, feature});
        } else if (f[0] == "curve") {
            e.objects.push_back({HviObjectKind::Curve, {ParsePairs(f[1])}, feature});
        } else if (f[0] == "area") {
            ExpectedObject o{HviObjectKind::Area, {}, feature};
            // Rings are separated by '|' and the pairs inside a ring by blanks: "0,0 0,1 1,1|2,2
            // 2,3 3,3" gives two contours.
            std::istringstream rings(f[1]);
            std::string ring;
            while (std::getline(rings, ring, '|'))
                o.contours.push_back(ParsePairs(ring));
            e.objects.push_back(o);
        }
    }
    return e;
}

// The drawable objects of a run (header, end marker and layer records left out).
inline std::vector<size_t> Drawables(const hvitest::RecordingHost& host) {
    // Indexes are returned rather than objects, because the same index also finds the entry in
    // AttributeRun::ids.
    std::vector<size_t> out;
    for (size_t i = 0; i < host.objects.size(); ++i) {
        const HviObjectKind k = host.objects[i].Kind();
        if (k != HviObjectKind::Header && k != HviObjectKind::EndOfObjects &&
            k != HviObjectKind::LayerSelect && k != HviObjectKind::LayerName)
            out.push_back(i);
    }
    return out;
}

// The geometry of object r as contours of x, y pairs.
inline std::vector<std::vector<double>> Contours(const hvitest::Recorded& r) {
    if (r.Kind() == HviObjectKind::Point)
        return {{r.object.position[0], r.object.position[1]}};
    if (r.Kind() == HviObjectKind::Curve)
        return {r.points};
    std::vector<std::vector<double>> out;
    size_t from = 0;
    // Counts are in points but the vector holds two doubles a point: counts {4, 3} take elements 0
    // to 7 and then 8 to 13.
    for (int32_t n : r.contourCounts) {
        out.emplace_back(r.points.begin() + long(from), r.points.begin() + long(from + 2 * size_t(n)));
        from += 2 * size_t(n);
    }
    return out;
}

// The reference prints 15 significant digits: coordinates agree to them.
inline void ExpectSameContours(const std::vector<std::vector<double>>& actual,
                               const std::vector<std::vector<double>>& expected, size_t where) {
    // A failed ASSERT leaves only this helper, and the calling test goes on; here it prevents
    // indexing past the shorter side.
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].size(), expected[i].size()) << where;
        for (size_t k = 0; k < actual[i].size(); ++k)
            EXPECT_NEAR(actual[i][k], expected[i][k], 1e-13 * std::fabs(expected[i][k]) + 1e-12) << where;
    }
}

// Whether an attribute value matches the reference: numbers by value,
// everything else as text.
inline bool SameValue(const ExpectedAttribute& expected, const std::string& value) {
    // Numbers are compared exactly after parsing, so "12" matches "12.000". The empty check comes
    // first because std::stod throws on an empty string.
    if (expected.type == "Integer" || expected.type == "Real" || expected.type == "Integer64")
        return !value.empty() && std::stod(value) == std::stod(expected.value);
    return value == expected.value;
}

} // namespace maptest
