// Runs and run lists: value semantics, boxes, extents and drawing.
#include <formulet/MTXSubString.h>

#include <testkit/RecordingTextIF.h>
#include <toolbase/Error.h>

#include <gtest/gtest.h>

using hvs::CMTXSubString;
using hvs::CMTXSubStringList;
using hvs::tagGPOINT;
using hvs::tagGRECT;
using testkit::RecordingTextIF;

namespace {

// The box is relative to the run's own position and is stored as given, so the caller must keep
// the two consistent. Face, weight and the other attributes stay at their defaults. The extent may
// be left out where a test does not sum advances.
CMTXSubString MakeRun(const char* text, tagGPOINT position, tagGRECT box, double extent = 0) {
    CMTXSubString run;
    run.SetText(text);
    run.SetPosition(position);
    run.SetBBox(box);
    run.SetHorizExtent(extent);
    return run;
}

// A failed check names a line in this helper, so loops that call it set SCOPED_TRACE to tell which
// case it was.
void ExpectRect(const tagGRECT& r, double left, double top, double right, double bottom) {
    EXPECT_DOUBLE_EQ(r.left, left);
    EXPECT_DOUBLE_EQ(r.top, top);
    EXPECT_DOUBLE_EQ(r.right, right);
    EXPECT_DOUBLE_EQ(r.bottom, bottom);
}

} // namespace

TEST(SubString, DefaultRunHasTheDocumentedAttributes) {
    CMTXSubString run;
    EXPECT_STREQ(run.GetTextPtr(), "");
    EXPECT_STREQ(run.GetFacePtr(), "Arial");
    EXPECT_EQ(run.GetWeight(), 4);
    EXPECT_EQ(run.GetStyle(), 0);
    EXPECT_EQ(run.GetCharset(), 1);
    EXPECT_EQ(run.GetPitch(), 2);
    EXPECT_EQ(run.GetFamily(), 2);
    EXPECT_EQ(run.GetColor(), 0u);
    // A new run has height zero, so it has no usable size until SetAttributes has read one from a
    // text interface.
    EXPECT_EQ(run.GetHeight(), 0.0);
    EXPECT_EQ(run.GetHorizExtent(), 0.0);
    ExpectRect(run.GetBBox(), 0, 0, 0, 0);
}

TEST(SubString, CopiesAreDeepAndSelfAssignmentKeepsTheRun) {
    RecordingTextIF textIF;
    textIF.state.face = "Courier";
    CMTXSubString run = MakeRun("abc", {1, 2}, {0, -8, 15, 2}, 15);
    // Takes the face from the interface, so the copy is tested with a name other than the default
    // "Arial".
    run.SetAttributes(textIF);
    CMTXSubString copy(run);
    run.SetText("changed");
    EXPECT_STREQ(copy.GetTextPtr(), "abc");
    EXPECT_STREQ(copy.GetFacePtr(), "Courier");
    // Different addresses mean that each run has its own buffer. With a shared one, changing or
    // destroying one run would affect the other.
    EXPECT_NE(copy.GetTextPtr(), run.GetTextPtr());
    CMTXSubString& self = copy;
    // An assignment that released the old text before copying the new one would lose it here,
    // since both sides are the same run.
    copy = self;
    EXPECT_STREQ(copy.GetTextPtr(), "abc");
    copy = run;
    EXPECT_STREQ(copy.GetTextPtr(), "changed");
    EXPECT_NE(copy.GetFacePtr(), run.GetFacePtr());
}

TEST(SubString, AttributesRoundTripThroughTheInterface) {
    RecordingTextIF source;
    source.state = testkit::TextState{0x123456, "Times", 7, 3, 5, 1, 4, 2, 3, 12.5};
    CMTXSubString run;
    run.SetAttributes(source);
    RecordingTextIF target;
    // Writes the attributes to a second interface, so what arrives there can have come only
    // through the run. The source's own alignment is not passed on, which is why two fields of the
    // expected state are changed below.
    run.SetTextIFAttributes(target);
    testkit::TextState expected = source.state;
    expected.horiz = 1; // runs are always drawn left on the baseline
    expected.vert = 2;
    EXPECT_EQ(target.state, expected);
    // The alignment comes first, then face, colour, weight, style, charset,
    // pitch, family and height.
    std::vector<std::string> order;
    // A recorded call is its name, a blank and its value, such as "SetHeight 2.5". Cutting at the
    // first blank leaves the name, so this checks the order while the state comparison above
    // checks the values.
    for (const std::string& call : target.Calls())
        order.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(order, (std::vector<std::string>{"SetHorizAlignment", "SetVertAlignment", "SetFace", "SetColor",
                                               "SetWeight", "SetStyle", "SetCharset", "SetPitch", "SetFamily",
                                               "SetHeight"}));
}

TEST(SubString, AFaceOf256CharactersIsAnInternalError) {
    RecordingTextIF textIF;
    // The interface claims 256 characters whatever the face is. The longest name a run accepts is
    // 255, and a longer one raises an internal error instead of being cut short.
    textIF.SetFaceLengthOverride(256);
    CMTXSubString run;
    try {
        run.SetAttributes(textIF);
        FAIL() << "no exception";
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
    }
    textIF.SetFaceLengthOverride(255);
    // At the limit, the claimed length and the real one agree, so the comparison below can show
    // that all 255 characters were kept.
    textIF.state.face = std::string(255, 'x');
    EXPECT_NO_THROW(run.SetAttributes(textIF));
    EXPECT_EQ(std::string(run.GetFacePtr()), textIF.state.face);
}

TEST(SubString, DrawAddsTheOriginAndDrawsEvenAnEmptyText) {
    RecordingTextIF textIF;
    CMTXSubString run = MakeRun("", {3, -4}, {0, 0, 0, 0});
    EXPECT_TRUE(run.Draw(textIF, hvs::GPoint2(10, 20)));
    ASSERT_EQ(textIF.Draws().size(), 1u);
    // The run's position is added to the origin: 3 + 10 = 13 and -4 + 20 = 16. An empty text still
    // makes one draw call.
    EXPECT_EQ(textIF.Draws()[0].position, hvs::GPoint2(13, 16));
    EXPECT_EQ(textIF.Draws()[0].text, "");
    EXPECT_EQ(textIF.Count("SetFace"), 0); // a run's own Draw sets no attributes
}

TEST(SubStringList, EmptyListHasZeroBoxAndExtentAndDraws) {
    CMTXSubStringList list;
    RecordingTextIF textIF;
    ExpectRect(list.CalcBBox(), 0, 0, 0, 0);
    EXPECT_EQ(list.CalcHorizExtent(), 0.0);
    EXPECT_TRUE(list.Draw(textIF, hvs::GPoint2(0, 0)));
    // Drawing nothing counts as success, and the interface is not touched at all, not even to set
    // attributes.
    EXPECT_TRUE(textIF.Calls().empty());
}

TEST(SubStringList, BoxAlwaysHoldsTheOrigin) {
    struct Case {
        const char* name;
        tagGPOINT position;
        tagGRECT box;
        tagGRECT expected;
    };
    // The run's box is moved by its position and then joined with the point 0,0. For the first
    // case that is 2,-18,7,-8 after the move, and including the origin brings left and bottom to
    // 0. With y up the last case moves to 0,-2,5,-12 and its top rises to 0.
    const Case cases[] = {
        // y down: a superscript wholly above the baseline still reaches it.
        {"superscript y down", {2, -10}, {0, -8, 5, 2}, {0, -18, 7, 0}},
        {"baseline y down", {0, 0}, {0, -8, 5, 2}, {0, -8, 5, 2}},
        // y up: the same run mirrored; the result keeps top >= bottom.
        {"superscript y up", {2, 10}, {0, 8, 5, -2}, {0, 18, 7, 0}},
        {"subscript y up", {0, -10}, {0, 8, 5, -2}, {0, 0, 5, -12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMTXSubStringList list;
        list.AppendItem(MakeRun("x", c.position, c.box));
        ExpectRect(list.CalcBBox(), c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST(SubStringList, ExtentSumsAdvancesAndOffsetMovesEveryRun) {
    CMTXSubStringList list;
    list.AppendItem(MakeRun("a", {0, 0}, {0, -8, 5, 2}, 5));
    list.AppendItem(MakeRun("b", {50, 0}, {0, -8, 5, 2}, 5)); // after a tab: the gap is not counted
    // The result is the sum of the advances, 5 + 5 = 10, not the distance to the end of "b" at 55.
    EXPECT_DOUBLE_EQ(list.CalcHorizExtent(), 10.0);
    // Adds the offset to each position, so the distance between the runs stays 50: they go to 1
    // and 51.
    list.OffsetPosition(tagGPOINT{1, 2});
    EXPECT_DOUBLE_EQ(list.GetItemPtr(0)->GetPosition().x, 1.0);
    EXPECT_DOUBLE_EQ(list.GetItemPtr(1)->GetPosition().x, 51.0);
    EXPECT_DOUBLE_EQ(list.GetItemPtr(1)->GetPosition().y, 2.0);
}

TEST(SubStringList, GetItemPtrOutsideTheListIsAnInternalError) {
    CMTXSubStringList list;
    list.AppendItem(CMTXSubString());
    // With a single item, index 0 is the valid one; these are its neighbours on both sides. The
    // second equals the item count, the usual off-by-one mistake.
    for (int index : {-1, 1}) {
        SCOPED_TRACE(index);
        try {
            list.GetItemPtr(index);
            FAIL() << "no exception";
        } catch (const HVException& e) {
            EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
        }
    }
}

TEST(SubStringList, CopiesAreDeepAndSelfAssignmentKeepsTheList) {
    CMTXSubStringList list;
    for (const char* text : {"one", "two", "three"})
        list.AppendItem(MakeRun(text, {0, 0}, {0, 0, 0, 0}));
    CMTXSubStringList copy(list);
    // Changes the run inside the list through the returned pointer. The copy must still read
    // "one", so copying a list copies its runs and not just pointers to them.
    list.GetItemPtr(0)->SetText("changed");
    EXPECT_STREQ(copy.GetItemPtr(0)->GetTextPtr(), "one");
    EXPECT_NE(copy.GetItemPtr(1)->GetFacePtr(), list.GetItemPtr(1)->GetFacePtr());
    CMTXSubStringList& self = copy;
    copy = self;
    ASSERT_EQ(copy.GetNumItems(), 3);
    EXPECT_STREQ(copy.GetItemPtr(2)->GetTextPtr(), "three");
    // Emptying the copy must leave the three runs of the original alone, as the last check
    // confirms.
    copy.Empty();
    EXPECT_EQ(copy.GetNumItems(), 0);
    EXPECT_EQ(list.GetNumItems(), 3);
}

TEST(SubStringList, DrawSetsEachRunsAttributesAndStopsAtTheFirstFailure) {
    CMTXSubStringList list;
    const char* texts[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        CMTXSubString run = MakeRun(texts[i], {10.0 * i, 0}, {0, 0, 0, 0});
        RecordingTextIF source;
        // Gives the runs the weights 4, 5 and 6, so the recorded state at each draw shows whether
        // that run's own attributes were set before it.
        source.state.weight = static_cast<unsigned>(4 + i);
        run.SetAttributes(source);
        list.AppendItem(run);
    }
    RecordingTextIF textIF;
    EXPECT_TRUE(list.Draw(textIF, hvs::GPoint2(1, 1)));
    ASSERT_EQ(textIF.Draws().size(), 3u);
    EXPECT_EQ(textIF.Draws()[2].state.weight, 6u);
    // The third run stands at 10 * 2 = 20, and the origin adds 1 to both coordinates.
    EXPECT_EQ(textIF.Draws()[2].position, hvs::GPoint2(21, 1));

    RecordingTextIF failing;
    // Draws are counted from 0, so "b" is the one that fails. The list then returns false at once,
    // with two draws recorded, and what was already drawn stays drawn.
    failing.FailDrawAt(1);
    EXPECT_FALSE(list.Draw(failing, hvs::GPoint2(0, 0)));
    EXPECT_EQ(failing.Count("Draw"), 2); // "c" is never tried
}
