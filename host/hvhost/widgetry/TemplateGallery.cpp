// The pictures of the template and date/time dialogs for hvhost gallery:
// the template library with the shipped templates' tiles, the create/edit
// dialog with a new string selected, the test dialog, and the insert
// date/time dialog with a custom format chosen, at a fixed time, and the
// text editor.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "GalleryAdditions.h"
#include "Session.h"
#include <platform/base/Files.h>
#include <platform/base/Kernel.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <widgetry/DateTimeFormatDlg.h>
#include <widgetry/MTEditDlg.h>
#include <widgetry/TemplateLibraryDlg.h>
#include <widgetry/widgetry.h>

namespace hvhost {
namespace {

using plat::ResponderAction;
namespace respond = plat::respond;

bool Shoot(plat::HWND window, const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    plat::UpdateAllWindows();
    return plat::SaveWindowAsPng(window, path, error);
}

// Runs show() with widgetry started. Each window shown in turn gets its
// step of actions; the last one is saved and closed with Esc, and so is
// every window before it once its actions are done.
bool DialogPicture(const std::string& path, std::string& error,
                   std::vector<std::vector<ResponderAction>> steps, const std::function<void()>& show) {
    std::unique_ptr<plat::CWinApp> app;
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    widgetry::Session session;
    if (!session.Start("gallery", "", error))
        return false;
    auto script = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
    bool saved = false;
    std::string reason = "nothing was shown";
    steps.back().push_back(respond::Call([&](plat::HWND window) { saved = Shoot(window, path, reason); }));
    for (auto& step : steps) {
        step.push_back(respond::Key("Esc"));
        script->Then(step);
    }
    {
        plat::ScopedResponder scope(script);
        show();
    }
    if (!saved)
        error = reason;
    return saved;
}

// The shipped library (beside hvhost), copied so that closing the dialog
// writes the copy.
bool CopyOfShippedLibrary(plat::TempFile& copy, std::string& error) {
    const plat::CString shipped = hvc::Globals().templateLibrary;
    if (shipped.IsEmpty()) {
        error = "no template.lbt beside hvhost";
        return false;
    }
    if (!copy.Create(error, "hvtemplates", ".lbt"))
        return false;
    copy.Close();
    std::ifstream in(shipped.GetString(), std::ios::binary);
    std::ofstream(copy.Path(), std::ios::binary) << in.rdbuf();
    hvc::Globals().templateLibrary = copy.Path().c_str();
    return true;
}

// The library dialog on a copy of the shipped library with the second
// tile chosen, and then the dialogs it opens.
bool LibraryPicture(const std::string& path, std::string& error,
                    std::vector<std::vector<ResponderAction>> steps) {
    plat::TempFile copy;
    std::string reason;
    const bool ok = DialogPicture(path, error, std::move(steps), [&] {
        if (!CopyOfShippedLibrary(copy, reason))
            return;
        hvc::CTemplateLibraryDlg dlg;
        dlg.DoModal();
    });
    if (!reason.empty())
        error = reason;
    return ok;
}

bool DateTimePicture(const std::string& path, std::string& error) {
    plat::TempFile profile;
    if (!profile.Create(error, "hvprofile", ".ini"))
        return false;
    profile.Close();
    std::ofstream(profile.Path()) << "[Custom Date Formats]\nCount=2\n0=dddd, mmmm d, yyyy\n1=hh:nn:ss tt\n";
    plat::UseManualLocalTime(plat::SYSTEMTIME{2026, 1, 1, 5, 19, 8, 9, 0});
    std::unique_ptr<plat::CWinApp> app;
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    const char* previous = plat::AfxGetApp()->m_pszProfileName;
    plat::AfxGetApp()->m_pszProfileName = profile.Path().c_str();
    const bool ok = DialogPicture(path, error, {{respond::Select(22024, "#27")}}, [] {
        hvc::CDateTimeFormatDlg dlg;
        dlg.DoModal();
    });
    plat::AfxGetApp()->m_pszProfileName = previous;
    plat::UseRealLocalTime();
    return ok;
}

// The text editor on a one-line text in 14-point type.
bool TextEditorPicture(const std::string& path, std::string& error) {
    return DialogPicture(path, error, {{}}, [] {
        hvc::CMTEditDlg dlg;
        std::strcpy(dlg.m_FontItem.face, "Arial");
        dlg.m_FontBundle = hvc::FONTBUNDLE{0, 0, 14.0, 0, 0};
        dlg.m_MathText = hvc::CMTXArray("a + b = c", dlg.m_FontItem, dlg.m_FontBundle, false);
        dlg.DoModal();
    });
}

std::vector<GalleryPicture> TemplatePictures() {
    const ResponderAction second = respond::Select(17991, "#1");
    return {{"widgetry/CTemplateLibraryDlg",
             [=](const std::string& p, std::string& e) { return LibraryPicture(p, e, {{second}}); }},
            // Edit on the sum, with a new string chosen in the view.
            {"widgetry/CTemplateEditDlg",
             [=](const std::string& p, std::string& e) {
                 return LibraryPicture(p, e, {{second, respond::Click(1002)}, {respond::Click(1006)}});
             }},
            {"widgetry/CTemplateTestDlg",
             [=](const std::string& p, std::string& e) {
                 return LibraryPicture(p, e, {{second, respond::Click(1002)}, {respond::Click(1015)}, {}});
             }},
            {"widgetry/CDateTimeFormatDlg", DateTimePicture},
            {"widgetry/CMTEditDlg", TextEditorPicture}};
}

const GalleryAddition kTemplateGallery{TemplatePictures};

} // namespace
} // namespace hvhost
