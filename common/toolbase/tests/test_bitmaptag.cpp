/*
 * Checks how a tag sizes and types its buffer, and how a tag list stores tags under integer ids.
 * The list tests build small short tags, merge them under an id and read them back. Merging
 * matches by id while reading goes by index, so the order of entries is part of what is tested.
 */
#include <toolbase/BitmapTag.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

HVBitmapTag ShortTag(std::vector<uint16_t> values) {
    HVBitmapTag tag(HVBitmapTag::TAG_SHORT, static_cast<unsigned>(values.size()));
    // The type and count above must give two bytes per value, because the copy fills that many.
    std::memcpy(tag.GetDataPtr(), values.data(), 2 * values.size());
    return tag;
}

uint16_t FirstShort(const HVBitmapTag& tag) {
    uint16_t v = 0;
    std::memcpy(&v, tag.GetDataPtr(), 2);
    return v;
}

std::vector<int> Ids(const HVBitmapTagList& list) {
    std::vector<int> ids;
    for (unsigned i = 0; i < list.GetNumItems(); ++i)
        ids.push_back(list.GetTagID(i));
    return ids;
}

} // namespace

TEST(BitmapTag, SizesFollowTheTypeTable) {
    struct Case {
        int type;
        unsigned count;
        size_t size;
    };
    // Here size is count times bytes per item: type 9 takes 8 bytes, so 3 items give 24. Type 13
    // has no item size, so 5 items give 0.
    const Case cases[] = {{1, 3, 3},  {2, 5, 5},  {5, 2, 4},   {7, 2, 8},
                          {9, 3, 24}, {10, 1, 8}, {12, 4, 32}, {13, 5, 0}};
    for (const Case& c : cases) {
        HVBitmapTag tag(static_cast<HVBitmapTag::TAG_DATA_TYPE>(c.type), c.count);
        EXPECT_EQ(tag.GetSize(), c.size) << "type " << c.type;
        EXPECT_NE(tag.GetDataPtr(), nullptr) << "a tag of size 0 still has a one-byte buffer";
    }
}

TEST(BitmapTag, DefaultIsEmptyUndefined) {
    HVBitmapTag tag;
    EXPECT_EQ(tag.GetType(), HVBitmapTag::TAG_UNDEFINED);
    EXPECT_EQ(tag.GetItemCount(), 0u);
    EXPECT_EQ(tag.GetSize(), 0u);
    EXPECT_EQ(tag.GetDataPtr(), nullptr);
}

TEST(BitmapTag, FileTypesMapBothWays) {
    EXPECT_EQ(HVBitmapTag::FileTypeOf(HVBitmapTag::TAG_SHORT), 3);
    EXPECT_EQ(HVBitmapTag::FileTypeOf(HVBitmapTag::TAG_RATIONAL), 5);
    EXPECT_EQ(HVBitmapTag::FileTypeOf(static_cast<HVBitmapTag::TAG_DATA_TYPE>(40)), 7);
    EXPECT_EQ(HVBitmapTag::TypeOfFileType(6), HVBitmapTag::TAG_SBYTE);
    EXPECT_EQ(HVBitmapTag::TypeOfFileType(13), HVBitmapTag::TAG_UNDEFINED);
}

TEST(BitmapTagList, MergingAnIdTwiceKeepsTheSecondTag) {
    HVBitmapTagList list;
    ASSERT_EQ(list.MergeTag(ShortTag({1}), 305), 1);
    ASSERT_EQ(list.MergeTag(ShortTag({2, 3}), 305), 1);
    ASSERT_EQ(list.GetNumItems(), 1u);
    EXPECT_EQ(list.GetTag(0).GetItemCount(), 2u);
    EXPECT_EQ(FirstShort(list.GetTag(0)), 2);
}

TEST(BitmapTagList, MergeTagListReplacesThenAppendsInOrder) {
    HVBitmapTagList target, other;
    target.MergeTag(ShortTag({20}), 2);
    target.MergeTag(ShortTag({40}), 4);
    for (int id : {1, 2, 3})
        other.MergeTag(ShortTag({static_cast<uint16_t>(id)}), id);
    // Id 2 replaces the tag at index 0 without moving it, while ids 1 and 3 are new and go to the
    // end: 2, 4 becomes 2, 4, 1, 3.
    ASSERT_EQ(target.MergeTagList(other), 1);
    EXPECT_EQ(Ids(target), (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(FirstShort(target.GetTag(0)), 2) << "entry 2 took the other list's tag";
}

TEST(BitmapTagList, CopiesOwnTheirBuffers) {
    HVBitmapTagList source;
    source.MergeTag(ShortTag({7}), 10);
    HVBitmapTagList copy(source);
    HVBitmapTagList assigned;
    assigned = source;
    *static_cast<uint16_t*>(const_cast<HVBitmapTag*>(copy.GetTagPtr(0))->GetDataPtr()) = 99;
    // A buffer shared with the copy would show 99 here too.
    EXPECT_EQ(FirstShort(source.GetTag(0)), 7);
    EXPECT_EQ(FirstShort(assigned.GetTag(0)), 7);
    EXPECT_EQ(FirstShort(copy.GetTag(0)), 99);
}

TEST(BitmapTagList, IndexPastTheCountGivesAnEmptyTag) {
    HVBitmapTagList list;
    list.MergeTag(ShortTag({1}), 5);
    // With one entry, index 3 is out of range and yields id 0 and a tag without a buffer.
    EXPECT_EQ(list.GetTagID(3), 0);
    EXPECT_EQ(list.GetTag(3).GetDataPtr(), nullptr);
    list.RemoveAll();
    EXPECT_EQ(list.GetNumItems(), 0u);
}
