// The wizard's resources: its four page templates, the status icons of the
// connect page and the picture every page shows, kept as C++ data and
// registered with the program's module.
#pragma once

#include "StatusIcons.h"

#include <platform/mfc/Afx.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxDlg.h>
#include <platform/mfc/AfxGdi.h>
#include <platform/mfc/AfxWin.h>

namespace fetchpatch {

// Template ids.
inline constexpr unsigned IDD_WELCOME = 107;
inline constexpr unsigned IDD_CONNECT = 108;
inline constexpr unsigned IDD_GETUPDATE = 109;
inline constexpr unsigned IDD_INSTALL = 110;
// The picture.
inline constexpr unsigned IDB_WIZARD = 129;

// Controls.
inline constexpr int IDC_PICTURE = 1004;
inline constexpr int IDC_TITLE = 1005;
inline constexpr int IDC_CONNECT_ICON = 1007;
inline constexpr int IDC_CONNECT_TEXT = 1008;
inline constexpr int IDC_FETCH_ICON = 1009;
inline constexpr int IDC_DISCONNECT_ICON = 1010;
inline constexpr int IDC_WELCOME_TEXT = 1012;
inline constexpr int IDC_UPDATE_TEXT = 1013;
inline constexpr int IDC_PROGRESS = 1014;
inline constexpr int IDC_STATUS = 1015;
inline constexpr int IDC_CONNECT_ERROR = 1016;

// Registers the resources with `module` for as long as the object lives.
class ResourceScope {
public:
    explicit ResourceScope(plat::HINSTANCE module);
    ~ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

private:
    plat::HINSTANCE module_;
};

} // namespace fetchpatch
