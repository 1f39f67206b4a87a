// Archive loading over a memory file: each record starts with a byte that
// picks what is read next (a string, a string array, a number array, a
// string map, a string list, a text line, plain numbers, or a counted
// block), so the fuzzer reaches every length and count check. A bad archive
// must end in the framework's own exceptions; anything else is a finding.
#include <platform/mfc/Afx.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace plat;

void ReadRecord(CArchive& ar, BYTE kind) {
    switch (kind % 8) {
    case 0: {
        CString s;
        ar >> s;
        break;
    }
    case 1: {
        CStringArray array;
        array.Serialize(ar);
        break;
    }
    case 2: {
        CDWordArray array;
        array.Serialize(ar);
        break;
    }
    case 3: {
        CMapStringToString map;
        map.Serialize(ar);
        break;
    }
    case 4: {
        CStringList list;
        list.Serialize(ar);
        break;
    }
    case 5: {
        CString line;
        ar.ReadString(line);
        break;
    }
    case 6: {
        int i;
        double d;
        WORD w;
        ar >> i >> d >> w;
        break;
    }
    case 7: {
        // What a loader of a byte block does: check the count, then size.
        const DWORD_PTR count = ar.ReadCount();
        ar.CheckCount(count, 1);
        std::vector<BYTE> block(count);
        ar.EnsureRead(block.data(), UINT(block.size()));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load, 256);
    try {
        BYTE kind;
        while (ar.Read(&kind, 1) == 1)
            ReadRecord(ar, kind);
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
