/*
 * Exercises the C-style memory functions, the holder classes that free a block at the end of their
 * scope, and the growable array of fixed-size elements. The array tests build an array, change it
 * through the da functions and compare its contents, count and capacity. Several tests force an
 * allocation to fail and check that the block or array held before is still intact. Others check
 * who owns a block after it is handed over, with a leak checker to notice a block freed twice or
 * not at all.
 */
#include <toolbase/DynArray.h>
#include <toolbase/Memory.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
constexpr unsigned kHuge = std::numeric_limits<unsigned>::max();

// Whether the heap refuses a block of this size (the sanitized build caps
// allocations; a plain build may overcommit and grant it).
bool HeapRefuses(size_t size) {
    void* p = std::malloc(size);
    std::free(p);
    return p == nullptr;
}

// Reads through daElementAt into ints, so it suits only arrays whose element size is sizeof(int).
std::vector<int> Contents(_DA* da) {
    std::vector<int> out(daGetCount(da));
    for (unsigned i = 0; i < out.size(); ++i)
        daElementAt(da, &out[i], i);
    return out;
}

// Starts with no capacity, so adding the values also exercises growth; the caller destroys the
// array.
_DA* ArrayOf(std::initializer_list<int> values, unsigned growBy = 2) {
    _DA* da = daCreate(0, growBy, sizeof(int));
    for (int v : values)
        daAdd(da, &v);
    return da;
}
} // namespace

TEST(Memory, BlocksComeFromTheCHeap) {
    memInitialize(1, nullptr);
    void* p = memRealloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(memSize(p), 16u);
    memSet(p, 0xAB, 16);
    // A length of 0 must write nothing, which the 0xAB found in the copy confirms.
    memSet(p, 0, 0);
    // memDup is given no length and has to take it from the block itself.
    auto* copy = static_cast<unsigned char*>(memDup(p));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[15], 0xAB);
    EXPECT_EQ(memTotalSize(), 0);
    std::free(copy); // blocks and free mix both ways
    memFree(nullptr);
    char text[] = "abcdef";
    // Source and target overlap: "abcd" moves one place right and gives "aabcd" followed by the
    // untouched "f".
    memMove(text + 1, text, 4);
    EXPECT_STREQ(text, "aabcdf");
    memFree(p);
}

TEST(Memory, FailedReallocKeepsTheBlock) {
    void* p = memAlloc(8);
    ASSERT_NE(p, nullptr);
    // No heap can grant 2^62 bytes, so unlike kHuge this needs no check of the heap first.
    EXPECT_EQ(memRealloc(p, size_t(1) << 62), nullptr);
    memSet(p, 1, 8); // still ours
    memFree(p);
}

TEST(SafeMalloc, HoldersFreeTheirBlocks) {
    {
        HVSafeMalloc held(32);
        ASSERT_NE(held.GetMemPtr(), nullptr);
        void* old = held.GetMemPtr();
        // Tested only where the heap refuses; on success the holder would simply keep the huge
        // block.
        if (HeapRefuses(kHuge)) {
            EXPECT_EQ(held.ReAlloc(kHuge), nullptr);
            EXPECT_EQ(held.GetMemPtr(), old);
        }
        ASSERT_NE(held.ReAlloc(64), nullptr);
        // Size 0 also returns null, but here the old block is freed and forgotten, whereas a
        // failed ReAlloc keeps it.
        EXPECT_EQ(held.ReAlloc(0), nullptr);
        EXPECT_EQ(held.GetMemPtr(), nullptr);
        ASSERT_NE(held.ReAlloc(16), nullptr); // an empty holder allocates again
    }
    void* kept;
    {
        HVSafeMalloc held(8);
        kept = held.GetMemPtr();
        // After Revoke the holder no longer frees the block, so the next holder can take it over
        // without a double free.
        held.Revoke();
    }
    { HVSafeMallocFree owner(kept); }

    // The watched variable may change; what it points to at the end is freed.
    void* variable = std::malloc(4);
    {
        // The watcher keeps the address of the variable, not its value, so it frees the 12-byte
        // block put there later.
        HVSafeMallocFreePtr watch(&variable);
        std::free(variable);
        variable = std::malloc(12);
        EXPECT_EQ(watch.GetMemPtr(), variable);
    }
    void* spared = std::malloc(4);
    {
        HVSafeMallocFreePtr watch(&spared);
        watch.Revoke();
    }
    std::free(spared); // the leak checker sees any double free or leak above
}

TEST(DynArray, GrowsByItsGrowBy) {
    _DA* da = daCreate(0, 4, 8);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(daGetCount(da), 0u);
    EXPECT_EQ(da->capacity, 0u);
    double v = 1.5;
    ASSERT_EQ(daAdd(da, &v), 1);
    EXPECT_EQ(da->capacity, 4u);
    daDestroy(da);

    // A grow-by of 0 still makes room for one more element.
    _DA* tight = daCreate(1, 0, sizeof(int));
    int x = 1;
    // The first add fills the one free place; the second add and the insert each grow the array by
    // one, from 1 to 2 to 3.
    ASSERT_EQ(daAdd(tight, &x), 1);
    ASSERT_EQ(daAdd(tight, &x), 1);
    ASSERT_EQ(daInsertAt(tight, &x, 0), 1);
    EXPECT_EQ(tight->capacity, 3u);
    daDestroy(tight);
}

TEST(DynArray, InsertRemoveReplace) {
    _DA* da = ArrayOf({1, 2, 3});
    int v = 9;
    EXPECT_EQ(daInsertAt(da, &v, 3), 1); // index = count appends
    EXPECT_EQ(Contents(da), (std::vector<int>{1, 2, 3, 9}));
    // The count is 4 here, so 4 would still append while 5 would leave a gap and is refused.
    EXPECT_EQ(daInsertAt(da, &v, 5), 0);
    v = 0;
    EXPECT_EQ(daInsertAt(da, &v, 0), 1);
    EXPECT_EQ(Contents(da), (std::vector<int>{0, 1, 2, 3, 9}));
    EXPECT_EQ(daRemoveAt(da, 2), 1);
    EXPECT_EQ(daRemoveAt(da, 4), 0);
    v = 7;
    EXPECT_EQ(daReplaceAt(da, &v, 3), 1);
    EXPECT_EQ(daReplaceAt(da, &v, 4), 0);
    EXPECT_EQ(Contents(da), (std::vector<int>{0, 1, 3, 7}));
    int out = -1;
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(daElementAt(da, &out, 4), 0);
    EXPECT_EQ(out, -1);
    // Takes off the last element and copies it out; null, as used below, discards it.
    EXPECT_EQ(daRemove(da, &out), 1);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(daRemove(da, nullptr), 1);
    daDestroy(da);

    _DA* empty = daCreate(2, 2, sizeof(int));
    out = 42;
    EXPECT_EQ(daRemove(empty, &out), 0);
    EXPECT_EQ(out, 42);
    daDestroy(empty);
}

TEST(DynArray, ResizeCopyAndConversions) {
    _DA* da = ArrayOf({1, 2, 3, 4, 5});
    // Shrinking cuts the count along with the capacity, so the last three elements are lost.
    EXPECT_EQ(daResize(da, 2), 1);
    EXPECT_EQ(da->capacity, 2u);
    EXPECT_EQ(Contents(da), (std::vector<int>{1, 2}));
    EXPECT_EQ(daResize(da, 0), 1);
    EXPECT_EQ(daGetCount(da), 0u);
    int v = 6;
    EXPECT_EQ(daAdd(da, &v), 1); // still a working array
    EXPECT_EQ(Contents(da), (std::vector<int>{6}));
    daDestroy(da);

    _DA* big = daCreate(10, 3, sizeof(int));
    for (int i : {7, 8, 9})
        daAdd(big, &i);
    _DA* copy = daCopy(big);
    ASSERT_NE(copy, nullptr);
    // The copy keeps the spare room too: 10 places, not just the 3 in use.
    EXPECT_EQ(copy->capacity, 10u);
    EXPECT_EQ(copy->growBy, 3u);
    EXPECT_EQ(Contents(copy), Contents(big));
    EXPECT_NE(daGetMem(copy), daGetMem(big));
    daDestroy(copy);

    void* mem = daGetMem(big);
    // Hands out the array's own storage without copying it. An array made from that buffer counts
    // all 3 elements as used, so the spare places are no longer known.
    void* buffer = daDAToStatic(big);
    EXPECT_EQ(buffer, mem);
    _DA* wrapped = daStaticToDA(buffer, 3, 1, sizeof(int));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->capacity, 3u);
    EXPECT_EQ(Contents(wrapped), (std::vector<int>{7, 8, 9}));
    daDestroy(wrapped);
}

TEST(DynArray, ChecksAreReportedAndRefused) {
    // Failed checks show message boxes; this object records them so the test can count one for
    // each of the six calls.
    testkit::ScriptedMessageBoxes boxes;
    EXPECT_EQ(daCreate(4, 4, 0), nullptr);
    EXPECT_EQ(daStaticToDA(nullptr, 0, 1, 0), nullptr);
    // A zeroed structure stands for an array that was never created or is already gone.
    _DA dead{};
    int v = 1;
    EXPECT_EQ(daAdd(&dead, &v), 0);
    EXPECT_EQ(daCopy(&dead), nullptr);
    EXPECT_EQ(daDAToStatic(&dead), nullptr);
    EXPECT_EQ(daDestroy(&dead), 1);
    ASSERT_EQ(boxes.Boxes().size(), 6u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.caption, "Assertion Failure");
        EXPECT_NE(box.text.find("File: dynarray"), std::string::npos);
    }
}

TEST(DynArray, FailedGrowthLeavesTheArray) {
    // Elements of 2^20 bytes with a grow-by of 2^30 ask for (1 + 2^30) * 2^20 bytes, over 2^50,
    // which the heap refuses. In 32 bits that product would wrap to 2^20 and seem to succeed.
    _DA* da = daCreate(1, 1u << 30, 1u << 20);
    ASSERT_NE(da, nullptr);
    std::vector<char> element(1u << 20, 'e');
    ASSERT_EQ(daAdd(da, element.data()), 1);
    EXPECT_EQ(daAdd(da, element.data()), 0);
    EXPECT_EQ(daInsertAt(da, element.data(), 0), 0);
    EXPECT_EQ(daGetCount(da), 1u);
    EXPECT_EQ(da->capacity, 1u);
    daDestroy(da);
}
