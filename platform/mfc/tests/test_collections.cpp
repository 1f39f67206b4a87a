// Arrays, lists and maps against the standard containers, their refusals of
// bad indices and positions, and their archive form.
#include "MfcTestSupport.h"

#include <random>
#include <unordered_map>

namespace {

using namespace plat;
using mfctest::ThrownClass;

// Applies the same edits to a collection and to a standard container and compares the two, so the
// standard one says what is right. The random generators have fixed seeds, which makes a failing
// step come up again on the next run. Calls with bad indices or positions are expected to throw,
// and the array ones are followed by a look at the contents to see that nothing moved. The archive
// tests share one stream among several collections; they must be loaded in the order they were
// stored, as the loading code picks each type by position alone.
template <class A, class V> void ExpectSame(const A& array, const V& model) {
    ASSERT_EQ(size_t(array.GetSize()), model.size());
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(array[INT_PTR(i)], model[i]) << "at " << i;
}

// Random edits on a CArray and a std::vector side by side.
template <class T, class Make> void RunArrayAgainstVector(Make make) {
    CArray<T> array;
    std::vector<T> model;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const int size = int(model.size());
        const T value = make(step);
        // Two of the six cases append, so the array tends to grow and the other edits have
        // elements to work on.
        switch (random() % 6) {
        case 0:
        case 1:
            // Add answers the index of the new element, which is the size before the call.
            EXPECT_EQ(array.Add(value), size);
            model.push_back(value);
            break;
        case 2: {
            // The index may equal the size, which inserts at the end; one to three copies go in.
            const int at = int(random() % unsigned(size + 1)), count = int(random() % 3) + 1;
            array.InsertAt(at, value, count);
            model.insert(model.begin() + at, size_t(count), value);
            break;
        }
        case 3:
            if (size > 0) {
                const int at = int(random() % unsigned(size));
                // Cut to what is left after the index, because a removal reaching past the end
                // throws.
                const int count = std::min(int(random() % 3) + 1, size - at);
                array.RemoveAt(at, count);
                model.erase(model.begin() + at, model.begin() + at + count);
            }
            break;
        case 4: {
            // Reaches up to three places past the end. With 5 elements and index 8 the array grows
            // to 9, and 5 to 7 must hold default values, as resize gives the model.
            const int at = int(random() % unsigned(size + 4));
            array.SetAtGrow(at, value);
            if (at >= size)
                model.resize(size_t(at) + 1);
            model[size_t(at)] = value;
            break;
        }
        case 5:
            // Halving happens in about one step of 300, or the array would never get long.
            if (random() % 50 == 0) {
                array.SetSize(size / 2);
                model.resize(size_t(size / 2));
            }
            break;
        }
        ExpectSame(array, model);
    }
}

TEST(CArray, EditsMatchAVector) {
    RunArrayAgainstVector<int>([](int step) { return step * 3 + 1; });
    // Strings on the heap show up elements that are moved or dropped without proper construction
    // and destruction, which plain integers would not.
    RunArrayAgainstVector<CString>([](int step) {
        CString s;
        s.Format("value %d with text long enough to live on the heap", step);
        return s;
    });
}

TEST(CArray, BadIndicesThrowAndChangeNothing) {
    CDWordArray array;
    array.Add(1);
    array.Add(2);
    // The array has indices 0 and 1. RemoveAt(1, 2) starts inside it but would end beyond it, and
    // the calls that may grow the array still refuse a negative index or size.
    const std::function<void()> bad[] = {
        [&] { array[2]; },
        [&] { array.GetAt(-1); },
        [&] { array.SetAt(5, 9); },
        [&] { array.ElementAt(2) = 9; },
        [&] { array.RemoveAt(1, 2); },
        [&] { array.RemoveAt(-1); },
        [&] { array.InsertAt(-1, 9); },
        [&] { array.SetAtGrow(-1, 9); },
        [&] { array.SetSize(-1); },
    };
    for (const auto& f : bad)
        EXPECT_EQ(ThrownClass(f), RUNTIME_CLASS(CInvalidArgException));
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array[0], 1u);
    EXPECT_EQ(array[1], 2u);
}

TEST(CArray, AddOfItsOwnElementSurvivesGrowth) {
    CStringArray array;
    array.Add("first element, longer than any short-string buffer");
    // The argument refers to the array's own storage. When growth moves that storage, the value
    // must have been taken first, or the new element is copied from freed memory.
    for (int i = 0; i < 100; ++i)
        array.Add(array[0]);
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        ASSERT_EQ(array[i], array[0]);

    CArray<int> numbers;
    numbers.Add(5);
    // The source shifts while it is being inserted, so its elements have to be read before the
    // move. The result is 5, 5.
    numbers.InsertAt(0, &numbers); // itself, at the front
    EXPECT_EQ(numbers.GetSize(), 2);
    EXPECT_EQ(numbers[1], 5);
}

TEST(CList, WalksAndEditsByPosition) {
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    // A position stays good while neighbours come and go, so it is used below for inserting,
    // searching and removing.
    const POSITION c = list.AddTail("c");
    list.InsertBefore(c, "b2");
    list.InsertAfter(c, "d");
    std::vector<std::string> forward, backward;
    // GetNext answers the current element and moves the position on, which becomes null after the
    // last one.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        forward.push_back(list.GetNext(pos).str());
    for (POSITION pos = list.GetTailPosition(); pos;)
        backward.push_back(list.GetPrev(pos).str());
    EXPECT_EQ(forward, (std::vector<std::string>{"a", "b", "b2", "c", "d"}));
    EXPECT_EQ(backward, (std::vector<std::string>{"d", "c", "b2", "b", "a"}));

    EXPECT_EQ(list.Find("c"), c);
    // The search starts after the given position, so the element at c itself is not found again.
    EXPECT_EQ(list.Find("c", c), nullptr);
    // Indices count from 0: a, b, b2, c. Index 5 is one past the end and gives null instead of
    // throwing.
    EXPECT_EQ(list.FindIndex(3), c);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    list.RemoveAt(c);
    EXPECT_EQ(list.RemoveHead(), "a");
    EXPECT_EQ(list.RemoveTail(), "d");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetHead(), "b");
    EXPECT_EQ(list.GetTail(), "b2");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());

    EXPECT_EQ(ThrownClass([&] { list.GetHead(); }), RUNTIME_CLASS(CInvalidArgException));
    EXPECT_EQ(ThrownClass([&] { list.RemoveTail(); }), RUNTIME_CLASS(CInvalidArgException));
    EXPECT_EQ(ThrownClass([&] { list.GetAt(nullptr); }), RUNTIME_CLASS(CInvalidArgException));
    EXPECT_EQ(ThrownClass([&] { list.InsertAfter(nullptr, "x"); }), RUNTIME_CLASS(CInvalidArgException));
}

TEST(CList, ReusesNodesAcrossManyBlocks) {
    // Nodes come in blocks of 3. Dropping the head at every third addition mixes freed nodes with
    // new blocks, and 667 elements remain in order at the end. The pointers are plain numbers that
    // are never followed.
    CPtrList list(3);
    std::vector<void*> model;
    for (intptr_t i = 1; i <= 1000; ++i) {
        list.AddTail(reinterpret_cast<void*>(i));
        model.push_back(reinterpret_cast<void*>(i));
        if (i % 3 == 0) {
            list.RemoveHead();
            model.erase(model.begin());
        }
    }
    std::vector<void*> seen;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        seen.push_back(list.GetNext(pos));
    EXPECT_EQ(seen, model);
}

TEST(CMap, EditsMatchAnUnorderedMap) {
    CMap<int, int, int, int> map;
    std::unordered_map<int, int> model;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        // Keys run from -1500 to 1499, so negative ones are hashed too, and 20000 steps make
        // overwriting and removing present keys common.
        const int key = int(random() % 3000) - 1500;
        if (random() % 3 == 0) {
            // RemoveKey must tell a key that was there from one that was not, just as erase does
            // with 1 and 0.
            EXPECT_EQ(map.RemoveKey(key), model.erase(key) == 1 ? TRUE : FALSE);
        } else {
            map[key] = step;
            model[key] = step;
        }
    }
    ASSERT_EQ(size_t(map.GetCount()), model.size());
    for (const auto& [key, value] : model) {
        int found = 0;
        ASSERT_TRUE(map.Lookup(key, found));
        ASSERT_EQ(found, value);
    }
    int none;
    EXPECT_FALSE(map.Lookup(99999, none));

    // The walk visits every pair once.
    std::unordered_map<int, int> walked;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        int key, value;
        map.GetNextAssoc(pos, key, value);
        // emplace answers false for a key already seen, which catches a walk that visits a pair
        // twice.
        EXPECT_TRUE(walked.emplace(key, value).second);
    }
    EXPECT_EQ(walked, model);
}

TEST(CMap, StringKeysCompareByContents) {
    CMapStringToString map;
    map.SetAt("colour", "red");
    // The key is put together at run time and so has its own buffer; only a comparison by contents
    // makes it replace the first value.
    map.SetAt(CString("col") + "our", "blue");
    map["size"] = "7";
    EXPECT_EQ(map.GetCount(), 2);
    CString value;
    EXPECT_TRUE(map.Lookup("colour", value));
    EXPECT_EQ(value, "blue");
    EXPECT_FALSE(map.Lookup("Colour", value));
    EXPECT_TRUE(map.RemoveKey("size"));
    EXPECT_FALSE(map.RemoveKey("size"));
    POSITION pos = nullptr;
    CString key;
    // A null position is what ends a walk, so asking for one more pair from it is refused.
    EXPECT_EQ(ThrownClass([&] { map.GetNextAssoc(pos, key, value); }), RUNTIME_CLASS(CInvalidArgException));
}

TEST(Collections, SerializeRoundTripsAndHasTheReferenceLayout) {
    const auto references = mfctest::ArchiveReferences();
    CMemFile file;
    {
        CStringArray words;
        words.Add("grid");
        words.Add("");
        words.Add("\xE7\xAD\x89\xE5\x80\xBC\xE7\xBA\xBF");
        CDWordArray widths;
        // More than 65535 elements, so the count in the archive needs its long form.
        for (DWORD w = 0; w < 70000; ++w)
            widths.Add(w * 7);
        CMapStringToString names;
        names["a"] = "alpha";
        names["b"] = "beta";
        CArchive ar(&file, CArchive::store);
        words.Serialize(ar);
        // Pushes the buffered bytes out while the archive stays open, so the file holds just the
        // first array when it is compared.
        ar.Flush();
        EXPECT_EQ(mfctest::Contents(file), references.at("strings"));
        widths.Serialize(ar);
        names.Serialize(ar);
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CStringArray words;
    CDWordArray widths;
    CMapStringToString names;
    words.Serialize(ar);
    widths.Serialize(ar);
    names.Serialize(ar);
    ASSERT_EQ(words.GetSize(), 3);
    EXPECT_EQ(words[2], "\xE7\xAD\x89\xE5\x80\xBC\xE7\xBA\xBF");
    ASSERT_EQ(widths.GetSize(), 70000);
    EXPECT_EQ(widths[69999], 69999u * 7);
    CString beta;
    EXPECT_TRUE(names.Lookup("b", beta));
    EXPECT_EQ(beta, "beta");
}

TEST(Collections, CountBeyondTheDataFailsAndKeepsTheContents) {
    // A count of 0x7FFFFFFF elements followed by four bytes.
    std::string bytes("\xFF\xFF\xFF\xFF\xFF\x7F"
                      "abcd",
                      10);
    // 0x7FFFFFFF elements of 4 bytes would need about 8 GB, while the data holds one. The count
    // must be checked before the array drops its old contents, or the 42 below would be lost.
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CDWordArray array;
    array.Add(42);
    int cause = 0;
    EXPECT_EQ(ThrownClass([&] { array.Serialize(ar); }, &cause), RUNTIME_CLASS(CArchiveException));
    EXPECT_EQ(cause, CArchiveException::endOfFile);
    ASSERT_EQ(array.GetSize(), 1);
    EXPECT_EQ(array[0], 42u);
}

TEST(Collections, PointerContainersAreNotStored) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    CPtrArray pointers;
    CObList objects;
    // An address means nothing once it is read back, so storing is refused instead of writing one.
    EXPECT_EQ(ThrownClass([&] { pointers.Serialize(ar); }), RUNTIME_CLASS(CNotSupportedException));
    EXPECT_EQ(ThrownClass([&] { objects.Serialize(ar); }), RUNTIME_CLASS(CNotSupportedException));
}

} // namespace
