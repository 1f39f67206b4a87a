// Tagged fields and tag lists of image files.
#include <toolbase/BitmapTag.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Holds typed, counted field values of image files and lists of them keyed by number. The table
// pairs a type with its item size and its number in files, and the lookups in both directions read
// it. A tag owns one malloc buffer of count times item size; its constructors do not report a
// failed allocation, so a null data pointer is the sign to test. The list builds entries by hand
// in raw storage, and additions pass through MergeTag, which keeps one entry per id.
struct TagTypeRow {
    HVBitmapTag::TAG_DATA_TYPE type;
    size_t itemSize;
    int fileType;
};

const TagTypeRow kTagTypes[] = {
    {HVBitmapTag::TAG_BYTE, 1, 1},       {HVBitmapTag::TAG_ASCII, 1, 2},  {HVBitmapTag::TAG_SBYTE, 1, 6},
    {HVBitmapTag::TAG_UNDEFINED, 1, 7},  {HVBitmapTag::TAG_SHORT, 2, 3},  {HVBitmapTag::TAG_SSHORT, 2, 8},
    {HVBitmapTag::TAG_LONG, 4, 4},       {HVBitmapTag::TAG_SLONG, 4, 9},  {HVBitmapTag::TAG_RATIONAL, 8, 5},
    {HVBitmapTag::TAG_SRATIONAL, 8, 10}, {HVBitmapTag::TAG_FLOAT, 4, 11}, {HVBitmapTag::TAG_DOUBLE, 8, 12},
};

const TagTypeRow* RowOfType(HVBitmapTag::TAG_DATA_TYPE type) {
    for (const TagTypeRow& row : kTagTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}

} // namespace

size_t HVBitmapTag::ItemSize(TAG_DATA_TYPE type) {
    const TagTypeRow* row = RowOfType(type);
    return row ? row->itemSize : 0;
}

// An unlisted type gives 7, the number of TAG_UNDEFINED, and TypeOfFileType answers an unlisted
// number with that same type, so neither lookup has a failure result.
int HVBitmapTag::FileTypeOf(TAG_DATA_TYPE type) {
    const TagTypeRow* row = RowOfType(type);
    return row ? row->fileType : 7;
}

HVBitmapTag::TAG_DATA_TYPE HVBitmapTag::TypeOfFileType(int fileType) {
    for (const TagTypeRow& row : kTagTypes)
        if (row.fileType == fileType)
            return row.type;
    return TAG_UNDEFINED;
}

HVBitmapTag::HVBitmapTag() : m_type(TAG_UNDEFINED), m_count(0), m_size(0), m_data(nullptr) {}

HVBitmapTag::HVBitmapTag(TAG_DATA_TYPE type, unsigned int count) : m_data(nullptr) {
    Initialize(type, count);
}

HVBitmapTag::HVBitmapTag(const HVBitmapTag& other) : m_data(nullptr) {
    CopyFrom(other);
}

HVBitmapTag& HVBitmapTag::operator=(const HVBitmapTag& other) {
    if (this != &other) {
        FreeDataMemory();
        CopyFrom(other);
    }
    return *this;
}

HVBitmapTag::~HVBitmapTag() {
    FreeDataMemory();
}

// The old contents are discarded and the new buffer is not cleared. A result of 0 means malloc
// failed, with the new type and count already set.
int HVBitmapTag::Redefine(TAG_DATA_TYPE type, unsigned int count) {
    FreeDataMemory();
    Initialize(type, count);
    return m_data != nullptr ? 1 : 0;
}

// Does not free an earlier buffer, so the caller must have released it or never had one.
void HVBitmapTag::Initialize(TAG_DATA_TYPE type, unsigned int count) {
    m_type = type;
    m_count = count;
    m_size = CalcDataSize();
    // A buffer of at least one byte, so an empty tag still has one.
    m_data = static_cast<unsigned char*>(std::malloc(m_size > 0 ? m_size : 1));
}

size_t HVBitmapTag::CalcDataSize() const {
    // Three TAG_RATIONAL items take 3 * 8 = 24 bytes. An unlisted type has item size 0 and so
    // gives 0.
    return static_cast<size_t>(m_count) * ItemSize(m_type);
}

void HVBitmapTag::FreeDataMemory() {
    std::free(m_data);
    m_data = nullptr;
}

// Overwrites m_data without freeing it, so an assignment frees first. A source without a buffer is
// copied as such and counts as success; false means that malloc failed.
bool HVBitmapTag::CopyFrom(const HVBitmapTag& other) {
    m_type = other.m_type;
    m_count = other.m_count;
    m_size = other.m_size;
    m_data = nullptr;
    if (other.m_data == nullptr)
        return true;
    m_data = static_cast<unsigned char*>(std::malloc(m_size > 0 ? m_size : 1));
    if (m_data == nullptr)
        return false;
    std::memcpy(m_data, other.m_data, m_size);
    return true;
}

// ---- the list ----

HVBitmapTagList::HVBitmapTagList() : m_entries(nullptr), m_count(0), m_capacity(0) {}

// Delegating sets the empty state first, which MergeTag needs in order to grow the array from
// nothing.
HVBitmapTagList::HVBitmapTagList(const HVBitmapTagList& other) : HVBitmapTagList() {
    CopyFrom(other);
}

HVBitmapTagList& HVBitmapTagList::operator=(const HVBitmapTagList& other) {
    if (this != &other) {
        RemoveAll();
        CopyFrom(other);
    }
    return *this;
}

HVBitmapTagList::~HVBitmapTagList() {
    RemoveAll();
}

bool HVBitmapTagList::CopyFrom(const HVBitmapTagList& other) {
    for (unsigned int i = 0; i < other.m_count; ++i)
        if (!MergeTag(other.m_entries[i].tag, other.m_entries[i].id))
            return false;
    return true;
}

int HVBitmapTagList::GetTagID(unsigned int index) const {
    return index < m_count ? m_entries[index].id : 0;
}

HVBitmapTag HVBitmapTagList::GetTag(unsigned int index) {
    return index < m_count ? m_entries[index].tag : HVBitmapTag();
}

const HVBitmapTag* HVBitmapTagList::GetTagPtr(unsigned int index) const {
    // Points into the entry array, so growing or emptying the list makes the pointer invalid.
    return index < m_count ? &m_entries[index].tag : nullptr;
}

bool HVBitmapTagList::Grow() {
    // The capacity runs 0, 1, 2, 4, 8, so repeated additions seldom move the array.
    const unsigned int capacity = m_capacity == 0 ? 1 : m_capacity * 2;
    auto* entries = static_cast<Entry*>(std::malloc(sizeof(Entry) * capacity));
    if (entries == nullptr)
        return false;
    for (unsigned int i = 0; i < m_count; ++i) {
        new (&entries[i]) Entry(m_entries[i]);
        m_entries[i].~Entry();
    }
    std::free(m_entries);
    m_entries = entries;
    m_capacity = capacity;
    return true;
}

int HVBitmapTagList::MergeTag(const HVBitmapTag& tag, int tagId) {
    // Copying up front shows a lack of memory before the list is changed. The copy constructor
    // returns no status, so the two data pointers are compared.
    HVBitmapTag copy(tag);
    if (tag.GetDataPtr() != nullptr && copy.GetDataPtr() == nullptr)
        return 0;
    for (unsigned int i = 0; i < m_count; ++i) {
        if (m_entries[i].id == tagId) {
            m_entries[i].tag = copy;
            // A tag that had no data to begin with is a success, not a failed copy.
            return tag.GetDataPtr() == nullptr || m_entries[i].tag.GetDataPtr() != nullptr ? 1 : 0;
        }
    }
    if (m_count == m_capacity && !Grow())
        return 0;
    new (&m_entries[m_count]) Entry{tagId, copy};
    // The count is raised last, so an entry whose data could not be copied is destroyed and never
    // counts as part of the list.
    if (tag.GetDataPtr() != nullptr && m_entries[m_count].tag.GetDataPtr() == nullptr) {
        m_entries[m_count].~Entry();
        return 0;
    }
    ++m_count;
    return 1;
}

// Tags of the other list replace those with the same id here. A failure stops the loop, and the
// tags merged before it stay.
int HVBitmapTagList::MergeTagList(const HVBitmapTagList& other) {
    for (unsigned int i = 0; i < other.m_count; ++i)
        if (!MergeTag(other.m_entries[i].tag, other.m_entries[i].id))
            return 0;
    return 1;
}

void HVBitmapTagList::RemoveAll() {
    // The entries were made by placement new in malloc storage, so free alone would leak their
    // data buffers.
    for (unsigned int i = 0; i < m_count; ++i)
        m_entries[i].~Entry();
    std::free(m_entries);
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
}
