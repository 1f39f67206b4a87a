/*
 * Walks the user through an update in a wizard: a welcome, the fetch and check of a signed
 * description, the download of the package, and the go-ahead to install. The pages share one
 * UpdateApp: the connect page fills in the description that the download page works from, which in
 * turn leaves the package's path and open file. Transfers run in a DownloadThread that posts
 * messages to its page, and the page's handlers then change the controls. The driver runs the
 * sheet's messages itself, so that a responder can answer a page once it is up.
 */
#include "Dialogs.h"

#include "Resources.h"
#include "Responders.h"
#include "Utility.h"

#include <platform/base/LastError.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <platform/net/Url.h>
#include <platform/ui/Controls.h>
#include <platform/ui/PropSheet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchpatch {

using namespace plat;

namespace {

// Points at the driver of the wizard now in DoModal, and is null when there is none. It does not
// own the driver.
WizardDriver* g_activeDriver = nullptr;

constexpr UINT_PTR kProgressTimer = 1;
constexpr uint32_t kProgressInterval = 50;

std::string JoinFolder(std::string folder, const std::string& name) {
    // Separators at the end are dropped, so "/opt/app//" and "x" give "/opt/app/x". The size test
    // ends the loop at one character and keeps back() from an empty string.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder + "/" + name;
}

std::string DownloadErrorText(const std::string& url, uint32_t result, const std::string& text) {
    // The address passes through MaskUrl before it is shown.
    return Format(4096, "Unable to download %s\n\nError 0x%08x: %s", MaskUrl(url).c_str(), result,
                  text.c_str());
}

// The first line of an error text, without the colon that leads to its detail.
std::string FirstLine(const std::string& text) {
    // Without a newline, find gives npos and substr takes the whole text. "Cannot connect:"
    // followed by a second line becomes "Cannot connect".
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == ':')
        line.pop_back();
    return line;
}

void DownloadErrorBox(HWND owner, const std::string& url, uint32_t result, const std::string& text) {
    // The text goes in as an argument and not as the format, since an address or a server's
    // message may contain percent signs.
    WarningBox(owner, "%s", DownloadErrorText(url, result, text).c_str());
}

} // namespace

WizardDriver* ActiveDriver() {
    return g_activeDriver;
}

// ---- WizardPicture ----

WizardPicture::~WizardPicture() {
    if (bitmap_)
        DeleteObject(bitmap_);
    if (palette_)
        DeleteObject(palette_);
}

bool WizardPicture::Attach(CWnd* page, int id) {
    // Subclassing comes first: the style change and the bitmap both need the window handle it
    // sets.
    if (!SubclassDlgItem(UINT(id), page))
        return false;
    // The low five bits hold the kind of a static control as a number, not as flags, so they are
    // cleared together before the new kind goes in.
    ModifyStyle(0x1F, SS_OWNERDRAW);
    return LoadBitmap(IDB_WIZARD);
}

bool WizardPicture::LoadBitmap(unsigned id) {
    const ResourceEntry* entry = FindResource(AfxGetResourceHandle(), ResourceType::Bitmap, id);
    // The resource is a header, a colour table and the pixels in one block. Each part is checked
    // against the entry's size before it is read, beginning with the header.
    if (entry == nullptr || entry->size < sizeof(BITMAPINFOHEADER))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(entry->data);
    BITMAPINFOHEADER h;
    // Copied out, as the resource's bytes need not be aligned for the structure.
    std::memcpy(&h, bytes, sizeof h);
    if (h.biSize < sizeof h || h.biSize > entry->size)
        return false;
    // A count of 0 means the full table for the depth: 16 colours at 4 bits, 256 at 8. Above 8
    // bits it means no table.
    uint32_t colours = h.biClrUsed;
    if (colours == 0 && h.biBitCount <= 8)
        colours = 1u << h.biBitCount;
    // For 256 colours the table takes 1024 bytes, so behind a 40-byte header the pixels begin at
    // 1064.
    const size_t tableBytes = size_t(colours) * sizeof(RGBQUAD);
    if (colours > 256 || h.biSize + tableBytes > entry->size)
        return false;
    const auto* table = reinterpret_cast<const RGBQUAD*>(bytes + h.biSize);
    HDC screen = ::plat::GetDC(m_hWnd);
    if ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) && colours > 0 && colours <= 256) {
        // LOGPALETTE already contains one entry, so the block has room for one more than is used.
        std::vector<uint8_t> block(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = WORD(colours);
        for (uint32_t i = 0; i < colours; ++i) {
            // An RGBQUAD stores blue first and a PALETTEENTRY red first, so the colours are
            // carried over by field and not as a block.
            RGBQUAD q;
            std::memcpy(&q, reinterpret_cast<const uint8_t*>(table) + i * sizeof q, sizeof q);
            lp->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
        }
        if (palette_)
            DeleteObject(palette_);
        palette_ = CreatePalette(lp);
    }
    if (bitmap_)
        DeleteObject(bitmap_);
    // The palette has to be selected and realized before the bitmap is made, because the pixels
    // are matched to the device's colours at that moment.
    HPALETTE old = palette_ ? SelectPalette(screen, palette_, FALSE) : nullptr;
    if (palette_)
        RealizePalette(screen);
    const size_t infoBytes = h.biSize + tableBytes;
    bitmap_ = CreateDIBitmap(screen, &h, CBM_INIT, bytes + infoBytes, entry->size - infoBytes,
                             reinterpret_cast<const BITMAPINFO*>(bytes), infoBytes, DIB_RGB_COLORS);
    // The old palette goes back before the screen's context is released, so that ours is no longer
    // selected anywhere when it is deleted.
    if (old)
        SelectPalette(screen, old, FALSE);
    ::plat::ReleaseDC(m_hWnd, screen);
    width_ = h.biWidth;
    // A negative height marks a picture stored from the top row down; -200 is kept as 200.
    height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    return bitmap_ != nullptr;
}

void WizardPicture::PaintBackground(HDC dc) {
    RECT client;
    ::plat::GetClientRect(m_hWnd, &client);
    // Without a picture the area is still filled, since the erase handler reports the background
    // as done either way.
    if (bitmap_ == nullptr) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    HPALETTE oldTarget = nullptr, oldMemory = nullptr;
    if (palette_) {
        // Both contexts get the same palette, so that the colour indices mean the same on each
        // side of the copy.
        oldTarget = SelectPalette(dc, palette_, FALSE);
        RealizePalette(dc);
        oldMemory = SelectPalette(memory, palette_, FALSE);
        RealizePalette(memory);
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap_);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, memory, 0, 0, width_ - 1,
               height_ - 1, SRCCOPY);
    // The bitmap is taken out before the context is deleted; while selected there it could not be
    // deleted itself.
    SelectObject(memory, oldBitmap);
    if (palette_) {
        SelectPalette(memory, oldMemory, FALSE);
        SelectPalette(dc, oldTarget, FALSE);
    }
    DeleteDC(memory);
}

void WizardPicture::DrawItem(LPDRAWITEMSTRUCT item) {
    // The whole picture is painted under the text each time, so that nothing of an earlier text
    // remains.
    PaintBackground(item->hDC);
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    const DWORD style = DWORD(GetStyle());
    UINT flags = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_WORDBREAK;
    if (style & SS_CENTERIMAGE)
        flags |= DT_VCENTER;
    if ((style & 0x1F) == SS_CENTER)
        flags |= DT_CENTER;
    else if ((style & 0x1F) == SS_RIGHT)
        flags |= DT_RIGHT;
    // Lets the picture show between the letters.
    SetBkMode(item->hDC, TRANSPARENT);
    RECT r = item->rcItem;
    DrawText(item->hDC, text, -1, &r, flags);
}

LRESULT WizardPicture::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        // A result other than 0 says the background is done, which keeps the default from filling
        // over it.
        return 1;
    case WM_QUERYNEWPALETTE: {
        if (palette_ == nullptr)
            return Default();
        HDC dc = ::plat::GetDC(m_hWnd);
        HPALETTE old = SelectPalette(dc, palette_, FALSE);
        RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        ::plat::ReleaseDC(m_hWnd, dc);
        // Realizing can change how colours map to the screen, so what is already drawn has to be
        // painted again.
        Invalidate();
        return 1;
    }
    case WM_PALETTECHANGED:
        // wParam names the window that caused the change. Answering to our own change would
        // realize the palette again and set off the next message, without end.
        if (palette_ && reinterpret_cast<HWND>(wParam) != m_hWnd) {
            HDC dc = ::plat::GetDC(m_hWnd);
            HPALETTE old = SelectPalette(dc, palette_, FALSE);
            RealizePalette(dc);
            SelectPalette(dc, old, FALSE);
            ::plat::ReleaseDC(m_hWnd, dc);
            Invalidate();
        }
        return 0;
    default:
        return CStatic::WindowProc(message, wParam, lParam);
    }
}

// ---- WizardPage ----

BOOL WizardPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Done here because the dialog's controls do not exist before its initialisation.
    picture_.Attach(this, IDC_PICTURE);
    SetTitleFont(GetDlgItem(IDC_TITLE), titleFont_);
    return TRUE;
}

BOOL WizardPage::OnSetActive() {
    const BOOL ok = CPropertyPage::OnSetActive();
    // This only queues the page's id; the driver's loop in Run answers it later. A sheet that is
    // no CUpdateWizard, or has no driver, is passed over.
    if (CUpdateWizard* wizard = Wizard(); wizard && wizard->Driver())
        wizard->Driver()->PageActivated(id_);
    return ok;
}

LRESULT WizardPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Palette messages arrive at the dialog, but the palette belongs to the picture, so they are
    // handed on once it is attached.
    if ((message == WM_QUERYNEWPALETTE || message == WM_PALETTECHANGED) && picture_.m_hWnd)
        return picture_.SendMessage(message, wParam, lParam);
    return CPropertyPage::WindowProc(message, wParam, lParam);
}

CUpdateWizard* WizardPage::Wizard() const {
    return dynamic_cast<CUpdateWizard*>(GetParentSheet());
}

// The pages have no controls of their own to take the keyboard, and a button
// that had it loses it when it is disabled or hidden (Finish shows where Next
// was): the sheet's default button takes it then, so that Return goes on.
static void KeepKeysOnTheSheet(CPropertySheet& sheet) {
    HWND focus = plat::GetFocus();
    if (focus && plat::IsChild(sheet.m_hWnd, focus) && plat::IsWindowEnabled(focus) &&
        plat::IsWindowVisible(focus))
        return;
    // The low word carries the button's id, and it counts only if the high word is DC_HASDEFID.
    const LRESULT def = plat::SendMessage(sheet.m_hWnd, DM_GETDEFID, 0, 0);
    HWND button = HIWORD(uintptr_t(def)) == DC_HASDEFID
                      ? plat::GetDlgItem(sheet.m_hWnd, LOWORD(uintptr_t(def)))
                      : nullptr;
    if (button && plat::IsWindowEnabled(button) && plat::IsWindowVisible(button))
        plat::SetFocus(button);
}

void WizardPage::SetButtons(DWORD flags) {
    if (CPropertySheet* sheet = GetParentSheet()) {
        // The buttons change first, as disabling or hiding one is what may leave the keyboard
        // without a place.
        sheet->SetWizardButtons(flags);
        KeepKeysOnTheSheet(*sheet);
    }
}

void WizardPage::PressButton(int button) {
    CPropertySheet* sheet = GetParentSheet();
    if (sheet == nullptr)
        return;
    // The sheet presses only a button that can be pressed; the page moves
    // on from a state that shows none.
    if (button == PSBTN_NEXT)
        sheet->SetWizardButtons(PSWIZB_NEXT);
    sheet->PressButton(button);
}

// ---- CWelcomePage ----

BOOL CWelcomePage::OnInitDialog() {
    WizardPage::OnInitDialog();
    CString text;
    GetDlgItemText(IDC_WELCOME_TEXT, text);
    std::string s = text.GetString();
    const std::pair<const char*, std::string> inserts[] = {{"%1", app_.settings.ProductOrPlaceholder()},
                                                           {"%2", app_.settings.CompanyOrPlaceholder()}};
    // Only the first "%1" and the first "%2" are replaced; a text without a mark stays as it is.
    for (const auto& [mark, value] : inserts)
        if (size_t at = s.find(mark); at != std::string::npos)
            s.replace(at, 2, value);
    SetDlgItemText(IDC_WELCOME_TEXT, s.c_str());
    return TRUE;
}

BOOL CWelcomePage::OnSetActive() {
    SetButtons(PSWIZB_NEXT);
    return WizardPage::OnSetActive();
}

// ---- CConnectPage ----

unsigned& CConnectPage::IconOf(int control) {
    // An id other than the first two falls to the third slot, so this must be called with the
    // page's three status controls only.
    return icons_[control == IDC_CONNECT_ICON ? 0 : control == IDC_FETCH_ICON ? 1 : 2];
}

void CConnectPage::SetIcon(int control, unsigned icon) {
    // The state is kept here and drawn later, when the repaint asked for below brings a
    // WM_DRAWITEM.
    IconOf(control) = icon;
    if (CWnd* c = GetDlgItem(control))
        c->Invalidate();
}

BOOL CConnectPage::OnSetActive() {
    SetButtons(0);
    const std::string& url = app_.settings.url;
    if (url.empty())
        FETCHPATCH_INTERNAL_ERROR();
    UrlParts parts;
    // An address that can be parsed is cut down to its host; otherwise the masked address is
    // shown.
    const std::string server = ParseUrl(url, parts) ? parts.host : MaskUrl(url);
    SetDlgItemText(IDC_CONNECT_TEXT, Format(512, "Connecting to %s", Printable(server).c_str()).c_str());
    for (int id : {IDC_CONNECT_ICON, IDC_FETCH_ICON, IDC_DISCONNECT_ICON})
        SetIcon(id, IDI_WAITING);
    // Posted and not called, so that the page is up, and the driver can answer it, before the
    // transfer starts. Step 1 starts the download and step 2 evaluates what it brought.
    PostMessage(WM_CONNECT_STEP, 1, 0);
    return WizardPage::OnSetActive();
}

void CConnectPage::StartDownload() {
    Invalidate();
    UpdateWindow();
    std::string error;
    // A fresh TempFile takes the place of the one from an earlier attempt.
    description_ = TempFile();
    if (!description_.Create(error, "hvi")) {
        WarningBox(m_hWnd, "Unable to create a temporary file: %s", error.c_str());
        return;
    }
    // The worker is given the path, so this descriptor is no longer needed.
    description_.Close();
    thread_.SetStopWait(app_.hooks.stopWait);
    thread_.SetTimeouts(app_.hooks.connectTimeout, app_.hooks.receiveTimeout);
    thread_.SetTrustedAuthorities(app_.settings.TrustedAuthoritiesPath());
    thread_.SetDeadline(app_.hooks.descriptionDeadline, "the update server sent the description too slowly");
    thread_.Start(app_.settings.url, description_.Path(), m_hWnd, kDescriptionLimit);
}

void CConnectPage::OnProgress(WPARAM code) {
    switch (code) {
    case kDownloadStarted:
        SetIcon(IDC_CONNECT_ICON, IDI_RUNNING);
        break;
    case kDownloadOpened:
        SetIcon(IDC_CONNECT_ICON, IDI_DONE);
        SetIcon(IDC_FETCH_ICON, IDI_RUNNING);
        break;
    case kDownloadComplete:
        SetIcon(IDC_FETCH_ICON, IDI_DONE);
        SetIcon(IDC_DISCONNECT_ICON, IDI_RUNNING);
        break;
    case kDownloadBlock:
        // The count is not shown on this page, but it must be taken: until then the worker posts
        // no further block message.
        thread_.Progress();
        break;
    case kDownloadEnded: {
        const uint32_t result = thread_.Result();
        if (result == 0) {
            SetIcon(IDC_DISCONNECT_ICON, IDI_DONE);
            // Posted, so that Evaluate runs only after this handler has stopped the thread below.
            PostMessage(WM_CONNECT_STEP, 2, 0);
        } else if (result != E_ABORT) {
            // The step that was running failed; the box says it again.
            const int step = IconOf(IDC_FETCH_ICON) == IDI_RUNNING ? IDC_FETCH_ICON : IDC_CONNECT_ICON;
            // The page is marked before the box opens, as the box holds up this handler until it
            // is closed. An aborted transfer gets neither.
            ShowFailure(step, DownloadErrorText(app_.settings.url, result, thread_.ErrorText()));
            DownloadErrorBox(m_hWnd, app_.settings.url, result, thread_.ErrorText());
        }
        thread_.Stop(false);
        // After a success the file stays, because Evaluate has yet to read it.
        if (result != 0)
            description_ = TempFile();
        break;
    }
    default:
        break;
    }
}

// A failed step shows as failed, a step after it that had begun as not
// reached, and why it failed stands on the page.
void CConnectPage::ShowFailure(int step, const std::string& text) {
    // Turns true at the failed step, so the steps before it keep their icons and only later ones
    // are reset.
    bool after = false;
    for (int id : {IDC_CONNECT_ICON, IDC_FETCH_ICON, IDC_DISCONNECT_ICON}) {
        if (id == step) {
            SetIcon(id, IDI_FAILED);
            after = true;
        } else if (after && IconOf(id) == IDI_RUNNING) {
            SetIcon(id, IDI_WAITING);
        }
    }
    SetDlgItemText(IDC_CONNECT_ERROR, text.c_str());
}

// Ends in one of two ways: an update that applies presses Next and returns, and any other result
// shows its message and falls through to Cancel at the end.
void CConnectPage::Evaluate() {
    const Settings& s = app_.settings;
    if (s.product.empty() || s.cfgSection.empty()) {
        description_ = TempFile();
        FETCHPATCH_INTERNAL_ERROR();
    }
    // Besides the status this fills app_.description, which is passed to Decide only if the status
    // is neither Invalid nor NotSigned.
    const DescriptionStatus status =
        ReadUpdateDescription(description_.Path(), s.cfgSection, app_.key, app_.description);
    description_ = TempFile(); // the description file goes now, whatever it said
    const std::string installed = s.CurrentVersionOrZero();
    if (status == DescriptionStatus::Invalid) {
        ShowFailure(IDC_FETCH_ICON, "Invalid configuration file");
        WarningBox(m_hWnd, "Invalid configuration file");
    } else if (status == DescriptionStatus::NotSigned) {
        const std::string text =
            Format(1024, "The update information from %s is not signed with the update key.",
                   MaskUrl(s.url).c_str());
        ShowFailure(IDC_FETCH_ICON, text);
        WarningBox(m_hWnd, "%s", text.c_str());
    } else {
        switch (Decide(app_.description, installed)) {
        case Decision::Applies:
            PressButton(PSBTN_NEXT);
            return;
        case Decision::UpToDate:
            // Only the two answers without an update set the outcome here; a bad or unsigned
            // description leaves it as it was.
            app_.outcome = Outcome::NoUpdates;
            MessageBox(m_hWnd, ("You have the most recent version of " + s.product).c_str(),
                       "No Updates Found", MB_OK | MB_ICONASTERISK);
            break;
        case Decision::NoUpdate:
            app_.outcome = Outcome::NoUpdates;
            MessageBox(m_hWnd, ("There are no updates for your current version of " + s.product).c_str(),
                       "No Updates Found", MB_OK | MB_ICONASTERISK);
            break;
        }
    }
    PressButton(PSBTN_CANCEL);
}

BOOL CConnectPage::OnQueryCancel() {
    // Stop gets true where the worker may still be running, and false once it has reported its
    // end.
    thread_.Stop(true);
    return TRUE;
}

void CConnectPage::OnReset() {
    thread_.Stop(true);
    description_ = TempFile();
}

LRESULT CConnectPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONNECT_STEP) {
        if (wParam == 1)
            StartDownload();
        else if (wParam == 2)
            Evaluate();
        // These messages are the page's own, so they go no further.
        return 0;
    }
    if (message == WM_DOWNLOAD_PROGRESS) {
        OnProgress(wParam);
        return 0;
    }
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const int id = int(item->CtlID);
        if (id == IDC_CONNECT_ICON || id == IDC_FETCH_ICON || id == IDC_DISCONNECT_ICON) {
            // The ground is filled first, so that nothing of the previous icon shows around the
            // new one.
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            DrawStatusIcon(item->hDC, item->rcItem, IconOf(id));
            return TRUE;
        }
    }
    return WizardPage::WindowProc(message, wParam, lParam);
}

// ---- CGetUpdatePage ----

CGetUpdatePage::~CGetUpdatePage() {
    // Takes away a half-finished download even if the page goes without a reset.
    RemovePartial();
}

BOOL CGetUpdatePage::OnInitDialog() {
    WizardPage::OnInitDialog();
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS))
        bar->ShowWindow(SW_HIDE); // until a download starts
    return TRUE;
}

BOOL CGetUpdatePage::OnSetActive() {
    const Settings& s = app_.settings;
    const UpdateDescription& d = app_.description;
    SetDlgItemText(IDC_TITLE, (s.ProductOrPlaceholder() + " Update Available").c_str());
    SetDlgItemText(IDC_UPDATE_TEXT,
                   Format(4096, "Current version: %s\nUpdate version: %s  (%s bytes)\nDescription: %s",
                          s.CurrentVersionOrZero().c_str(), d.newVersion.c_str(), NumberText(d.size).c_str(),
                          d.description.c_str())
                       .c_str());
    // Next stays off while a transfer runs, also when the page is activated again.
    if (!thread_.Running())
        SetButtons(PSWIZB_NEXT);
    return WizardPage::OnSetActive();
}

// Runs twice for a good download. The first press starts the transfer and returns -1, which keeps
// the page. Finished then sets packagePath and presses Next again, and this time 0 lets the wizard
// move on.
LRESULT CGetUpdatePage::OnWizardNext() {
    if (!app_.packagePath.empty())
        return 0;
    if (thread_.Running())
        return -1;
    const Settings& s = app_.settings;
    if (s.installDir.empty()) {
        WarningBox(m_hWnd, "No installation folder (InstallDir) is set in %s.", s.path.c_str());
        return -1;
    }
    std::string name;
    if (!PackageFileName(app_.description.url, s, name)) {
        WarningBox(m_hWnd, "The update's file name \"%s\" is not allowed.", name.c_str());
        return -1;
    }
    // The file is made in the install folder itself, so that the rename at the end stays on one
    // file system and replaces the old file in one step. For "setup" the pattern is
    // ".setup.XXXXXX", whose X's mkstemp fills in.
    std::string pattern = JoinFolder(s.installDir, "." + name + ".XXXXXX");
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        // Saved at once, as the calls that build the message could change errno.
        const int error = errno;
        DownloadErrorBox(m_hWnd, app_.description.url, ErrorFromErrno(error), std::strerror(error));
        return -1;
    }
    close(fd);
    name_ = name;
    // From here on RemovePartial knows the file and can take it away.
    temporary_ = pattern;
    thread_.SetStopWait(app_.hooks.stopWait);
    thread_.SetTimeouts(app_.hooks.connectTimeout, app_.hooks.receiveTimeout);
    thread_.SetTrustedAuthorities(app_.settings.TrustedAuthoritiesPath());
    // Keeps the worker's file open after the transfer, for Finished to collect with TakeFile.
    thread_.SetKeepFile(true);
    // At least 1, as it is divided by below.
    const uint64_t rate = std::max<uint64_t>(app_.hooks.slowestBytesPerSecond, 1);
    // The time allowed grows with the size, in whole seconds: at 1000 bytes a second, 5,000,000
    // bytes add 5000 seconds, or 5,000,000 ms.
    thread_.SetDeadline(app_.hooks.packageDeadline + app_.description.size / rate * 1000,
                        "the update server sent the update too slowly");
    if (!thread_.Start(app_.description.url, temporary_, m_hWnd, app_.description.size)) {
        RemovePartial();
        return -1;
    }
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS)) {
        bar->SendMessage(PBM_SETRANGE32, 0, 100);
        bar->SendMessage(PBM_SETPOS, 0, 0);
        bar->ShowWindow(SW_SHOW);
    }
    SetDlgItemText(IDC_STATUS, "");
    SetButtons(0);
    return -1;
}

void CGetUpdatePage::OnProgress(WPARAM code) {
    switch (code) {
    case kDownloadStarted:
        SetDlgItemText(IDC_STATUS, "Connecting to server...");
        break;
    case kDownloadOpened:
        // From now on a Cancel asks first; while the connection is still being made it does not.
        started_ = true;
        break;
    case kDownloadBlock: {
        // The controls follow at most every 50 ms: nobody reads faster. A
        // block message that comes sooner stays unhandled until the timer
        // shows the count, so the worker does not post the next one; a
        // fast download then costs a few messages a second, not one a block.
        const uint32_t now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 32 ms, and the timer gets the remaining 18.
        if (shownOnce_ && now - lastShown_ < kProgressInterval) {
            if (!timerSet_)
                timerSet_ = SetTimer(kProgressTimer, kProgressInterval - (now - lastShown_), nullptr) != 0;
            // If no timer could be set the count is shown now, since otherwise nothing would let
            // the worker post again.
            if (timerSet_)
                break;
        }
        ShowProgress();
        break;
    }
    case kDownloadEnded:
        Finished();
        break;
    default:
        break;
    }
}

void CGetUpdatePage::ShowProgress() {
    // Reading the counters is also what allows the worker to post its next block message.
    const DownloadThread::Counters c = thread_.Progress();
    shownOnce_ = true;
    lastShown_ = GetTickCount();
    // Without a total from the server the signed size stands in for it.
    const uint64_t total = c.total ? c.total : app_.description.size;
    const std::string status =
        Format(512, "Downloaded %s bytes of %s", NumberText(c.received).c_str(), NumberText(total).c_str());
    SetDlgItemText(IDC_STATUS, status.c_str());
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS))
        bar->SendMessage(PBM_SETPOS, WPARAM(ProgressPercent(c.received, total)), 0);
    // Standard error gets the first count and then at most one line a second, far fewer than the
    // page shows.
    if (app_.hooks.statusOnStderr && (!statusShown_ || lastShown_ - lastStatus_ >= 1000)) {
        std::fprintf(stderr, "%s\n", status.c_str());
        lastStatus_ = lastShown_;
        statusShown_ = true;
    }
}

void CGetUpdatePage::Finished() {
    // A timer still pending would belong to a download that is over.
    if (timerSet_) {
        KillTimer(kProgressTimer);
        timerSet_ = false;
    }
    const uint32_t result = thread_.Result();
    if (result == 0 && thread_.BytesReceived() > 0)
        ShowProgress(); // the last count of a download that is kept
    const std::string text = thread_.ErrorText();
    thread_.Stop(false);
    started_ = false;
    const std::string& url = app_.description.url;
    // The user stopped it, so there is no message and no new offer of Next.
    if (result == E_ABORT) {
        RemovePartial();
        return;
    }
    if (result != 0) {
        RemovePartial();
        // The page says the download failed (its bytes are gone), and why.
        const std::string status = "The download failed: " + FirstLine(text);
        SetDlgItemText(IDC_STATUS, status.c_str());
        if (app_.hooks.statusOnStderr)
            std::fprintf(stderr, "%s\n", status.c_str());
        DownloadErrorBox(m_hWnd, url, result, text);
        // Next is offered again: packagePath is still empty, so another press starts over with a
        // new temporary file.
        SetButtons(PSWIZB_NEXT);
        return;
    }
    // What the worker wrote is what it hashed: the file must hold exactly
    // that many bytes, and their digest must be the signed one. (The start
    // reads the file once more before it runs it unless the file is still
    // leased: see WrittenFile.) The worker's own descriptor is used, as an
    // open of the path would end the lease.
    // The temporary name must still be that file (not a link or another file
    // put in its place), since it is what is renamed into the install folder.
    WrittenFile file = thread_.TakeFile();
    const int fd = file.Get();
    struct stat st, named;
    // The order counts: st is filled before it is compared, and named only after lstat succeeds.
    // lstat looks at a link itself, whose inode differs from that of the open file.
    const bool matches = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         lstat(temporary_.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
                         named.st_ino == st.st_ino && uint64_t(st.st_size) == app_.description.size &&
                         thread_.BytesReceived() == app_.description.size &&
                         thread_.WrittenDigest() == app_.description.sha256;
    if (!matches) {
        file.Close();
        RemovePartial();
        WarningBox(m_hWnd,
                   "The downloaded update does not match the update information; it has been removed.");
        SetButtons(PSWIZB_NEXT);
        return;
    }
    // mkstemp made the file readable and writable for its owner only; to be run it also needs the
    // execute right. The descriptor is used, so the right goes to the file just checked.
    fchmod(fd, 0700);
    const std::string target = JoinFolder(app_.settings.installDir, name_);
    // Only a regular file of that name is replaced; a link, a folder or
    // anything else there stays, and the download goes.
    if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        RemovePartial();
        WarningBox(m_hWnd, "The update's file name \"%s\" is not allowed.", name_.c_str());
        SetButtons(PSWIZB_NEXT);
        return;
    }
    // Rename puts the new file in place of the old in one step, so the target is never half
    // written.
    if (rename(temporary_.c_str(), target.c_str()) != 0) {
        const int error = errno;
        RemovePartial();
        DownloadErrorBox(m_hWnd, url, ErrorFromErrno(error), std::strerror(error));
        SetButtons(PSWIZB_NEXT);
        return;
    }
    // The name no longer exists, and a later RemovePartial must find nothing to do.
    temporary_.clear();
    // Has to be set before Next is pressed, as OnWizardNext would otherwise begin another
    // download.
    app_.packagePath = target;
    // Moving the file on keeps its descriptor open past this method, and with it a lease that
    // still holds.
    app_.packageFile = std::move(file);
    PressButton(PSBTN_NEXT);
}

void CGetUpdatePage::RemovePartial() {
    // May be called at any time and more than once, since the name is cleared after the first
    // removal.
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

BOOL CGetUpdatePage::OnQueryCancel() {
    if (started_ && thread_.Running() &&
        MessageBox(m_hWnd, "Do you wish to stop the download and exit?", "FetchPatch",
                   MB_YESNO | MB_ICONQUESTION) == IDNO)
        return FALSE;
    // The worker is stopped before its file is removed, so that it does not go on writing.
    thread_.Stop(true);
    RemovePartial();
    return TRUE;
}

void CGetUpdatePage::OnReset() {
    thread_.Stop(true);
    RemovePartial();
}

LRESULT CGetUpdatePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DOWNLOAD_PROGRESS) {
        OnProgress(wParam);
        return 0;
    }
    if (message == WM_TIMER && wParam == kProgressTimer) {
        // A timer repeats until it is killed, and this one is meant to fire once for a count held
        // back.
        KillTimer(kProgressTimer);
        timerSet_ = false;
        // If the transfer has ended meanwhile, Finished deals with the last count.
        if (thread_.Running())
            ShowProgress();
        return 0;
    }
    return WizardPage::WindowProc(message, wParam, lParam);
}

// ---- CInstallPage ----

BOOL CInstallPage::OnSetActive() {
    if (CPropertySheet* sheet = GetParentSheet()) {
        // The new text shows Finish in place of Next, which may have had the keyboard, so the
        // focus is seen to afterwards.
        sheet->SetFinishText("Install");
        KeepKeysOnTheSheet(*sheet);
    }
    return WizardPage::OnSetActive();
}

BOOL CInstallPage::OnWizardFinish() {
    const Settings& s = app_.settings;
    // Only a clear 1 holds the install back; with no program named, no hook or another answer it
    // goes on. FALSE keeps the wizard open, so the user can close the program and press the button
    // again.
    if (!s.exeFile.empty() && app_.hooks.isRunning && app_.hooks.isRunning(s.exeFile) == 1) {
        const std::string text =
            Format(1024,
                   "%s needs to be shut down before it can be updated.\nPlease save your "
                   "work and exit %s before continuing.",
                   s.product.c_str(), s.product.c_str());
        MessageBox(m_hWnd, text.c_str(), AppName().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

// ---- WizardDriver ----

WizardDriver::WizardDriver(CUpdateWizard& wizard, std::shared_ptr<Responder> inner)
    : wizard_(wizard), inner_(std::move(inner)),
      interactive_(dynamic_cast<InteractiveResponder*>(inner_.get()) != nullptr) {}

std::vector<ResponderAction> WizardDriver::Respond(const Shown& shown) {
    // Template 0 stands for the sheet itself. It is answered with a call to Run, which then asks
    // the inner responder about the pages under their own ids.
    if (shown.kind == ShownKind::Wizard && shown.templateId == 0)
        return {respond::Call([this](HWND sheet) { Run(sheet); })};
    return inner_->Respond(shown);
}

void WizardDriver::Closed(const Shown& shown) {
    inner_->Closed(shown);
}

void WizardDriver::PageActivated(unsigned templateId) {
    // Run takes these from the front, so the pages are answered in the order they came up.
    activations_.push_back(templateId);
}

void WizardDriver::Capture(HWND sheet, unsigned templateId) {
    const std::string& folder = wizard_.App().hooks.captureFolder;
    if (folder.empty())
        return;
    ::plat::UpdateWindow(sheet);
    // The window's context takes in the frame and title as well, not just the client area.
    HDC dc = GetWindowDC(sheet);
    std::string error;
    // Template 101 is written to "page-101.png"; if the page comes up again the same name is used.
    const std::string path = JoinFolder(folder, "page-" + std::to_string(templateId) + ".png");
    if (!SaveDCAsPng(dc, path, error))
        std::fprintf(stderr, "%s: cannot write %s: %s\n", AppName().c_str(), path.c_str(), error.c_str());
    ::plat::ReleaseDC(sheet, dc);
}

namespace {

// One waiting message through the sheet's filters and dialog manager, as
// the modal loop would run it; false when the queue is empty.
bool PumpOne(HWND sheet) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (msg.message == WM_QUIT) {
        // The quit message is put back, because it is meant for the modal loop outside this one.
        PostQuitMessage(int(msg.wParam));
        return false;
    }
    // The filter is read through its setter, which returns the previous one: it is swapped for
    // null and put straight back.
    const ModalMessageFilter filter = SetModalMessageFilter(nullptr);
    SetModalMessageFilter(filter);
    if (filter && filter(sheet, &msg))
        return true;
    // A message the dialog manager has handled, such as a Tab or Return, must not be dispatched a
    // second time.
    if (!IsDialogMessage(sheet, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}

void PaintNow() {
    MSG msg;
    // The bound matters because a window that leaves its area invalid is sent WM_PAINT again and
    // again.
    for (int guard = 0; guard < 1000 && PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++guard)
        DispatchMessage(&msg);
}

} // namespace

// Takes the place of the modal loop while the sheet is open. Each round answers a waiting page
// first, else runs one message, else waits, and if nothing can come any more presses Cancel.
void WizardDriver::Run(HWND sheet) {
    const auto open = [sheet] { return ::plat::IsWindow(sheet) && ::plat::IsWindowVisible(sheet); };
    int closing = 0;
    while (open()) {
        // A page is answered as soon as it is up, before what it posted
        // itself runs.
        if (!activations_.empty()) {
            const unsigned id = activations_.front();
            activations_.pop_front();
            // Painted first, so that the capture shows the page complete.
            PaintNow();
            Capture(sheet, id);
            Shown shown = SnapshotShown(sheet, ShownKind::Wizard);
            shown.templateId = id;
            for (const ResponderAction& action : inner_->Respond(shown)) {
                // Once another page is up or the sheet has closed, the remaining actions are
                // dropped, as they were meant for the page now gone.
                if (action.kind == ActionKind::End || !open() || !activations_.empty())
                    break;
                PerformResponderAction(sheet, action);
                // What an action set off is run before the next one, but only until it brings up
                // another page.
                while (activations_.empty() && open() && PumpOne(sheet)) {
                }
            }
            continue;
        }
        if (PumpOne(sheet))
            continue;
        // Waiting makes sense only if a worker can still post something or a person can still act.
        if (!endRequested_ && (wizard_.Busy() || interactive_)) {
            WaitMessage();
            continue;
        }
        // Nothing runs and nobody will answer: the wizard would wait for ever.
        if (!endRequested_) {
            const auto* page = dynamic_cast<WizardPage*>(wizard_.GetActivePage());
            std::fprintf(stderr, "responder: the wizard's page %u has no answer left; closed with Cancel\n",
                         page ? page->TemplateId() : 0u);
        }
        endRequested_ = false;
        // A page can refuse Cancel, so it is pressed up to three times; the fourth round gives up.
        if (++closing > 3)
            return; // the modal loop closes it for good
        ::plat::SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    }
}

// ---- CUpdateWizard ----

CUpdateWizard::CUpdateWizard(UpdateApp& app)
    : CPropertySheet("FetchPatch"), welcome(app), connect(app), getUpdate(app), install(app), app_(app) {
    // The order here is the order in which Next goes through the pages.
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{&welcome, &connect, &getUpdate, &install}) {
        page->m_psp.dwFlags &= ~PSP_HASHELP;
        AddPage(page);
    }
    m_psh.dwFlags &= ~PSH_HASHELP;
    SetWizardMode();
}

BOOL CUpdateWizard::OnInitDialog() {
    const BOOL result = CPropertySheet::OnInitDialog();
    // The pages switch on Next or nothing, so Back would only stand there disabled.
    if (CWnd* back = GetDlgItem(ID_WIZBACK))
        back->ShowWindow(SW_HIDE);
    return result;
}

bool CUpdateWizard::Busy() const {
    return connect.Busy() || getUpdate.Busy();
}

INT_PTR CUpdateWizard::DoModal() {
    // Wraps the responder in force now, so it must be made before the scope below puts the driver
    // in its place.
    auto driver = std::make_shared<WizardDriver>(*this, CurrentResponder());
    driver_ = driver.get();
    // Kept and put back afterwards, so that a wizard run inside another leaves the outer one's
    // driver active.
    WizardDriver* previous = g_activeDriver;
    g_activeDriver = driver_;
    INT_PTR result;
    {
        ScopedResponder scope(driver);
        result = CPropertySheet::DoModal();
    }
    g_activeDriver = previous;
    driver_ = nullptr;
    return result;
}

} // namespace fetchpatch
