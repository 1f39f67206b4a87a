// Tagged fields of image files: one field as a typed array of items, and a
// set of fields keyed by their numeric tag id. The bytes are kept in the
// machine's order and never interpreted here.
#pragma once

#include <cstddef>

#include <toolbase/toolbase_export.h>

class TOOLBASE_API HVBitmapTag {
public:
    enum TAG_DATA_TYPE : int {
        TAG_BYTE = 1,
        TAG_ASCII = 2,
        TAG_SBYTE = 3,
        TAG_UNDEFINED = 4,
        TAG_SHORT = 5,
        TAG_SSHORT = 6,
        TAG_LONG = 7,
        TAG_SLONG = 8,
        TAG_RATIONAL = 9,
        TAG_SRATIONAL = 10,
        TAG_FLOAT = 11,
        TAG_DOUBLE = 12
    };

    HVBitmapTag();
    // A tag with an uninitialised buffer of count items.
    HVBitmapTag(TAG_DATA_TYPE type, unsigned int count);
    HVBitmapTag(const HVBitmapTag& other);
    HVBitmapTag& operator=(const HVBitmapTag& other);
    ~HVBitmapTag();

    // Drops the buffer and makes a new uninitialised one; 0 when memory runs out.
    int Redefine(TAG_DATA_TYPE type, unsigned int count);

    TAG_DATA_TYPE GetType() const { return m_type; }
    unsigned int GetItemCount() const { return m_count; }
    size_t GetSize() const { return m_size; }
    void* GetDataPtr() const { return m_data; }

    // The byte size of one item of the type, 0 for a value outside the list.
    static size_t ItemSize(TAG_DATA_TYPE type);
    // The field type number in the file, and back (an unknown file type is
    // TAG_UNDEFINED; TAG_UNDEFINED and unknown values are written as 7).
    static int FileTypeOf(TAG_DATA_TYPE type);
    static TAG_DATA_TYPE TypeOfFileType(int fileType);

private:
    void Initialize(TAG_DATA_TYPE type, unsigned int count);
    size_t CalcDataSize() const;
    void FreeDataMemory();
    bool CopyFrom(const HVBitmapTag& other);

    TAG_DATA_TYPE m_type;
    unsigned int m_count;
    size_t m_size;
    unsigned char* m_data;
};

class TOOLBASE_API HVBitmapTagList {
public:
    HVBitmapTagList();
    HVBitmapTagList(const HVBitmapTagList& other);
    HVBitmapTagList& operator=(const HVBitmapTagList& other);
    ~HVBitmapTagList();

    unsigned int GetNumItems() const { return m_count; }
    // Index past the count: id 0 and an empty tag.
    int GetTagID(unsigned int index) const;
    HVBitmapTag GetTag(unsigned int index);
    const HVBitmapTag* GetTagPtr(unsigned int index) const;

    // The entry with that id takes a copy of tag, else a new entry is
    // appended; 0 when memory runs out (the list keeps its entries).
    int MergeTag(const HVBitmapTag& tag, int tagId);
    // Merges every entry of other in its order; stops with 0 at the first failure.
    int MergeTagList(const HVBitmapTagList& other);
    void RemoveAll();

private:
    struct Entry {
        int id;
        HVBitmapTag tag;
    };
    bool Grow();
    bool CopyFrom(const HVBitmapTagList& other);

    Entry* m_entries;
    unsigned int m_count;
    unsigned int m_capacity;
};
