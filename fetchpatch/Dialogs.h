// The wizard and its four pages, the picture every page shows, and the loop
// that runs the wizard while its pages wait for their downloads.
#pragma once

#include "DownloadThread.h"
#include "FetchPatch.h"

#include <platform/base/Files.h>
#include <platform/mfc/Afx.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxDlg.h>
#include <platform/mfc/AfxGdi.h>
#include <platform/mfc/AfxWin.h>
#include <platform/ui/Responder.h>

#include <deque>
#include <memory>
#include <string>

namespace fetchpatch {

// Page-private message of the connect page: 1 start, 2 evaluate.
inline constexpr plat::UINT WM_CONNECT_STEP = plat::WM_APP + 100;

// An owner-drawn static control holding a bitmap and its palette.
class WizardPicture : public plat::CStatic {
public:
    ~WizardPicture() override;
    // Subclasses control `id` of `page` and loads bitmap resource 129.
    bool Attach(plat::CWnd* page, int id);
    bool LoadBitmap(unsigned id);
    bool HasPalette() const { return palette_ != nullptr; }

    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;

protected:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void PaintBackground(plat::HDC dc);
    plat::HBITMAP bitmap_ = nullptr;
    plat::HPALETTE palette_ = nullptr;
    int width_ = 0, height_ = 0;
};

class CUpdateWizard;

// What every page shares: the picture, the title font, the application.
class WizardPage : public plat::CPropertyPage {
public:
    WizardPage(unsigned templateId, UpdateApp& app)
        : plat::CPropertyPage(templateId), app_(app), id_(templateId) {}
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnSetActive() override;
    unsigned TemplateId() const { return id_; }
    // A page's worker still runs (started and not yet stopped).
    virtual bool Busy() const { return false; }

protected:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    CUpdateWizard* Wizard() const;
    void SetButtons(plat::DWORD flags);
    void PressButton(int button);

    UpdateApp& app_;
    WizardPicture picture_;
    plat::CFont titleFont_;

private:
    unsigned id_;
};

class CWelcomePage : public WizardPage {
public:
    explicit CWelcomePage(UpdateApp& app) : WizardPage(107, app) {}
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnSetActive() override;
};

class CConnectPage : public WizardPage {
public:
    explicit CConnectPage(UpdateApp& app) : WizardPage(108, app) {}
    plat::BOOL OnSetActive() override;
    plat::BOOL OnQueryCancel() override;
    void OnReset() override;
    bool Busy() const override { return thread_.Running(); }
    DownloadThread& Thread() { return thread_; }

protected:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void StartDownload();
    void Evaluate();
    void OnProgress(plat::WPARAM code);
    void SetIcon(int control, unsigned icon);
    unsigned& IconOf(int control);
    void ShowFailure(int step, const std::string& text);

    DownloadThread thread_;
    unsigned icons_[3] = {0, 0, 0}; // of 1007, 1009 and 1010
    plat::TempFile description_;
};

class CGetUpdatePage : public WizardPage {
public:
    explicit CGetUpdatePage(UpdateApp& app) : WizardPage(109, app) {}
    ~CGetUpdatePage() override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnSetActive() override;
    plat::LRESULT OnWizardNext() override;
    plat::BOOL OnQueryCancel() override;
    void OnReset() override;
    bool Busy() const override { return thread_.Running(); }
    DownloadThread& Thread() { return thread_; }

protected:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void OnProgress(plat::WPARAM code);
    void ShowProgress();
    void Finished();
    void RemovePartial();

    DownloadThread thread_;
    bool started_ = false;
    std::string name_;        // the package's file name in InstallDir
    std::string temporary_;   // the ".NAME.XXXXXX" it downloads into
    uint32_t lastStatus_ = 0; // on stderr
    bool statusShown_ = false;
    uint32_t lastShown_ = 0; // in the controls
    bool shownOnce_ = false;
    bool timerSet_ = false;
};

class CInstallPage : public WizardPage {
public:
    explicit CInstallPage(UpdateApp& app) : WizardPage(110, app) {}
    plat::BOOL OnSetActive() override;
    plat::BOOL OnWizardFinish() override;
};

// Runs the wizard's loop in place of the modal loop's own: the responder
// the caller installed is asked as each page activates, by template id, and
// its actions performed; between them the loop waits for the workers. When
// the answers run out on a page that waits for nobody, the wizard is
// cancelled (and said so on stderr), unless the user answers on a display.
class WizardDriver : public plat::Responder {
public:
    WizardDriver(CUpdateWizard& wizard, std::shared_ptr<plat::Responder> inner);
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override;
    void Closed(const plat::Shown& shown) override;

    void PageActivated(unsigned templateId);
    // Asks the loop to cancel the wizard as soon as it is idle.
    void RequestEnd() { endRequested_ = true; }

private:
    void Run(plat::HWND sheet);
    void Capture(plat::HWND sheet, unsigned templateId);

    CUpdateWizard& wizard_;
    std::shared_ptr<plat::Responder> inner_;
    std::deque<unsigned> activations_;
    bool endRequested_ = false;
    bool interactive_ = false; // the user answers: an idle page waits for them
};

// The driver of the wizard running now, or null.
WizardDriver* ActiveDriver();

class CUpdateWizard : public plat::CPropertySheet {
public:
    explicit CUpdateWizard(UpdateApp& app);
    plat::BOOL OnInitDialog() override;
    // Runs modally with the driver in front of the installed responder.
    plat::INT_PTR DoModal() override;

    bool Busy() const;
    WizardDriver* Driver() const { return driver_; }
    UpdateApp& App() { return app_; }

    CWelcomePage welcome;
    CConnectPage connect;
    CGetUpdatePage getUpdate;
    CInstallPage install;

private:
    UpdateApp& app_;
    WizardDriver* driver_ = nullptr;
};

} // namespace fetchpatch
