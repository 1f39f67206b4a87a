// The template library file: a count, then the templates' array records.
#include <widgetry/TemplateLibrary.h>

#include <cstdlib>

#include <platform/base/Files.h>
#include <platform/base/Library.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace template_library_file {

constexpr const char* kLibraryName = "template.lbt";
constexpr int kArchiveBuffer = 4096;

} // namespace template_library_file
using namespace template_library_file;

// Adds to out without clearing it. After a damaged result, out still holds the records read before
// the failure, so a caller wanting all or nothing passes a separate array.
LibraryRead ReadTemplateLibrary(const char* path, CTemplateArray& out) {
    plat::CFile file;
    if (path == nullptr || *path == 0 ||
        !file.Open(path, plat::CFile::modeRead | plat::CFile::shareDenyWrite))
        return LibraryRead::cannotOpen;
    try {
        plat::CArchive ar(&file, plat::CArchive::load, kArchiveBuffer);
        plat::DWORD count = 0;
        ar >> count;
        // Each record is read whole before it is kept, so a damaged one
        // leaves the templates before it; a count larger than the file
        // ends at its end.
        CMTXArray reading;
        for (plat::DWORD i = 0; i < count; ++i) {
            reading.Serialize(ar);
            out.Add(reading);
            // The same array serves every record, so it is emptied before the next one is read.
            reading.Empty();
        }
    } catch (plat::CException* e) {
        e->Delete();
        return LibraryRead::damaged;
    }
    return LibraryRead::ok;
}

// Stores everything in memory first, so a failure while storing returns before the file at path is
// opened.
bool WriteTemplateLibrary(const char* path, const CTemplateArray& templates, std::string& error) {
    plat::CMemFile memory;
    try {
        plat::CArchive ar(&memory, plat::CArchive::store, kArchiveBuffer);
        ar << plat::DWORD(templates.GetSize());
        for (plat::INT_PTR i = 0; i < templates.GetSize(); ++i)
            templates.GetAt(i).Store(ar);
        // Flushes the archive's buffer into the memory file; without it the last bytes would be
        // missing from the length taken below.
        ar.Close();
    } catch (plat::CException* e) {
        e->Delete();
        error = "the templates could not be stored";
        return false;
    }
    // Read before Detach, which gives the buffer away and leaves the memory file empty.
    const size_t size = size_t(memory.GetLength());
    plat::BYTE* bytes = memory.Detach();
    plat::ReplacingFile file;
    // Each step runs only if the one before it succeeded, so a failed write is not committed.
    const bool ok = file.Open(path, error) && file.Write(bytes, size, error) && file.Commit(error);
    // After Detach the buffer belongs to this function, on success and failure alike.
    std::free(bytes);
    return ok;
}

void DrawTemplateTile(plat::HDC hdc, const RECT& rect, const CMTXArray& t, bool selected, int kind) {
    // Recolouring and layout change the template, so they are done on a copy and the library's own
    // stays as it was.
    CMTXArray copy = t;
    HvcDeviceDC dc(hdc, kind, 0, 0);
    CMTXArray::SetEditMode(true);
    RECT r = rect;
    plat::FillRect(hdc, &r, plat::GetSysColorBrush(plat::COLOR_WINDOW));
    if (selected) {
        plat::FillRect(hdc, &r, plat::GetSysColorBrush(plat::COLOR_HIGHLIGHT));
        plat::DrawEdge(hdc, &r, plat::EDGE_SUNKEN, plat::BF_RECT);
        const plat::COLORREF text = plat::GetSysColor(plat::COLOR_HIGHLIGHTTEXT);
        copy.SetColor(text);
        dc.SetTextColor(text);
        dc.SetLineColor(text);
    } else {
        plat::DrawEdge(hdc, &r, plat::EDGE_RAISED, plat::BF_RECT);
    }
    // Centres by the sum of the edges: a tile from 75 to 150 and a copy 25 wide give (225 - 25) /
    // 2 = 100.
    const hvs::tagGPOINT at{((r.left + r.right) - copy.Width()) / 2,
                            ((r.top + r.bottom) - copy.Height()) / 2};
    copy.CalcPositions(dc, at, true);
    copy.Draw(dc, at, true);
    // The sub-text boxes are drawn from the anchor position, so the copy is laid out again from
    // there.
    const hvs::tagGPOINT anchor = copy.GetAnchorPos(at, false);
    copy.CalcPositions(dc, anchor, true);
    copy.DrawSubBoxes(dc, anchor, plat::CSize(0, 0), false);
}

// A configured path wins; otherwise the library is looked for beside the program module.
plat::CString TemplateLibraryPath() {
    const plat::CString& given = Globals().templateLibrary;
    if (!given.IsEmpty())
        return given;
    char module[4096] = {};
    const uint32_t n = plat::GetModuleFileName(plat::AfxGetInstanceHandle(), module, sizeof module);
    // A result that fills the buffer means the path was cut off, so the bare file name is used, as
    // it is when the call fails.
    if (n == 0 || n >= sizeof module)
        return plat::CString(kLibraryName);
    std::string folder(module, n);
    const size_t slash = folder.find_last_of("/\\");
    // Keeps the separator: "/a/b/prog" gives "/a/b/", ready for the file name.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return plat::CString((folder + kLibraryName).c_str());
}

} // namespace hvc
