// The framework's collections: CArray (a growable array; Add is amortised
// constant time), CList (a doubly linked list walked by POSITION), CMap (a
// hash table that grows with its contents) and their named instances.
// An index outside an array, or a null POSITION, throws
// CInvalidArgException and touches nothing; a failed allocation throws
// CMemoryException and leaves the container as it was.
//
// Serialize writes a count and the elements. Elements that are plain bytes
// are written as their bytes; others through the archive's operators.
// Loading checks the count against the bytes left before sizing anything.
#pragma once

#include <platform/mfc/AfxArchive.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace plat {

namespace afx_detail {

// Picks the stored form of an element. Raw elements go to the file with their in-memory layout,
// padding and all, so a change to the members of such a struct also changes the format of its
// archives.
template <class T>
inline constexpr bool kRawElement = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;

// Pointers are not stored: objects by pointer would need the archive's
// object references, which nothing here writes, and other pointers mean
// nothing in a file.
template <class T> void StoreElements(CArchive& ar, const T* elements, INT_PTR count) {
    // The choice is made at compile time, so a pointer type builds normally and throws only when
    // something tries to store it.
    if constexpr (std::is_pointer_v<T>) {
        AfxThrowNotSupportedException();
    } else if constexpr (kRawElement<T>) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(elements);
        // CArchive::Write counts in UINT while the block may be larger, so it goes in pieces of at
        // most 0x40000000 bytes. A block of 2.5 GiB takes three calls: 1 GiB, 1 GiB and 0.5 GiB.
        // With a count of 0 the loop never runs, so elements may then be null.
        for (size_t left = size_t(count) * sizeof(T); left > 0;) {
            const UINT chunk = UINT(left < 0x40000000 ? left : 0x40000000);
            ar.Write(bytes, chunk);
            bytes += chunk, left -= chunk;
        }
    } else {
        for (INT_PTR i = 0; i < count; ++i)
            ar << elements[i];
    }
}

// The mirror of StoreElements; both must pick the same branch for a type, or the stream goes out
// of step. The elements must already be constructed, since they are overwritten or read into, not
// built here.
template <class T> void LoadElements(CArchive& ar, T* elements, INT_PTR count) {
    if constexpr (std::is_pointer_v<T>) {
        AfxThrowNotSupportedException();
    } else if constexpr (kRawElement<T>) {
        BYTE* bytes = reinterpret_cast<BYTE*>(elements);
        for (size_t left = size_t(count) * sizeof(T); left > 0;) {
            const UINT chunk = UINT(left < 0x40000000 ? left : 0x40000000);
            // EnsureRead throws when the data ends early, so a short block is never taken for a
            // complete one.
            ar.EnsureRead(bytes, chunk);
            bytes += chunk, left -= chunk;
        }
    } else {
        for (INT_PTR i = 0; i < count; ++i)
            ar >> elements[i];
    }
}

// The fewest bytes one stored element takes, for checking a count read.
template <class T> constexpr ULONGLONG MinStoredSize() {
    // A raw element takes exactly its size, so a count of 1000 DWORDs needs 4000 bytes left. For
    // the other types one byte is the assumed least, as with an empty CString, which still has its
    // length byte. A type whose operators store nothing could have a valid count refused.
    return kRawElement<T> ? sizeof(T) : 1;
}

// Array storage that never throws anything but CMemoryException.
PLATFORM_MFC_API void* AllocateElements(size_t count, size_t size);
// Moves a block of plain elements to a larger one (in place when it can).
PLATFORM_MFC_API void* ReallocateElements(void* p, size_t count, size_t size);
PLATFORM_MFC_API void FreeElements(void* p);

} // namespace afx_detail

// Elements are passed in as ARG_TYPE but held as TYPE, so ARG_TYPE must convert to TYPE both by
// construction and by assignment. Pointers and references to elements last only until the storage
// moves, which any growing call or FreeExtra can cause.
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    CArray() = default;
    // The members have their empty defaults by the time Copy runs, so it swaps against a valid
    // empty array.
    CArray(const CArray& other) : CObject() { Copy(other); }
    CArray& operator=(const CArray& other) {
        if (this != &other)
            Copy(other);
        return *this;
    }
    ~CArray() override { Release(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }

    // Resizes to nNewSize (new elements value-initialised); nGrowBy >= 0 sets
    // the least step of later growth.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void FreeExtra();
    void RemoveAll() { SetSize(0); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_pData[Checked(nIndex)] = newElement; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
    const TYPE& operator[](INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
    TYPE& operator[](INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
    // Null while no storage is held. The index check is bypassed here, so the caller must stay
    // below GetSize.
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    // Grows the array as needed; a negative index throws.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
    // With a spare slot the storage stays where it is, so an element of this same array can be
    // passed without a copy first. The size goes up only after the constructor has succeeded.
    INT_PTR Add(ARG_TYPE newElement) {
        if (m_nSize < m_nMaxSize) {
            ::new (static_cast<void*>(m_pData + m_nSize)) TYPE(newElement);
            return m_nSize++;
        }
        return AddSlow(newElement);
    }
    INT_PTR Append(const CArray& src);
    void Copy(const CArray& src);

    // nIndex may be the size (appending); beyond it the array grows.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

    void Serialize(CArchive& ar) override;

protected:
    // Slots 0 to m_nSize - 1 hold constructed elements; those from m_nSize to m_nMaxSize - 1 are
    // raw memory. Code that fills a raw slot must construct with placement new, not assign, and
    // code that gives up a slot must destroy it.
    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    // The least number of slots to add when growing. At -1 it never exceeds half the capacity, so
    // it has no effect.
    INT_PTR m_nGrowBy = -1;

private:
    INT_PTR Checked(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nSize)
            AfxThrowInvalidArgException();
        return nIndex;
    }
    INT_PTR AddSlow(ARG_TYPE newElement);
    // Makes room for nNeeded elements: at least half again as many as now.
    void Reserve(INT_PTR nNeeded);
    void Release();
};

// Leaves a valid empty array without storage. m_nGrowBy is kept, so a growth step set earlier
// still holds for later use.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Release() {
    std::destroy_n(m_pData, m_nSize);
    afx_detail::FreeElements(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Reserve(INT_PTR nNeeded) {
    if (nNeeded <= m_nMaxSize)
        return;
    // Keeps the block's byte size within PTRDIFF_MAX, so that the multiplication by sizeof(TYPE)
    // cannot wrap to a small allocation.
    if (nNeeded < 0 || size_t(nNeeded) > size_t(PTRDIFF_MAX) / sizeof(TYPE))
        AfxThrowMemoryException();
    // Growth is half the capacity, but at least m_nGrowBy and at least 4. Adding one by one to an
    // empty array gives capacities of 4, 8, 12, 18 and 27.
    INT_PTR grow = m_nMaxSize / 2;
    if (grow < m_nGrowBy)
        grow = m_nGrowBy;
    if (grow < 4)
        grow = 4;
    INT_PTR newMax = m_nMaxSize + grow;
    // A request beyond the normal step gets exactly what it needs: SetSize(100) on an empty array
    // computes 4 and then takes 100.
    if (newMax < nNeeded || size_t(newMax) > size_t(PTRDIFF_MAX) / sizeof(TYPE))
        newMax = nNeeded;
    // Only types that may be moved as plain bytes can go through a reallocation. Others may hold
    // addresses into themselves, so they are move-constructed into the new block and the old ones
    // destroyed.
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
        m_pData = static_cast<TYPE*>(afx_detail::ReallocateElements(m_pData, size_t(newMax), sizeof(TYPE)));
    } else {
        TYPE* data = static_cast<TYPE*>(afx_detail::AllocateElements(size_t(newMax), sizeof(TYPE)));
        std::uninitialized_move_n(m_pData, m_nSize, data);
        std::destroy_n(m_pData, m_nSize);
        afx_detail::FreeElements(m_pData);
        m_pData = data;
    }
    // Set only after the new block is in place; an allocation that throws above leaves the pointer
    // and the capacity matching each other.
    m_nMaxSize = newMax;
}

template <class TYPE, class ARG_TYPE> INT_PTR CArray<TYPE, ARG_TYPE>::AddSlow(ARG_TYPE newElement) {
    // The element may live in this array: copy it before the storage moves.
    TYPE copy(newElement);
    // The storage may move here, which would leave newElement dangling if it referred to an
    // element or, in a CStringArray, to the text of one.
    Reserve(m_nSize + 1);
    ::new (static_cast<void*>(m_pData + m_nSize)) TYPE(std::move(copy));
    return m_nSize++;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
    if (nNewSize < 0)
        AfxThrowInvalidArgException();
    if (nGrowBy >= 0)
        m_nGrowBy = nGrowBy;
    // Size 0 gives the storage back as well, so RemoveAll ends up here. Any other shrink keeps the
    // capacity: going from 10 to 3 destroys seven elements and leaves their slots for reuse.
    if (nNewSize == 0) {
        Release();
        return;
    }
    Reserve(nNewSize);
    if (nNewSize > m_nSize)
        std::uninitialized_value_construct_n(m_pData + m_nSize, nNewSize - m_nSize);
    else
        std::destroy_n(m_pData + nNewSize, m_nSize - nNewSize);
    m_nSize = nNewSize;
}

// Moves the elements to a block of exactly m_nSize slots. The new block is allocated before the
// old is touched, so a failed allocation changes nothing. The next Add has to grow again.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::FreeExtra() {
    if (m_nSize == m_nMaxSize)
        return;
    if (m_nSize == 0) {
        Release();
        return;
    }
    TYPE* data = static_cast<TYPE*>(afx_detail::AllocateElements(size_t(m_nSize), sizeof(TYPE)));
    std::uninitialized_move_n(m_pData, m_nSize, data);
    std::destroy_n(m_pData, m_nSize);
    afx_detail::FreeElements(m_pData);
    m_pData = data;
    m_nMaxSize = m_nSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex < 0)
        AfxThrowInvalidArgException();
    // Past the end, the slots between the old size and nIndex become value-initialised. With size
    // 2 and nIndex 5 the array gets size 6, and elements 2 to 4 are value-initialised. The copy is
    // taken first because SetSize may move the storage newElement refers to.
    if (nIndex >= m_nSize) {
        TYPE copy(newElement);
        SetSize(nIndex + 1);
        m_pData[nIndex] = std::move(copy);
        return;
    }
    m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE> INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
    // An array cannot be appended to itself; Reserve could move the elements being read.
    if (this == &src)
        AfxThrowInvalidArgException();
    const INT_PTR old = m_nSize;
    Reserve(m_nSize + src.m_nSize);
    std::uninitialized_copy_n(src.m_pData, src.m_nSize, m_pData + m_nSize);
    // The new elements count only once all are built; if a copy throws, uninitialized_copy_n
    // destroys those it made and the size is still the old one.
    m_nSize += src.m_nSize;
    // The result is the index of the first appended element, which equals the size before the
    // call.
    return old;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
    if (this == &src)
        return;
    // The copy is built aside and swapped in, so a failure on the way leaves this array untouched.
    // After the swap, fresh holds the old elements and its destructor frees them. The growth step
    // stays this array's own.
    CArray fresh;
    fresh.Reserve(src.m_nSize);
    std::uninitialized_copy_n(src.m_pData, src.m_nSize, fresh.m_pData);
    fresh.m_nSize = src.m_nSize;
    std::swap(m_pData, fresh.m_pData);
    std::swap(m_nSize, fresh.m_nSize);
    std::swap(m_nMaxSize, fresh.m_nMaxSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount) {
    if (nIndex < 0 || nCount < 0)
        AfxThrowInvalidArgException();
    if (nCount == 0)
        return;
    // Taken before the array is resized or shifted, as newElement may refer to an element that is
    // about to move or be overwritten.
    TYPE copy(newElement);
    // At or past the end nothing has to be shifted. With size 3, nIndex 5 and nCount 2 the size
    // becomes 7: elements 3 and 4 are value-initialised, 5 and 6 are copies.
    if (nIndex >= m_nSize) {
        SetSize(nIndex + nCount);
        for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
            m_pData[i] = copy;
        return;
    }
    Reserve(m_nSize + nCount);
    // Move the tail up by nCount: new slots past the end are constructed,
    // the rest assigned.
    TYPE* data = m_pData;
    const INT_PTR size = m_nSize;
    // Runs from the last element down, so that none is overwritten before it has moved. With size
    // 5, nIndex 3 and nCount 4, elements 4 and 3 go to the raw slots 8 and 7 and are constructed
    // there.
    for (INT_PTR i = size - 1; i >= nIndex; --i) {
        if (i + nCount >= size)
            ::new (static_cast<void*>(data + i + nCount)) TYPE(std::move(data[i]));
        else
            data[i + nCount] = std::move(data[i]);
    }
    // The gap can reach past the old end. In the same example slots 3 and 4 still hold moved-from
    // elements and are assigned, while 5 and 6 are raw and are constructed.
    for (INT_PTR i = nIndex; i < nIndex + nCount; ++i) {
        if (i >= size)
            ::new (static_cast<void*>(data + i)) TYPE(copy);
        else
            data[i] = copy;
    }
    m_nSize += nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
    if (pNewArray == nullptr || nStartIndex < 0)
        AfxThrowInvalidArgException();
    const CArray source(*pNewArray); // the source may be this array
    if (source.m_nSize == 0)
        return;
    // Opens the gap by inserting the first element as often as needed; the loop then assigns each
    // element its real value.
    InsertAt(nStartIndex, source.m_pData[0], source.m_nSize);
    for (INT_PTR i = 0; i < source.m_nSize; ++i)
        m_pData[nStartIndex + i] = source.m_pData[i];
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    // The end is tested by subtraction, as nIndex + nCount could overflow for large arguments.
    if (nIndex < 0 || nCount < 0 || nIndex > m_nSize - nCount)
        AfxThrowInvalidArgException();
    // Closes the gap by moving the tail down, then destroys the last nCount slots, which are the
    // ones left over. With size 6, nIndex 1 and nCount 2, elements 3 to 5 move to 1 to 3, and
    // slots 4 and 5 are destroyed. The capacity stays.
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    std::destroy_n(m_pData + m_nSize - nCount, nCount);
    m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
    if constexpr (std::is_pointer_v<TYPE>)
        AfxThrowNotSupportedException();
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nSize));
        afx_detail::StoreElements(ar, m_pData, m_nSize);
        return;
    }
    const DWORD_PTR count = ar.ReadCount();
    // Must come before SetSize: a damaged count would otherwise ask for a huge allocation.
    ar.CheckCount(count, afx_detail::MinStoredSize<TYPE>());
    // Read into a fresh array, so a failure keeps what was here.
    CArray loaded;
    loaded.SetSize(INT_PTR(count));
    afx_detail::LoadElements(ar, loaded.m_pData, loaded.m_nSize);
    // Replaces the old contents, which loaded then destroys. m_nGrowBy is not exchanged and stays
    // as it was set here.
    std::swap(m_pData, loaded.m_pData);
    std::swap(m_nSize, loaded.m_nSize);
    std::swap(m_nMaxSize, loaded.m_nMaxSize);
}

// The named arrays of the framework.
class PLATFORM_MFC_API CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
};
class PLATFORM_MFC_API CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
};
class PLATFORM_MFC_API CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
};
class PLATFORM_MFC_API CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};
class PLATFORM_MFC_API CStringArray : public CArray<CString, LPCTSTR> {
    DECLARE_SERIAL(CStringArray)
};
// Pointer arrays hold pointers the caller owns; Serialize throws
// CNotSupportedException.
class PLATFORM_MFC_API CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
};
class PLATFORM_MFC_API CObArray : public CArray<CObject*, CObject*> {
    DECLARE_SERIAL(CObArray)
};

// ---------------------------------------------------------------------------

namespace afx_detail {

// Node storage for lists and maps: blocks of nBlockSize nodes, reused through
// a free chain and released together.
class PLATFORM_MFC_API NodeBlocks {
public:
    explicit NodeBlocks(size_t nodeSize, INT_PTR nBlockSize);
    ~NodeBlocks();
    NodeBlocks(const NodeBlocks&) = delete;
    NodeBlocks& operator=(const NodeBlocks&) = delete;

    // Gives raw memory for one node; the caller constructs the object in it.
    void* Take();
    // Takes back the memory of one node, whose object the caller must already have destroyed.
    void Give(void* node);
    // Frees every block; the nodes must have been destroyed.
    void FreeAll();

private:
    struct Block;
    // Laid over the memory of an unused node, so a node must have room for at least one pointer.
    // CNode and CAssoc do, as each starts with one.
    struct FreeNode {
        FreeNode* next;
    };
    size_t m_nodeSize;
    size_t m_blockSize;
    Block* m_blocks = nullptr;
    FreeNode* m_free = nullptr;
};

} // namespace afx_detail

template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject {
protected:
    // NewNode fills this as an aggregate in member order, so the order of the fields must not
    // change without it.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    explicit CList(INT_PTR nBlockSize = 10) : m_blocks(sizeof(CNode), nBlockSize) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    // The nodes are destroyed here, while m_blocks still exists; as a member it goes only after
    // this body.
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The ends of an empty list throw CInvalidArgException.
    TYPE& GetHead() { return Need(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return Need(m_pNodeHead)->data; }
    TYPE& GetTail() { return Need(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return Need(m_pNodeTail)->data; }
    TYPE RemoveHead();
    TYPE RemoveTail();
    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(m_pNodeHead, newElement, true); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(m_pNodeTail, newElement, true); }
    void AddHead(CList* pNewList);
    void AddTail(CList* pNewList);
    void RemoveAll();

    POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
    POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
    // The element at rPosition; rPosition moves on (null past the end).
    TYPE& GetNext(POSITION& rPosition) { return Step(rPosition, true)->data; }
    const TYPE& GetNext(POSITION& rPosition) const { return Step(rPosition, true)->data; }
    TYPE& GetPrev(POSITION& rPosition) { return Step(rPosition, false)->data; }
    const TYPE& GetPrev(POSITION& rPosition) const { return Step(rPosition, false)->data; }
    TYPE& GetAt(POSITION position) { return Node(position)->data; }
    const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { Node(pos)->data = newElement; }
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
        return InsertBefore(Node(position), newElement, false);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
        return InsertAfter(Node(position), newElement, false);
    }

    // The first element equal to searchValue after startAfter (from the
    // head when null); null when there is none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
    // The nIndex-th element from the head; null outside the list.
    POSITION FindIndex(INT_PTR nIndex) const;

    void Serialize(CArchive& ar) override;

protected:
    // A POSITION is the node's address. Nodes do not move, so a position survives inserts and the
    // removal of other elements, but is dead once its own element is removed.
    static POSITION Pos(CNode* node) { return reinterpret_cast<POSITION>(node); }
    // Only null is caught; a position of a removed element or of another list is not detected.
    static CNode* Node(POSITION pos) {
        if (pos == nullptr)
            AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(pos);
    }
    static CNode* Need(CNode* node) {
        if (node == nullptr)
            AfxThrowInvalidArgException();
        return node;
    }
    // Moves the position on before the element is handed out, so a caller walking the list may
    // remove the element it has just received.
    static CNode* Step(POSITION& rPosition, bool forward) {
        CNode* node = Node(rPosition);
        rPosition = Pos(forward ? node->pNext : node->pPrev);
        return node;
    }
    CNode* NewNode(ARG_TYPE value, CNode* prev, CNode* next);
    void FreeNode(CNode* node);
    // atEnd tells an AddHead on an empty list, where a null next is right, from a caller's missing
    // position, which throws. InsertAfter uses it the same way for AddTail.
    POSITION InsertBefore(CNode* next, ARG_TYPE newElement, bool atEnd);
    POSITION InsertAfter(CNode* prev, ARG_TYPE newElement, bool atEnd);

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
    afx_detail::NodeBlocks m_blocks;
};

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(ARG_TYPE value, CNode* prev,
                                                                      CNode* next) {
    // The neighbours are not yet linked to the node, so when copying the value throws, giving back
    // the memory is all it takes to leave the list unchanged.
    void* memory = m_blocks.Take();
    try {
        return ::new (memory) CNode{next, prev, TYPE(value)};
    } catch (...) {
        m_blocks.Give(memory);
        throw;
    }
}

// The node must already be unlinked. When the last one goes, RemoveAll has nothing left to destroy
// and only releases the blocks, so an emptied list holds no node memory.
template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::FreeNode(CNode* node) {
    node->~CNode();
    m_blocks.Give(node);
    if (--m_nCount == 0)
        RemoveAll();
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(CNode* next, ARG_TYPE newElement, bool atEnd) {
    if (next == nullptr && !atEnd)
        AfxThrowInvalidArgException();
    // The node's own links are complete before any neighbour points to it. Without a predecessor
    // the new node becomes the head.
    CNode* node = NewNode(newElement, next ? next->pPrev : nullptr, next);
    if (next == nullptr) {
        m_pNodeHead = m_pNodeTail = node;
    } else {
        if (next->pPrev)
            next->pPrev->pNext = node;
        else
            m_pNodeHead = node;
        next->pPrev = node;
    }
    ++m_nCount;
    return Pos(node);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(CNode* prev, ARG_TYPE newElement, bool atEnd) {
    if (prev == nullptr && !atEnd)
        AfxThrowInvalidArgException();
    CNode* node = NewNode(newElement, prev, prev ? prev->pNext : nullptr);
    if (prev == nullptr) {
        m_pNodeHead = m_pNodeTail = node;
    } else {
        if (prev->pNext)
            prev->pNext->pPrev = node;
        else
            m_pNodeTail = node;
        prev->pNext = node;
    }
    ++m_nCount;
    return Pos(node);
}

template <class TYPE, class ARG_TYPE> TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
    CNode* node = Need(m_pNodeHead);
    // The value must leave the node first, as RemoveAt destroys it.
    TYPE value(std::move(node->data));
    RemoveAt(Pos(node));
    return value;
}

template <class TYPE, class ARG_TYPE> TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
    CNode* node = Need(m_pNodeTail);
    TYPE value(std::move(node->data));
    RemoveAt(Pos(node));
    return value;
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::AddHead(CList* pNewList) {
    // A list of two or more elements added to itself would go on meeting the elements just added
    // and never end.
    if (pNewList == nullptr || pNewList == this)
        AfxThrowInvalidArgException();
    // Walks from the tail because each AddHead puts its element in front. Adding {1, 2} to {3}
    // gives {2, 3} and then {1, 2, 3}, so the order is kept. The other list is only copied from.
    for (POSITION pos = pNewList->GetTailPosition(); pos;)
        AddHead(pNewList->GetPrev(pos));
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::AddTail(CList* pNewList) {
    if (pNewList == nullptr || pNewList == this)
        AfxThrowInvalidArgException();
    for (POSITION pos = pNewList->GetHeadPosition(); pos;)
        AddTail(pNewList->GetNext(pos));
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::RemoveAll() {
    for (CNode* node = m_pNodeHead; node;) {
        // Read before the destructor ends the node's life. The memory is not given back node by
        // node, as FreeAll releases it all afterwards.
        CNode* next = node->pNext;
        node->~CNode();
        node = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
    m_blocks.FreeAll();
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
    CNode* node = Node(position);
    (node->pPrev ? node->pPrev->pNext : m_pNodeHead) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_pNodeTail) = node->pPrev;
    FreeNode(node);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
    // Null is a valid start here, so Node and its check are not used. The search begins behind
    // startAfter, so passing each result back in visits all the matches in turn.
    CNode* node = startAfter ? reinterpret_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
    for (; node; node = node->pNext)
        if (node->data == searchValue)
            return Pos(node);
    return nullptr;
}

template <class TYPE, class ARG_TYPE> POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    // Follows the links from the head, so the cost grows with nIndex; an index loop over the list
    // takes quadratic time, where GetNext would not.
    CNode* node = m_pNodeHead;
    while (nIndex--)
        node = node->pNext;
    return Pos(node);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
    if constexpr (std::is_pointer_v<TYPE>)
        AfxThrowNotSupportedException();
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nCount));
        // One element at a time, but in the same form as CArray: a list and an array of the same
        // type and contents store the same bytes.
        for (CNode* node = m_pNodeHead; node; node = node->pNext)
            afx_detail::StoreElements(ar, &node->data, 1);
        return;
    }
    const DWORD_PTR count = ar.ReadCount();
    ar.CheckCount(count, afx_detail::MinStoredSize<TYPE>());
    // Loaded elements are added behind those already in the list, where CArray replaces its
    // contents. If the data ends early, the elements read so far stay.
    for (DWORD_PTR i = 0; i < count; ++i) {
        TYPE value{};
        afx_detail::LoadElements(ar, &value, 1);
        AddTail(value);
    }
}

class PLATFORM_MFC_API CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
// Holds pointers the caller owns; RemoveAll deletes nothing.
class PLATFORM_MFC_API CObList : public CList<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
class PLATFORM_MFC_API CStringList : public CList<CString, LPCTSTR> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

// ---------------------------------------------------------------------------

template <class ARG_KEY> inline UINT HashKey(ARG_KEY key) {
    // Integers and pointers: a multiplicative mix of all their bits.
    uint64_t value;
    if constexpr (std::is_pointer_v<ARG_KEY>)
        value = uint64_t(reinterpret_cast<uintptr_t>(key));
    else
        value = uint64_t(key);
    value *= 0x9E3779B97F4A7C15ull;
    // Takes the upper half because the low bits of a product depend only on the low bits of the
    // key, and CMap picks the bucket by the low bits of the hash. Pointers that are multiples of
    // 16 would otherwise all fall into bucket 0 of a 16-bucket table.
    return UINT(value >> 32);
}
PLATFORM_MFC_API UINT HashString(std::string_view text);
// Without this the general version would hash the address, and equal texts at two addresses would
// not find each other. CMap calls HashKey with its exact ARG_KEY, so each way of passing a string
// has its own specialisation.
template <> inline UINT HashKey<LPCTSTR>(LPCTSTR key) {
    return HashString(key ? key : "");
}
template <> inline UINT HashKey<const CString&>(const CString& key) {
    return HashString(key.str());
}
template <> inline UINT HashKey<CString>(CString key) {
    return HashString(key.str());
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
protected:
    // The full hash is kept so that Rehash can place the pair without hashing the key again, and
    // Find can skip most unequal keys without comparing them.
    struct CAssoc {
        CAssoc* pNext;
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) : m_blocks(sizeof(CAssoc), nBlockSize) {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        const CAssoc* assoc = Find(key, HashKey<ARG_KEY>(key));
        if (!assoc)
            return FALSE;
        rValue = assoc->value;
        return TRUE;
    }
    // The value of key, made (value-initialised) when absent.
    VALUE& operator[](ARG_KEY key);
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll();

    // Walks the pairs in no particular order.
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sizes the table for about hashSize pairs; only while the map is empty.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);

    void Serialize(CArchive& ar) override;

protected:
    // Stands for a walk not yet begun; it is neither null, which means the end, nor the address of
    // a node.
    static inline POSITION const BEFORE_START_POSITION = reinterpret_cast<POSITION>(intptr_t(-1));

    CAssoc* Find(ARG_KEY key, UINT hash) const {
        // There is no table before the first insert or after RemoveAll, unless InitHashTable has
        // made one.
        if (!m_pHashTable)
            return nullptr;
        // The size is a power of two, so the mask gives the remainder: hash 0x2B in 16 buckets
        // goes to bucket 11.
        for (CAssoc* assoc = m_pHashTable[hash & (m_nHashTableSize - 1)]; assoc; assoc = assoc->pNext)
            if (assoc->nHashValue == hash && assoc->key == key)
                return assoc;
        return nullptr;
    }
    void Rehash(UINT newSize);

    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 16; // a power of two
    INT_PTR m_nCount = 0;
    afx_detail::NodeBlocks m_blocks;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Rehash(UINT newSize) {
    // Allocated before the old table is touched, so a failure leaves the map as it was. newSize
    // must be a power of two for the mask to work.
    CAssoc** table = static_cast<CAssoc**>(afx_detail::AllocateElements(newSize, sizeof(CAssoc*)));
    std::memset(static_cast<void*>(table), 0, sizeof(CAssoc*) * newSize);
    if (m_pHashTable) {
        for (UINT i = 0; i < m_nHashTableSize; ++i) {
            for (CAssoc* assoc = m_pHashTable[i]; assoc;) {
                CAssoc* next = assoc->pNext;
                // Relinks the existing node at the front of its new chain. Hash 0x13 moves from
                // bucket 3 of 16 to bucket 19 of 32. The order of the pairs in a walk changes with
                // it.
                CAssoc*& head = table[assoc->nHashValue & (newSize - 1)];
                assoc->pNext = head;
                head = assoc;
                assoc = next;
            }
        }
        afx_detail::FreeElements(m_pHashTable);
    }
    m_pHashTable = table;
    m_nHashTableSize = newSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT hashSize, BOOL bAllocNow) {
    if (m_nCount != 0)
        return;
    // Rounds up to a power of two between 16 and 2^30: a hashSize of 100 gives 128.
    UINT size = 16;
    while (size < hashSize && size < (1u << 30))
        size <<= 1;
    afx_detail::FreeElements(m_pHashTable);
    m_pHashTable = nullptr;
    m_nHashTableSize = size;
    if (bAllocNow)
        Rehash(size);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
    const UINT hash = HashKey<ARG_KEY>(key);
    if (CAssoc* assoc = Find(key, hash))
        return assoc->value;
    // Growing comes before the new node is made, so a failed allocation adds nothing. The table
    // doubles once there are as many pairs as buckets: the 17th pair turns 16 buckets into 32.
    if (!m_pHashTable)
        Rehash(m_nHashTableSize);
    else if (UINT_PTR(m_nCount) >= m_nHashTableSize && m_nHashTableSize < (1u << 30))
        Rehash(m_nHashTableSize * 2);
    void* memory = m_blocks.Take();
    CAssoc* assoc;
    try {
        assoc = ::new (memory) CAssoc{nullptr, hash, KEY(key), VALUE()};
    } catch (...) {
        m_blocks.Give(memory);
        throw;
    }
    // Worked out only now, because the table and its size may have changed above.
    CAssoc*& head = m_pHashTable[hash & (m_nHashTableSize - 1)];
    assoc->pNext = head;
    head = assoc;
    ++m_nCount;
    return assoc->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
    if (!m_pHashTable)
        return FALSE;
    const UINT hash = HashKey<ARG_KEY>(key);
    // link is the pointer that leads to the current node, either the bucket itself or the previous
    // node's pNext, so unlinking needs no special case for the first node.
    for (CAssoc** link = &m_pHashTable[hash & (m_nHashTableSize - 1)]; *link; link = &(*link)->pNext) {
        CAssoc* assoc = *link;
        if (assoc->nHashValue == hash && assoc->key == key) {
            *link = assoc->pNext;
            assoc->~CAssoc();
            m_blocks.Give(assoc);
            // RemoveAll frees the table that link may point into, so the loop must not go on after
            // it. m_nHashTableSize is kept, and the next insert makes a table of the same size.
            if (--m_nCount == 0)
                RemoveAll();
            return TRUE;
        }
    }
    return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() {
    if (m_pHashTable) {
        for (UINT i = 0; i < m_nHashTableSize; ++i)
            for (CAssoc* assoc = m_pHashTable[i]; assoc;) {
                CAssoc* next = assoc->pNext;
                assoc->~CAssoc();
                assoc = next;
            }
        afx_detail::FreeElements(m_pHashTable);
        m_pHashTable = nullptr;
    }
    m_nCount = 0;
    m_blocks.FreeAll();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey,
                                                        VALUE& rValue) const {
    // Null is the position after the last pair, so asking once more after the end throws.
    if (rNextPosition == nullptr || !m_pHashTable)
        AfxThrowInvalidArgException();
    CAssoc* assoc;
    if (rNextPosition == BEFORE_START_POSITION) {
        // Ends without a bound because GetStartPosition gives this position only for a map that
        // has pairs.
        UINT i = 0;
        while (!m_pHashTable[i])
            ++i;
        assoc = m_pHashTable[i];
    } else {
        assoc = reinterpret_cast<CAssoc*>(rNextPosition);
    }
    // The next pair is the rest of this chain or else the head of the next filled bucket. As it is
    // found now, the pair returned may be removed before the next call. An insert may rehash,
    // though, and the walk could then miss pairs or repeat them.
    CAssoc* next = assoc->pNext;
    for (UINT i = (assoc->nHashValue & (m_nHashTableSize - 1)) + 1; !next && i < m_nHashTableSize; ++i)
        next = m_pHashTable[i];
    rNextPosition = reinterpret_cast<POSITION>(next);
    rKey = assoc->key;
    rValue = assoc->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive& ar) {
    if constexpr (std::is_pointer_v<KEY> || std::is_pointer_v<VALUE>)
        AfxThrowNotSupportedException();
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nCount));
        // An empty map may have no table; the count 0 is then all that is stored.
        if (!m_pHashTable)
            return;
        // Pairs go out in bucket order, key before value, so maps with equal contents may give
        // different bytes.
        for (UINT i = 0; i < m_nHashTableSize; ++i)
            for (CAssoc* assoc = m_pHashTable[i]; assoc; assoc = assoc->pNext) {
                afx_detail::StoreElements(ar, &assoc->key, 1);
                afx_detail::StoreElements(ar, &assoc->value, 1);
            }
        return;
    }
    const DWORD_PTR count = ar.ReadCount();
    ar.CheckCount(count, afx_detail::MinStoredSize<KEY>() + afx_detail::MinStoredSize<VALUE>());
    // Pairs are merged into what the map holds: a key already present takes the loaded value, and
    // of two equal keys in the data the later wins.
    for (DWORD_PTR i = 0; i < count; ++i) {
        KEY key{};
        VALUE value{};
        afx_detail::LoadElements(ar, &key, 1);
        afx_detail::LoadElements(ar, &value, 1);
        (*this)[key] = value;
    }
}

// Pointer maps hold pointers the caller owns; Serialize throws
// CNotSupportedException.
class PLATFORM_MFC_API CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
// Keys are passed as LPCTSTR but kept as CString, so the map has its own copy of the text and the
// caller's buffer need not outlive the call.
class PLATFORM_MFC_API CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
class PLATFORM_MFC_API CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
    DECLARE_SERIAL(CMapStringToOb)
public:
    explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
class PLATFORM_MFC_API CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

} // namespace plat
