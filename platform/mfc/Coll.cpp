/*
 * Supplies what the collection classes share: their run-time class information, raw memory for
 * elements, a pool of equal-sized nodes and a string hash. NodeBlocks allocates nodes in blocks
 * and keeps unused ones on a free list; Take pops from it, Give pushes back, and memory returns to
 * the heap only when FreeAll releases every block. These helpers handle raw memory, so
 * constructing and destroying the elements is up to the caller.
 */
#include <platform/mfc/AfxColl.h>

#include <cstdlib>

namespace plat {

IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

namespace afx_detail {

void* AllocateElements(size_t count, size_t size) {
    if (count == 0)
        return nullptr;
    // Without this test the product could wrap and yield a block far too small. size must not be
    // zero.
    if (count > SIZE_MAX / size)
        AfxThrowMemoryException();
    void* p = std::malloc(count * size);
    if (p == nullptr)
        AfxThrowMemoryException();
    return p;
}

// May move the block by a plain byte copy, so it suits only elements that survive that. On failure
// the old block stays valid.
void* ReallocateElements(void* p, size_t count, size_t size) {
    if (count > SIZE_MAX / size)
        AfxThrowMemoryException();
    void* moved = std::realloc(p, count * size);
    if (moved == nullptr)
        AfxThrowMemoryException(); // p is still the array's
    return moved;
}

void FreeElements(void* p) {
    std::free(p);
}

struct NodeBlocks::Block {
    Block* next;
};

// Rounds the node size up so that every node in a block is aligned and can hold a free-list link;
// with 16-byte alignment a 20-byte node takes 32. A block size of zero or less becomes 10.
NodeBlocks::NodeBlocks(size_t nodeSize, INT_PTR nBlockSize)
    : m_nodeSize((std::max(nodeSize, sizeof(FreeNode)) + alignof(std::max_align_t) - 1) /
                 alignof(std::max_align_t) * alignof(std::max_align_t)),
      m_blockSize(nBlockSize > 0 ? size_t(nBlockSize) : 10) {}

NodeBlocks::~NodeBlocks() {
    FreeAll();
}

void* NodeBlocks::Take() {
    if (m_free == nullptr) {
        const size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                              alignof(std::max_align_t);
        BYTE* memory = static_cast<BYTE*>(AllocateElements(1, header + m_nodeSize * m_blockSize));
        Block* block = reinterpret_cast<Block*>(memory);
        block->next = m_blocks;
        m_blocks = block;
        // Chain the new nodes so the first of the block is handed out first.
        for (size_t i = m_blockSize; i-- > 0;) {
            FreeNode* node = reinterpret_cast<FreeNode*>(memory + header + i * m_nodeSize);
            node->next = m_free;
            m_free = node;
        }
    }
    FreeNode* node = m_free;
    m_free = node->next;
    return node;
}

// The node's contents must already be destroyed, since the link overwrites its first bytes.
void NodeBlocks::Give(void* node) {
    FreeNode* free = static_cast<FreeNode*>(node);
    free->next = m_free;
    m_free = free;
}

// Also frees nodes still in use, without running destructors. The pool can be used again
// afterwards.
void NodeBlocks::FreeAll() {
    while (m_blocks) {
        Block* next = m_blocks->next;
        FreeElements(m_blocks);
        m_blocks = next;
    }
    m_free = nullptr;
}

} // namespace afx_detail

UINT HashString(std::string_view text) {
    // FNV-1a over the bytes, folded to 32 bits.
    uint64_t hash = 0xcbf29ce484222325ull;
    // Read as unsigned char, so bytes from 0x80 up are not sign-extended into the hash.
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    return UINT(hash ^ (hash >> 32));
}

} // namespace plat
