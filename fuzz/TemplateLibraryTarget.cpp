// Template library files from outside: read as the library dialog and its
// import read them. Whatever the bytes, reading ends ok or damaged with the
// templates read so far, each of which must store again and read back to
// the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxFile.h>
#include <widgetry/TemplateLibrary.h>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::string Record(const hvc::CMTXArray& text) {
    plat::CMemFile memory;
    {
        plat::CArchive ar(&memory, plat::CArchive::store);
        text.Store(ar);
    }
    const size_t size = size_t(memory.GetLength());
    plat::BYTE* bytes = memory.Detach();
    std::string record(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, "template.lbt");
    hvc::CTemplateArray library;
    const hvc::LibraryRead read = hvc::ReadTemplateLibrary(path.c_str(), library);
    Check(read != hvc::LibraryRead::cannotOpen);
    if (library.GetSize() == 0)
        return 0;
    // What was kept is sound: it writes and reads back the same.
    std::string error;
    const std::string again = folder.Path() + "/again.lbt";
    Check(hvc::WriteTemplateLibrary(again.c_str(), library, error));
    hvc::CTemplateArray back;
    Check(hvc::ReadTemplateLibrary(again.c_str(), back) == hvc::LibraryRead::ok);
    Check(back.GetSize() == library.GetSize());
    for (plat::INT_PTR i = 0; i < back.GetSize(); ++i)
        Check(Record(back[i]) == Record(library[i]));
    return 0;
}
