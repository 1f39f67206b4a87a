/*
 * Checks the number test HVIsNumber, the named option HVNamedID and the list HVNamedIDList that
 * merges options by name. Tables of texts pin down separately whether a text has the shape of a
 * number, which content type it is given and which values it yields. Bad requests must throw and
 * also be reported to the caller, which a host fixture records. The last tests show that copies
 * own their data and that merging replaces an option in place.
 */
#include <toolbase/NamedID.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <string>

using ID = HVNamedID;

TEST(IsNumber, FollowsTheOnePassRules) {
    struct Case {
        const char* text;
        bool number;
    };
    // Only the shape is judged, so the empty text, a lone sign, "." and "e" pass. Blanks may stand
    // before the number or after its sign, but not after a digit. D works as an exponent letter, a
    // sign may end the text after an exponent ("1e5-") but not after plain digits ("3-"), and a
    // second point or exponent is refused.
    const Case cases[] = {
        {" -12.5e+3", true}, {"1e5-", true}, {"1.2.3", false}, {"1e2.5", false}, {"12 ", false},
        {"- 7", true},       {"", true},     {"0x10", false},  {"+", true},      {".", true},
        {"e", true},         {"1D3", true},  {"1e+-3", false}, {"1e3e4", false}, {"+-1", false},
        {"\t42", true},      {"4 2", false}, {"1e", true},     {"abc", false},   {"3-", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVIsNumber(c.text), c.number) << "'" << c.text << "'";
}

TEST(NamedID, DeterminesContent) {
    struct Case {
        const char* text;
        ID::CONTENT_TYPE type;
    };
    // Whole values in range are integers even with an exponent (1e3), but a decimal point makes
    // 42.0 real. The range ends at 2147483647 and leaves out -2147483648. The boolean words are
    // case-sensitive.
    const Case cases[] = {
        {"", ID::CONTENT_STRING},
        {"42", ID::CONTENT_INTEGER},
        {"42.0", ID::CONTENT_REAL},
        {"1e3", ID::CONTENT_INTEGER},
        {"3000000000", ID::CONTENT_REAL},
        {"-2147483648", ID::CONTENT_REAL},
        {"2147483647", ID::CONTENT_INTEGER},
        {"2.5", ID::CONTENT_REAL},
        {"1e-3", ID::CONTENT_REAL},
        {"_true_", ID::CONTENT_BOOLEAN},
        {"_false_", ID::CONTENT_BOOLEAN},
        {"_TRUE_", ID::CONTENT_STRING},
        {"abc", ID::CONTENT_STRING},
        // Number-shaped text without a digit stays text.
        {"-", ID::CONTENT_STRING},
        {".", ID::CONTENT_STRING},
        {"e", ID::CONTENT_STRING},
        {"+", ID::CONTENT_STRING},
    };
    for (const Case& c : cases) {
        ID id("n", c.text, ID::CONTENT_AUTO);
        EXPECT_EQ(id.AutoDetermineContentType(), c.type) << "'" << c.text << "'";
        // Working out the type does not store it; the option stays CONTENT_AUTO.
        EXPECT_EQ(id.GetContentType(), ID::CONTENT_AUTO);
        bool numeric = c.type == ID::CONTENT_REAL || c.type == ID::CONTENT_INTEGER;
        EXPECT_EQ(id.ContentsAreNumeric(), numeric) << "'" << c.text << "'";
    }
    // A stored type is taken as it is.
    EXPECT_FALSE(ID("n", "42", ID::CONTENT_STRING).ContentsAreNumeric());
    EXPECT_TRUE(ID("n", "abc", ID::CONTENT_REAL).ContentsAreNumeric());
}

TEST(NamedID, Values) {
    struct Case {
        const char* text;
        double real;
        int integer;
    };
    // Halves round away from zero (2.5 to 3, -2.5 to -3), text that is no number gives 0, and 1e30
    // is held at the largest int.
    const Case cases[] = {
        {"2.5", 2.5, 3}, {"-2.5", -2.5, -3}, {"abc", 0, 0}, {" 7e1", 70, 70}, {"1e30", 1e30, INT32_MAX},
    };
    for (const Case& c : cases) {
        ID id("n", c.text, ID::CONTENT_AUTO);
        EXPECT_DOUBLE_EQ(id.GetRealValue(), c.real) << c.text;
        EXPECT_EQ(id.GetIntegerValue(), c.integer) << c.text;
    }
    EXPECT_TRUE(ID("b", "_true_", ID::CONTENT_BOOLEAN).GetBooleanValue());
    EXPECT_FALSE(ID("b", "_false_", ID::CONTENT_BOOLEAN).GetBooleanValue());
}

TEST(NamedID, BadRequestsRaise) {
    // Must exist before the first bad request, as it records the error calls counted below.
    testkit::CallerInstanceFixture host;
    ID other("b", "yes", ID::CONTENT_BOOLEAN);
    try {
        other.GetBooleanValue();
        FAIL();
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
    }
    EXPECT_THROW(ID("n", "1", ID::CONTENT_TYPE(9)).ContentsAreNumeric(), HVException);
    HVNamedIDList empty;
    // A name that is not found is an ordinary result of -1 and reports no error.
    EXPECT_EQ(empty.FindNamedItem("x"), -1);
    EXPECT_THROW(empty.GetItemPtr(0), HVException);
    EXPECT_THROW(empty.GetItemPtr(-1), HVException);
    // One call from the bad boolean, one from the unknown type 9 and two from the bad indexes.
    ASSERT_EQ(host.Errors().Calls().size(), 4u);
    for (const auto& call : host.Errors().Calls()) {
        EXPECT_EQ(call.module, "TOOLBASE");
        EXPECT_EQ(call.messageId, 24201);
    }
}

TEST(NamedID, CopiesAreDeep) {
    ID a("Scale", "2", ID::CONTENT_INTEGER);
    ID b(a);
    ID c("x", "y", ID::CONTENT_STRING);
    c = a;
    const ID& self = c; // assignment to itself keeps the option
    c = self;
    // Different pointers show that the copy has its own buffer.
    EXPECT_NE(b.GetNamePtr(), a.GetNamePtr());
    EXPECT_STREQ(c.GetIDPtr(), "2");
    EXPECT_EQ(c.GetContentType(), ID::CONTENT_INTEGER);
    EXPECT_TRUE(c.NamesAreSame(a));
    EXPECT_FALSE(c.NamesAreSame("scale"));
    // Null name and text are stored as empty strings, so the getters still return something
    // readable.
    ID null(nullptr, nullptr, ID::CONTENT_AUTO);
    EXPECT_STREQ(null.GetNamePtr(), "");
    EXPECT_STREQ(null.GetIDPtr(), "");
}

TEST(NamedIDList, MergesByName) {
    HVNamedIDList list;
    list.MergeID(ID("Scale", "1", ID::CONTENT_AUTO));
    list.MergeID(ID("Units", "m", ID::CONTENT_AUTO));
    // An equal name replaces text and type where the option stands: the count stays 2 and the
    // index 0.
    list.MergeID(ID("Scale", "2", ID::CONTENT_INTEGER));
    ASSERT_EQ(list.GetNumItems(), 2);
    EXPECT_STREQ(list.GetItemPtr(0)->GetNamePtr(), "Scale");
    EXPECT_STREQ(list.GetItemPtr(0)->GetIDPtr(), "2");
    EXPECT_EQ(list.GetItemPtr(0)->GetContentType(), ID::CONTENT_INTEGER);
    // Names are compared with case, so "scale" is appended as a third option.
    list.MergeID(ID("scale", "3", ID::CONTENT_AUTO));
    EXPECT_EQ(list.GetNumItems(), 3);
    EXPECT_EQ(list.FindNamedItem("scale"), 2);
    EXPECT_EQ(list.FindNamedItem("Units"), 1);
    // Merging an option of the list itself, across a growth of the buffer.
    list.MergeID(*list.GetItemPtr(1));
    list.MergeID(ID("Fourth", "4", ID::CONTENT_AUTO));
    list.MergeID(ID("Fifth", "5", ID::CONTENT_AUTO));
    // Scale, Units, scale, Fourth and Fifth; merging Units with itself added nothing.
    EXPECT_EQ(list.GetNumItems(), 5);

    HVNamedIDList copy(list);
    HVNamedIDList assigned;
    // Has to be gone after the assignment, which replaces the contents and does not merge.
    assigned.MergeID(ID("old", "x", ID::CONTENT_AUTO));
    assigned = list;
    const HVNamedIDList& self = assigned;
    assigned = self;
    // Emptying the source first shows that both copies hold their own options.
    list.Empty();
    EXPECT_EQ(list.GetNumItems(), 0);
    for (const HVNamedIDList* l : {&copy, &assigned}) {
        ASSERT_EQ(l->GetNumItems(), 5);
        EXPECT_STREQ(l->GetItemPtr(4)->GetIDPtr(), "5");
        EXPECT_EQ(l->FindNamedItem("old"), -1);
    }
}
