// The framework's dialog templates: the status dialog of a long import and
// the about dialog the importers open from their own dialogs.
#include <sheetfilters/WsiFramework.h>

#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>

namespace {

using namespace plat;

// The ids must stay in step with the status code in wsiinter.cpp, which addresses the gauge as
// 100, the description as 101 and the file name as 102. The button's IDCANCEL reaches
// StatusDialogProc as command 2.
const DialogControl kStatusControls[] = {
    {"HV_Gauge", "", 100, WS_BORDER, 7, 44, 186, 12},
    {"STATIC", "", 101, SS_LEFT, 7, 7, 186, 8},
    {"STATIC", "", 102, SS_LEFT, 7, 18, 186, 8},
    {"STATIC", "正在读取数据", 103, SS_LEFT, 7, 30, 186, 8},
    {"BUTTON", "取消", IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 62, 50, 14},
};
// The style has no WS_VISIBLE, so the dialog is created hidden and appears when WsiUpdateStatus
// shows it. The size keeps a margin of 7 units: 7 + 186 + 7 = 200 wide, 62 + 14 + 7 = 83 high.
const DialogResource kStatusDialog = {kDialogResourceSignature,
                                      WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
                                      0,
                                      0,
                                      200,
                                      83,
                                      "输入状态",
                                      "宋体",
                                      9,
                                      kStatusControls,
                                      sizeof kStatusControls / sizeof kStatusControls[0]};

// AboutDialogProc fills the three texts by these ids: 100 title, 101 version, 102 blank.
const DialogControl kAboutControls[] = {
    {"STATIC", "", 100, SS_LEFT, 7, 7, 170, 8},
    {"STATIC", "", 101, SS_LEFT, 7, 19, 170, 8},
    {"STATIC", "", 102, SS_LEFT, 7, 31, 170, 8},
    {"BUTTON", "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 67, 46, 50, 14},
};
// Sized like the status dialog: 7 + 170 + 7 = 184 and 46 + 14 + 7 = 67. The button sits centred at
// (184 - 50) / 2 = 67.
const DialogResource kAboutDialog = {kDialogResourceSignature,
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                     0,
                                     0,
                                     184,
                                     67,
                                     "关于",
                                     "宋体",
                                     9,
                                     kAboutControls,
                                     sizeof kAboutControls / sizeof kAboutControls[0]};

// OpenStatusDialog and WsiShowAbout look the templates up by these names, so a name has to change
// in both places.
const ResourceEntry kFrameworkDialogs[] = {DialogResourceEntry("WSISTATUSDLG", kStatusDialog),
                                           DialogResourceEntry("WSIABOUTDLG", kAboutDialog)};

} // namespace

void WsiRegisterDialogs(plat::ModuleHandle module) {
    // This must run before either dialog is opened with the same module handle.
    plat::RegisterResources(module, kFrameworkDialogs,
                            sizeof kFrameworkDialogs / sizeof kFrameworkDialogs[0]);
}
