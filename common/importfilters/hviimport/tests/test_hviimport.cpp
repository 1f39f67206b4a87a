// The interchange-file filter over the committed fixtures: the three
// passes, the drawing state the records set, layers and attribute IDs, the
// reference records and the hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "RecordingHost.h"

#include <geoxform/Ellipsoid.h>
#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>
#include <toolbase/NamedID.h>

namespace {

using hvitest::Recorded;
using hvitest::RecordingHost;
using K = HviObjectKind;

std::string Fixture(const std::string& name) {
    return testkit::DataPath(name).string();
}

// GoogleTest builds a new fixture object for each test, so no recorded object carries over from
// one test to the next. The caller is declared before the host, so it is constructed first and
// destroyed last.
class Hvi : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"hviimport"};

    // Clearing first means that a test which imports twice sees only the objects of its latest
    // import. Pointers taken from Drawables before a second Import refer to the old contents of
    // host.objects and must not be used after it.
    int32_t Import(const std::string& name, uint16_t flags = 3, const char* options = "ForgetOptions=1") {
        host.Clear();
        return host.ImportFile(Fixture(name), flags, options);
    }
    // The objects other than layer selections, each checked to follow one.
    std::vector<const Recorded*> Drawables() {
        std::vector<const Recorded*> out;
        // Object 0 is the header, so the walk starts at 1, which also keeps the i - 1 below in
        // range.
        for (size_t i = 1; i < host.objects.size(); ++i) {
            const K kind = host.objects[i].Kind();
            if (kind == K::LayerSelect || kind == K::LayerName || kind == K::EndOfObjects)
                continue;
            // EXPECT is needed here because the ASSERT macros return without a value and so cannot
            // be used in a function that returns a vector.
            EXPECT_EQ(host.objects[i - 1].Kind(), K::LayerSelect) << "object " << i;
            out.push_back(&host.objects[i]);
        }
        return out;
    }
};

TEST_F(Hvi, DrawingGivesItsObjectsInOrder) {
    ASSERT_EQ(Import("drawing.hvi"), 1);
    std::vector<K> kinds;
    for (const Recorded* r : Drawables())
        kinds.push_back(r->Kind());
    // Other tests pick objects by their position in this list: 0 is the curve, 3 the text, 8 the
    // bitmap, 9 and 10 the points. A record added to the middle of drawing.hvi shifts those
    // indices.
    EXPECT_EQ(kinds, (std::vector<K>{K::Curve, K::Area, K::Area, K::Text, K::Rectangle, K::RoundRect,
                                     K::Ellipse, K::Pie, K::Bitmap, K::Point, K::Point}));
    EXPECT_EQ(host.objects[1].Kind(), K::LayerName);
    EXPECT_EQ(host.objects[1].object.layerNumber, 3);
    EXPECT_EQ(host.objects.back().Kind(), K::EndOfObjects);
    // The name of layer 3 arrives at index 1, ahead of the first selection, whose second entry
    // holds the same number.
    EXPECT_EQ(host.objects[2].object.layerSelect[0], 1);
    EXPECT_EQ(host.objects[2].object.layerSelect[1], 3);
}

TEST_F(Hvi, HeaderCarriesExtentAndReference) {
    ASSERT_EQ(Import("drawing.hvi"), 1);
    const HviObject& h = host.objects[0].object;
    EXPECT_EQ(h.moduleId, 144);
    EXPECT_EQ(h.headerFlags, HVIHDR_EXTENT | HVIHDR_PROJECTION | HVIHDR_DATUM | HVIHDR_GEOREF);
    EXPECT_EQ(h.headerFlags2, 0x01);
    EXPECT_EQ(std::vector<double>(h.extent, h.extent + 4), (std::vector<double>{0, 50, 100, 0}));
    // The unary plus yields a temporary value. EXPECT_EQ takes its arguments by reference, and
    // this way it binds to the copy rather than to the member inside the record.
    EXPECT_EQ(+h.projection.Type, Geoxform::PROJ_UTM) << "the display name matched without regard to case";
    EXPECT_EQ(+h.projection.Lon0, -117);
    EXPECT_EQ(+h.projection.K0, 0.9996);
    EXPECT_EQ(+h.projection.xOrg, 500000);
    Geoxform::EllipsoidType clarke{};
    // The expected ellipsoid is looked up by name, so the test does not depend on its number in
    // the library. ASSERT stops the test here, as the two later comparisons would mean nothing
    // without it.
    ASSERT_TRUE(Geoxform::EllipsoidFromName(&clarke, "Clarke 1866"));
    EXPECT_EQ(+h.projection.Ellipsoid, clarke);
    EXPECT_EQ(+h.datum, 2);
    EXPECT_EQ(+h.datumParams.dY, 160);
    EXPECT_EQ(+h.datumParams.Ellipsoid, clarke);
    EXPECT_EQ(h.georef.flags, 3);
    EXPECT_EQ(h.georef.count, 2);
    EXPECT_EQ(h.georef.C, 10);
    EXPECT_EQ(h.georef.F, 20);
}

TEST_F(Hvi, FirstRecordEndGivesHeaderAndEndOnly) {
    ASSERT_EQ(Import("first_end.hvi"), 1);
    ASSERT_EQ(host.objects.size(), 2u);
    EXPECT_EQ(host.objects[0].object.headerFlags, HVIHDR_EXTENT);
    EXPECT_EQ(host.objects[0].object.headerFlags2, 0);
    // The header flags hold the extent bit alone, so no projection is announced, and the type
    // field then reads 999.
    EXPECT_EQ(+host.objects[0].object.projection.Type, 999);
}

TEST_F(Hvi, PenDashesAndFill) {
    ASSERT_EQ(Import("drawing.hvi"), 1);
    const auto d = Drawables();
    const HviObject& curve = d[0]->object;
    EXPECT_EQ(curve.flags, 0x1E);
    EXPECT_EQ(curve.lineBundle.red, 10);
    EXPECT_EQ(curve.lineBundle.blue, 30);
    EXPECT_EQ(curve.lineBundle.width, 2.5);
    EXPECT_EQ(curve.lineBundle.style, -1);
    EXPECT_EQ(curve.lineBundle.dashCount, 2);
    EXPECT_EQ(curve.lineBundle.dashes[0], 5.0f);
    // The dashes are floats and EXPECT_EQ compares exactly, so the expected values need the f
    // suffix; the double 1e-6 would not equal the stored float.
    EXPECT_EQ(curve.lineBundle.dashes[1], 1e-6f) << "a dash of 0 becomes 1e-6";
    EXPECT_EQ(d[0]->points, (std::vector<double>{0, 0, 10, 5, 20, 0}));
    const HviObject& area = d[1]->object;
    EXPECT_EQ(area.fillBundle.blue, 1);
    EXPECT_EQ(area.fillBundle.red, 3);
    EXPECT_EQ(area.fillBundle.backBlue, 4);
    EXPECT_EQ(area.fillBundle.backMode, 1);
    EXPECT_EQ(area.fillBundle.style, 1);
    // One area with two contours, of 5 and 4 points. AreasToCurvesGivesOneCurvePerContour relies
    // on this count.
    EXPECT_EQ(d[2]->contourCounts, (std::vector<int32_t>{5, 4}));
    const Recorded& patterned = *d[9];
    EXPECT_EQ(patterned.object.fillBundle.style, 8);
    // Rows of a device-independent bitmap are padded to a multiple of four bytes, so the block is
    // 40 + 8 + 32 = 80 bytes.
    EXPECT_EQ(patterned.pattern.size(), 40u + 8 + 8 * 4) << "header, two colours, eight rows of four bytes";
    EXPECT_EQ(d[10]->object.lineBundle.style, 0) << "a pen style outside -1..5 gives 0";
    // Drawing state lasts from one record to the next, so without the reset the two dashes seen on
    // the first curve could still show up here.
    EXPECT_EQ(d[10]->object.lineBundle.dashCount, 0) << "a pen resets the dashes";
}

TEST_F(Hvi, IdsFromValuesAndLayer) {
    // The file names two attributes, NAME and CLASS, at indices 0 and 1. Index 2 is therefore one
    // past the names and stands for the layer, whose ID is its number, a space and its name.
    ASSERT_EQ(Import("drawing.hvi", 3, "ForgetOptions=1,PrimaryIDField=0,SecondaryIDField=2"), 1);
    const auto d = Drawables();
    EXPECT_STREQ(d[0]->object.primaryId, "Main St");
    EXPECT_STREQ(d[0]->object.secondaryId, "3 Roads") << "the index past the names selects the layer";
    // The values for the second object leave NAME empty, so the ID is an empty string and not the
    // "Main St" of the object before.
    EXPECT_STREQ(d[1]->object.primaryId, "") << "the second values record";
    ASSERT_EQ(Import("layer_ids.hvi"), 1);
    EXPECT_STREQ(Drawables()[0]->object.primaryId, "7 Water");
    EXPECT_STREQ(Drawables()[0]->object.secondaryId, "7 Water");
}

TEST_F(Hvi, AttributeListsHoldTheNonEmptyValues) {
    struct Lists {
        // The last argument is the pointer given in the request, here the vector of lines. Kind 0
        // is the header, which keeps its list in a separate field. An object with no list adds no
        // line, so positions in the vector count only the objects that have one. The text is
        // copied during the call, so nothing kept refers to the list later.
        static int32_t Take(const HviObject* o, void* self) {
            auto* out = static_cast<std::vector<std::string>*>(self);
            const HVNamedIDList* list = o->kind == 0 ? o->headerNamedIds : o->namedIds;
            std::string line;
            for (int i = 0; list && i < list->GetNumItems(); ++i)
                line += std::string(list->GetItemPtr(i)->GetNamePtr()) + "=" +
                        list->GetItemPtr(i)->GetIDPtr() + ";";
            if (list)
                out->push_back(line);
            return 1;
        }
    };
    std::vector<std::string> seen;
    // This is a copy of the host's table with one entry replaced, so the remaining callbacks stay
    // the host's own and the table of the other tests is unchanged.
    HviFunctionTable callbacks = host.Table();
    callbacks.ReceiveObject = &Lists::Take;
    // The request keeps only the character pointer, so the string has to be a named variable that
    // outlives the import call.
    const std::string path = Fixture("drawing.hvi");
    HviImportRequest request{
        uint16_t(3 | HviRequestFlag::AttributeIds), 0, path.c_str(), &callbacks, &seen, "ForgetOptions=1"};
    ASSERT_EQ(host.Table().ImportFile(host.Instance(), &request), 1);
    ASSERT_GE(seen.size(), 3u);
    // The header lists every name with a single space as its value, while the objects leave out a
    // name whose value is empty, as NAME is for the lake.
    EXPECT_EQ(seen[0], "NAME= ;CLASS= ;");
    EXPECT_EQ(seen[1], "NAME=Main St;CLASS=Road;");
    EXPECT_EQ(seen[2], "CLASS=Lake;");
}

TEST_F(Hvi, TextTakesTheTextAttributes) {
    ASSERT_EQ(Import("drawing.hvi"), 1);
    const Recorded& t = *Drawables()[3];
    // The two escaped bytes are the UTF-8 form of ü. The second escape ends by itself because r is
    // not a hexadecimal digit.
    EXPECT_EQ(t.text, "Z\xC3\xBCrich");
    const HviObject& o = t.object;
    EXPECT_EQ(o.flags, HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE);
    EXPECT_EQ(o.position[0], 1);
    EXPECT_EQ(o.textHeight, 12);
    EXPECT_EQ(o.textAspect, 2);
    // The angle is compared exactly, and this factor differs from pi / 180 in the tenth decimal
    // place, so an importer using pi would fail here.
    EXPECT_EQ(o.textAngle, 90 * 0.01745329277777778);
    EXPECT_STREQ(o.face, "Arial");
    EXPECT_EQ(o.textAttributes, 0x100 | 0x10 | 0x40 | 7);
    EXPECT_EQ(o.pitchAndFamily, 2 + 0x20);
    EXPECT_EQ(o.alignment, 0x200 | 3);
    EXPECT_EQ(o.textLineBundle.red, 50);
    EXPECT_EQ(o.textLineBundle.width, 0.5);
    EXPECT_EQ(o.textFillBundle.backRed, 6);
    EXPECT_EQ(o.textFillBundle.backMode, 1);
    ASSERT_EQ(Import("thin_text.hvi"), 1);
    EXPECT_EQ(Drawables()[0]->object.textAspect, 2.5309734513274) << "a width factor of 0";
}

TEST_F(Hvi, ShapesAndBitmap) {
    ASSERT_EQ(Import("drawing.hvi"), 1);
    const auto d = Drawables();
    EXPECT_EQ(std::vector<double>(d[4]->object.box, d[4]->object.box + 4),
              (std::vector<double>{0, 10, 20, 0}));
    EXPECT_EQ(d[5]->object.corner[1], 4);
    EXPECT_EQ(d[6]->object.box[0], 1);
    EXPECT_EQ(d[7]->object.radials[0], 20);
    const Recorded& b = *d[8];
    EXPECT_TRUE(b.hadBitmap);
    EXPECT_EQ(b.bitmapWidth, 2);
    EXPECT_EQ(b.bitmapHeight, 2);
    EXPECT_EQ(std::vector<double>(b.object.bitmapBox, b.object.bitmapBox + 4),
              (std::vector<double>{0, 0, 40, 20}));
    ASSERT_EQ(Import("flipped.hvi"), 1);
    const Recorded& f = *Drawables()[0];
    // Entries 1 and 3 are the vertical sides. The unflipped bitmap above has 0 and then 20,
    // whereas this one has the larger value first, 8 and then 0.
    EXPECT_EQ(f.object.bitmapBox[1], 8) << "the flip flag exchanges top and bottom";
    EXPECT_EQ(f.object.bitmapBox[3], 0);
}

TEST_F(Hvi, AreasToCurvesGivesOneCurvePerContour) {
    ASSERT_EQ(Import("drawing.hvi", 3, "ForgetOptions=1,AreasToCurves=1"), 1);
    EXPECT_TRUE(host.OfKind(K::Area).empty());
    // The drawing's own curve gives 1, the first area 1 and the area with two contours 2, which
    // makes 4.
    EXPECT_EQ(host.OfKind(K::Curve).size(), 4u);
    // The returned list is dropped; the call is made for the check inside it.
    Drawables(); // each with its layer selection
}

TEST_F(Hvi, NotThisFormat) {
    std::vector<uint8_t> bytes(600, 0);
    EXPECT_EQ(host.ImportMemory(bytes, 3), 5);
    std::ifstream in(Fixture("drawing.hvi"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    // The last 8 bytes are the end record. The import still succeeds, since the attribute names
    // have been found by then.
    bytes.resize(bytes.size() - 8); // no end record
    EXPECT_EQ(host.ImportMemory(bytes, 3, "ForgetOptions=1"), 1) << "the names come before the end";
    bytes.resize(600);
    // The first record header begins at byte 573, so 577 bytes leave just four bytes of it. The
    // result is 5, as for the zero bytes, and not the 14109 of the Hostile cases.
    bytes.resize(573 + 4); // the input ends inside the first record header
    EXPECT_EQ(host.ImportMemory(bytes, 3), 5);
}

class Script : public plat::Responder {
public:
    explicit Script(std::vector<plat::ResponderAction> actions) : actions_(std::move(actions)) {}
    // The same actions answer whatever is shown, so the count of captions is what proves that the
    // dialog appeared once.
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        captions.push_back(shown.caption);
        return actions_;
    }
    std::vector<std::string> captions;

private:
    std::vector<plat::ResponderAction> actions_;
};

TEST_F(Hvi, DialogOffersTheNamesAndTheLayer) {
    auto script = std::make_shared<Script>(std::vector{
        plat::respond::Select(110, "LAYER"), plat::respond::Select(111, "CLASS"), plat::respond::Click(1)});
    auto previous = plat::SetResponder(script);
    const int32_t result = Import("drawing.hvi", 3 | HviRequestFlag::OptionsDialog);
    // The earlier responder is put back before the first ASSERT, because a failing ASSERT leaves
    // the test at once and later tests would then run with this script. The shared pointer keeps
    // the captions readable afterwards.
    plat::SetResponder(previous);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "HVI 交换输入选项 - drawing.hvi");
    EXPECT_STREQ(Drawables()[0]->object.primaryId, "3 Roads");
    EXPECT_STREQ(Drawables()[0]->object.secondaryId, "Road");
}

// Each parameter is the name of a fixture in the hostile folder, without its extension.
class Hostile : public ::testing::TestWithParam<std::string> {};

TEST_P(Hostile, EndsWithTheFormatMessage) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("hviimport");
    EXPECT_EQ(host.ImportFile(Fixture("hostile/" + GetParam() + ".hvi"), 3, "ForgetOptions=1"), 14109);
    bool reported = false;
    for (const auto& call : caller.Errors().Calls())
        reported = reported || (call.messageId == 14109 && (call.flags & 0x8001) == 0x8001);
    EXPECT_TRUE(reported);
}

// The last argument makes the file name part of the test name, and GoogleTest accepts only
// letters, digits and underscores there, so new fixtures must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Files, Hostile,
                         ::testing::Values("name_terminator", "dash_count", "values_fewer", "value_long",
                                           "layer_unterminated", "bitmap_negative_height", "bitmap_beyond",
                                           "bitmap_no_plane", "bitmap_masks_beyond", "bitmap_table",
                                           "pattern_beyond", "points_beyond", "contours_beyond",
                                           "contour_negative", "layer_select_length", "georef_count",
                                           "record_beyond", "short_text_attributes"),
                         [](const auto& info) { return info.param; });

} // namespace
