// widgetry's pictures for hvhost gallery: the report window, and the
// previews of the attribute tables the shipped attribute file holds.
#include <memory>
#include <string>

#include "GalleryAdditions.h"
#include "Session.h"
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/Bundles.h>
#include <widgetry/HvcDC.h>
#include <widgetry/Report.h>
#include <widgetry/widgetry.h>

namespace hvhost {
namespace {

// Empties this thread's message queue without waiting. The limit of 100000 ends the loop even if a
// window keeps producing messages.
void Pump() {
    plat::MSG msg;
    for (int guard = 0; guard < 100000 && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE); ++guard) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
}

// Formatting calls and text alternate on one stream: a setting holds for what is written after it,
// so each one is reset once its line is done.
void WriteSampleReport(hvc::CReport& r) {
    r.SetFont("宋体", 134, 0);
    r.SetTextHeight(300);
    r.Bold(true);
    r << "网格报告\n";
    r.Bold(false);
    r.SetTextHeight(200);
    // Two stops, because the Nodes line has two tabs; the other tabbed lines use just the first.
    const long tabs[] = {2880, 4320};
    r.SetTabStops(tabs, 2);
    r << "Method:\tkriging\n";
    r << "Nodes:\t50 x 50\t2500\n";
    r << "Area:\t1.25 km";
    r.Superscript();
    r << "2";
    // Puts the baseline and the height back after the raised "2", so that the lines below are
    // ordinary text again.
    r.SetTextBaseline(0);
    r.SetTextHeight(200);
    r << "\n";
    // Colours are laid out as 0x00BBGGRR, so this is red at 192.
    r.SetTextColor(0x0000C0);
    r.Italicize(true);
    r << "Residuals above 3 sigma: 4\n";
    r.Italicize(false);
    r.SetTextColor(0);
    r.Printf("Mean residual:\t%.4f\n", -0.0125);
}

bool ReportFramePicture(const std::string& path, std::string& error) {
    // Created before the session and so destroyed after it, and only when no application object
    // exists yet.
    std::unique_ptr<plat::CWinApp> app;
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    widgetry::Session session;
    if (HVGetCallerInstancePtr() == nullptr && !session.Start("gallery", "", error))
        return false;
    bool ok = false;
    try {
        // Kept outside the inner block because the document is closed after the report object is
        // gone.
        hvc::CReportDoc* doc = nullptr;
        {
            hvc::CReport report(RECT{0, 0, 560, 300}, true);
            doc = report.GetDocument();
            report.SetFileTitle("Report");
            WriteSampleReport(report);
            // Buffered text has to reach the window before the queue is emptied and the window
            // painted; saved earlier, the picture could miss the last lines.
            report.flush();
            Pump();
            plat::UpdateAllWindows();
            ok = plat::SaveWindowAsPng(report.GetFrame()->GetSafeHwnd(), path, error);
        }
        // Comes after the inner block, so the report's destructor has run while its document still
        // existed.
        doc->OnCloseDocument();
    } catch (plat::CException* e) {
        e->Delete();
        error = "the report window failed";
        return false;
    }
    return ok;
}

// One row a table: swatches of the fill patterns, the stock hatches, and
// the line styles, each with its name.
bool PreviewsPicture(const std::string& path, std::string& error) {
    widgetry::Session session;
    // Unlike ReportFramePicture, this starts its session without first looking for a caller
    // instance.
    if (!session.Start("gallery", "", error))
        return false;
    hvc::SetDisplayLogPerInch(plat::CSize(96, 96));
    // 72 * 8 + 16 = 592 pixels, which leaves a margin of 8 on either side.
    constexpr int kCell = 72, kColumns = 8, kWidth = kCell * kColumns + 16;
    hvc::HvcGlobals& g = hvc::Globals();
    int patterns = g.fillPatternTable.GetCount(0), lines = g.lineStyleTable.GetCount();
    // The extra row makes room for the eight stock patterns. With 10 patterns, (10 + 7) / 8 + 1 =
    // 3 rows hold all 18 swatches.
    int patternRows = (patterns + kColumns - 1) / kColumns + 1;
    // 92 pixels for a row of patterns and 22 for a line style. 10 patterns and 4 table styles give
    // 16 + 276 + 220 + 16 = 528.
    int height = 16 + patternRows * (kCell + 20) + (lines + 6) * 22 + 16;
    plat::HDC mem = plat::CreateCompatibleDC(nullptr);
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    plat::HBITMAP bitmap = plat::CreateDIBSection(mem, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap that was selected before is remembered, as it must go back before the new one can
    // be deleted.
    plat::HGDIOBJ old = plat::SelectObject(mem, bitmap);
    RECT all{0, 0, kWidth, height};
    plat::FillRect(mem, &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    plat::SetBkMode(mem, plat::TRANSPARENT);
    auto label = [&](int x, int y, int w, const std::string& text) {
        RECT r{x, y, x + w, y + 18};
        plat::DrawText(mem, text.c_str(), -1, &r,
                       plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
    };
    int y = 8;
    // The table's patterns, then the eight stock ones.
    for (int i = -8; i < patterns; ++i) {
        // Negative i are the stock patterns, placed after the table's own. With 10 patterns, i =
        // -8 lands in slot 10 with code -1, and i = -1 in slot 17 with code -8.
        int slot = i < 0 ? patterns + (i + 8) : i;
        int x = 8 + (slot % kColumns) * kCell, top = y + (slot / kColumns) * (kCell + 20);
        RECT swatch{x + 6, top, x + kCell - 6, top + kCell - 12};
        int code = i < 0 ? -(i + 9) : i;
        plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, 0x808080);
        plat::HGDIOBJ oldPen = plat::SelectObject(mem, pen);
        plat::HGDIOBJ oldBrush = plat::SelectObject(mem, plat::GetStockObject(plat::NULL_BRUSH));
        // Rectangle leaves out its right and bottom edges, so the grey frame falls just outside
        // the swatch and the fill doesn't cover it.
        plat::Rectangle(mem, swatch.left - 1, swatch.top - 1, swatch.right + 1, swatch.bottom + 1);
        plat::SelectObject(mem, oldBrush);
        plat::SelectObject(mem, oldPen);
        plat::DeleteObject(pen);
        hvc::DrawFillPattern(mem, g.fillPatternTable, code, 0x603000, 0xF0F0FF, swatch);
        plat::SetTextColor(mem, 0);
        label(x, top + kCell - 10, kCell,
              std::string(hvc::FillPatternToAscii(code, g.fillPatternTable, nullptr)));
    }
    y += patternRows * (kCell + 20);
    {
        // The block ends the wrapper's life before the memory DC is saved and deleted.
        hvc::HvcDeviceDC dc(mem, 4, 0, 0);
        for (int lt = 0; lt < 6 + lines; ++lt) {
            // Codes 0 to 5 are the stock styles and table entries begin at 1000, so lt = 7 is
            // entry 1, code 1001.
            int code = lt < 6 ? lt : 1000 + (lt - 6);
            RECT row{200, y, kWidth - 16, y + 20};
            // Width 1: the stock dashes show only on thin lines.
            hvc::DrawLineStyle(dc, g.lineStyleTable.LTtoLS(code), 0x000000, row, 1);
            RECT text{8, y, 196, y + 20};
            plat::DrawText(mem, hvc::LineStyleToAscii(code, g.lineStyleTable), -1, &text,
                           plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE);
            y += 22;
        }
    }
    bool ok = plat::SaveDCAsPng(mem, path, error);
    // The bitmap must be out of the DC before it is deleted, and the DC goes last.
    plat::SelectObject(mem, old);
    plat::DeleteObject(bitmap);
    plat::DeleteDC(mem);
    return ok;
}

std::vector<GalleryPicture> WidgetryPictures() {
    return {{"widgetry/CReportFrame", ReportFramePicture}, {"widgetry/previews", PreviewsPicture}};
}

// Holds the function, so the list is built when it is called.
const GalleryAddition kWidgetryGallery{WidgetryPictures};

} // namespace
} // namespace hvhost
