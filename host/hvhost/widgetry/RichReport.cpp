// Report files named "*.rtf": the report's calls replayed into widgetry's
// report window, which saves them as rich text.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "TextReport.h"
#include <platform/base/Files.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/Report.h>
#include <widgetry/widgetry.h>

#include <drawcore/drawcore.h>

namespace hvhost {
namespace {

// Compares the last four characters without regard to case, so "out.RTF" is taken and "out.rtfx"
// is not.
bool TakesRtf(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    // The cast matters for bytes above 127: tolower is undefined for negative values other than
    // EOF.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".rtf";
}

// The library's sink calls on the report window.
class WindowReport : public grd::CGrdReport {
public:
    // Keeps a reference only, so the report has to outlive the sink.
    explicit WindowReport(hvc::CReport& report) : report_(report) {}
    void PushFormat() override { report_.SaveState(); }
    void PopFormat() override { report_.RestoreState(); }
    void SetFontSize(int size) override {
        // Zero or a negative size leaves the current height as it is.
        if (size > 0)
            report_.SetTextHeight(size);
    }
    void SetStrong(bool on) override { report_.Bold(on); }
    void SetEmphasis(bool on) override { report_.Italicize(on); }
    void SetUnderline(bool on) override { report_.Underline(on); }
    void SetAlignment(int alignment) override {
        // Indexed by alignment: 0 left, 1 centre, 2 right; anything else falls back to left.
        static const plat::WORD kAlign[] = {plat::PFA_LEFT, plat::PFA_CENTER, plat::PFA_RIGHT};
        plat::PARAFORMAT pf{};
        pf.cbSize = sizeof pf;
        // The mask limits the change to the alignment; other paragraph settings in the structure
        // are ignored.
        pf.dwMask = plat::PFM_ALIGNMENT;
        pf.wAlignment = alignment >= 0 && alignment < 3 ? kAlign[alignment] : plat::PFA_LEFT;
        report_.SetParaFormat(pf);
    }
    void SetColor(int colour) override { report_.SetTextColor(plat::COLORREF(colour)); }
    void SetTabs(const int* stops, int count) override {
        // A negative count is treated as 0 and gives an empty list.
        std::vector<long> twips(stops, stops + (count > 0 ? count : 0));
        report_.SetTabStops(twips.data(), int(twips.size()));
    }
    void Write(const char* text) override { report_ << text; }
    void Clear() override {
        // Text still held in the stream has to reach the window first, or it would appear after
        // the window was emptied.
        report_.flush();
        if (hvc::CReportView* view = report_.GetView()) {
            // 0 to -1 selects the whole text, which is then replaced by nothing, without an undo
            // record.
            view->GetRichEditCtrl().SetSel(0, -1);
            view->GetRichEditCtrl().ReplaceSel("", plat::FALSE);
        }
    }

private:
    hvc::CReport& report_;
};

// An error is offered first without its text; this answer asks for the details, and the second
// call, which carries them, is dropped. Nothing is printed, and the caller learns of a failure
// from WriteRtf's error string.
int QuietReport(const _HVERRINFO* info) {
    return (info->wFlags & HVERR_DETAILS) ? 0 : HVERR_ANSWER_DETAILS;
}

bool WriteRtf(const TextReport& text, const std::string& path, std::string& error) {
    // The report window needs the framework's application, a caller
    // instance and widgetry started; what the command has not made is made
    // for the write.
    std::unique_ptr<plat::CWinApp> app;
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    // Remembered before initialising, because afterwards the pointer no longer tells whose
    // instance it is. Only an instance made here is terminated at the end.
    bool ownCaller = HVGetCallerInstancePtr() == nullptr;
    if (ownCaller) {
        _HVCALLERINFO caller{nullptr, "hvhost", "", QuietReport, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    }
    plat::TempFile attributes;
    bool ok = attributes.Create(error, "hvreport", ".ini");
    if (ok) {
        // Only an empty file with a name is wanted; it is closed so that widgetry can open it by
        // path.
        attributes.Close();
        IMAFNTAB none{};
        ok = hvc::InitWidgetry(none, attributes.Path().c_str(), "", nullptr);
        if (!ok)
            error = "the report window did not start";
    }
    if (ok) {
        try {
            // Declared outside the inner block because the document is closed only after the
            // report object and its sink are gone.
            hvc::CReportDoc* doc = nullptr;
            {
                hvc::CReport report(RECT{0, 0, 0, 0}, false);
                doc = report.GetDocument();
                report.SetDefaultSaveType(0);
                // The reports' texts are Chinese: a face with that character set.
                report.SetFont("宋体", 134, 0);
                WindowReport sink(report);
                text.Replay(sink);
                // Pushes out the last buffered text before saving, so that the file does not lack
                // its end.
                report.flush();
                ok = doc->DoSave(path.c_str(), plat::FALSE) != 0;
            }
            doc->OnCloseDocument();
            if (!ok)
                error = "cannot write '" + path + "'";
        } catch (plat::CException* e) {
            // Framework exceptions are thrown by pointer and have to be released with Delete.
            e->Delete();
            ok = false;
            error = "the report window failed";
        }
    }
    // Also reached after a caught exception, so the caller instance made above does not stay
    // behind.
    if (ownCaller)
        TOOLBASETerminate();
    return ok;
}

const ReportFileWriterRegistration g_rtf{{TakesRtf, WriteRtf}};

} // namespace
} // namespace hvhost
