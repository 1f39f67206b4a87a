// The templates of the attribute dialogs and pages.
#include <platform/base/Resource.h>

#include "AttribDlgCommon.h"
#include "DialogSupport.h"

#include "LibraryResources.h"

namespace hvc::attrib {
namespace {

using namespace dialog;
using plat::DialogControl;
using plat::DialogResource;
using plat::IDCANCEL;
using plat::IDOK;

// A read-only label with a sunken edge. Both symbol templates use it for kSymbolNumber, whose text
// starts empty, so the edge is all that marks the field until code sets a text.
constexpr uint32_t kSunken = kLabel | plat::SS_SUNKEN;
// CBS_SORT keeps the entries in alphabetical order, so a position in such a list is not the order
// in which entries were added, and code must not take the selected position for an index into a
// table. kFaceList and kSetList are built this way; the end-style and alignment lists use plain
// kDropList.
constexpr uint32_t kSortedList = kDropList | plat::CBS_SORT;
// Long lines wrap and the text scrolls vertically, as ES_AUTOVSCROLL is added here and no
// horizontal scrolling is. ES_WANTRETURN is not added either: in a dialog Enter then goes to the
// default button, while Ctrl-Enter starts a new line, which is what the label above kTextEdit
// tells the user.
constexpr uint32_t kTextBox = kChild | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL |
                              plat::ES_MULTILINE | plat::ES_AUTOVSCROLL;
// One window class serves push buttons, check boxes, group boxes and owner-drawn buttons; the
// style word of a record tells them apart. An owner-drawn button paints nothing by itself but asks
// its parent to draw it, which is why those records have an empty caption.
constexpr const char* kButtonClass = "BUTTON";
constexpr const char* kStatic = "STATIC";
constexpr const char* kEditClass = "EDIT";
// This class belongs to the common controls, which must be initialised before a template with a
// spin is created, since a dialog normally fails to open when a control class is unknown. Each
// spin record directly follows its edit and starts at the edit's right edge: in kLine17819, 50 +
// 60 gives 110. Keep both when moving an edit.
constexpr const char* kUpDown = "msctls_updown32";
// For a drop-down combo box the height in a record covers the opened list as well as the closed
// field. So kStartStyleList can stand at 110 with a height of 80 in a dialog 143 units high;
// cutting it down to the height of an edit would leave the list no room to open.
constexpr const char* kCombo = "COMBOBOX";

// Sizes are in dialog units, which follow the dialog font, so a change of kFace or kPointSize
// rescales a template together with its controls. cx and cy are narrowed to 16 bits. The controls
// are passed as a pointer and a count, so the array has to outlive the record; the tables here do,
// being at namespace scope.
constexpr DialogResource Modal(int cx, int cy, const char* caption, const DialogControl* controls, size_t n) {
    // The values are matched to the fields of DialogResource by position, so their order has to
    // follow its declaration.
    return DialogResource{plat::kDialogResourceSignature,
                          kModalStyle,
                          0,
                          0,
                          int16_t(cx),
                          int16_t(cy),
                          caption,
                          kFace,
                          kPointSize,
                          controls,
                          n};
}
// Differs from Modal only in the style word. The templates built with it list no IDOK or IDCANCEL
// control, so accepting or dropping the edits has to be driven from outside the page.
constexpr DialogResource Page(int cx, int cy, const char* caption, const DialogControl* controls, size_t n) {
    return DialogResource{plat::kDialogResourceSignature,
                          kPageStyle,
                          0,
                          0,
                          int16_t(cx),
                          int16_t(cy),
                          caption,
                          kFace,
                          kPointSize,
                          controls,
                          n};
}

// ---- line ----

const DialogControl kLine17819[] = {
    {kStatic, "式样(&S):", -1, kLabel, 7, 10, 40, 8},
    {kButtonClass, "", kLineStyleButton, kOwnerDraw, 50, 7, 70, 14},
    {kStatic, "颜色(&C):", -1, kLabel, 7, 28, 40, 8},
    {kButtonClass, "", kLineColorButton, kOwnerDraw, 50, 25, 70, 14},
    {kStatic, "宽度(&W):", -1, kLabel, 7, 46, 40, 8},
    {kEditClass, "", kLineWidthEdit, kEdit, 50, 43, 60, 13},
    {kUpDown, "", kLineWidthSpin, kSpin, 110, 43, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 7, 60, 162, 34},
    {kButtonClass, "", kLineSample, kSample, 13, 71, 150, 18},
    {kButtonClass, "确认", IDOK, kDefButton, 126, 7, 43, 14},
    {kButtonClass, "取消", IDCANCEL, kButton, 126, 25, 43, 14},
    {kButtonClass, "末端式样", kEndStyleGroup, kGroup, 7, 98, 162, 40},
    {kStatic, "始端", -1, kLabel, 13, 112, 18, 8},
    {kCombo, "", kStartStyleList, kDropList, 33, 110, 50, 80},
    {kStatic, "止端", -1, kLabel, 89, 112, 18, 8},
    {kCombo, "", kEndStyleList, kDropList, 109, 110, 54, 80},
    {kStatic, "比例", -1, kLabel, 13, 126, 18, 8},
    {kEditClass, "", kEndScaleEdit, kEdit, 33, 124, 40, 12},
    {kUpDown, "", kEndScaleSpin, kSpin, 73, 124, 10, 12},
};

// As kLine17819 without the style row: colour, width and sample move up by 18 units, the end-style
// block and the dialog height by 16 (143 to 127). There is no kLineStyleButton, so code shared by
// both dialogs must cope with that control being absent. Record order is also creation and tab
// order, and the mnemonic of a label moves the focus to the next control that can take it, so each
// label has to stay right before its control.
const DialogControl kLine21030[] = {
    {kStatic, "颜色(&C):", -1, kLabel, 7, 10, 40, 8},
    {kButtonClass, "", kLineColorButton, kOwnerDraw, 50, 7, 70, 14},
    {kStatic, "宽度(&W):", -1, kLabel, 7, 28, 40, 8},
    {kEditClass, "", kLineWidthEdit, kEdit, 50, 25, 60, 13},
    {kUpDown, "", kLineWidthSpin, kSpin, 110, 25, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 7, 42, 162, 34},
    {kButtonClass, "", kLineSample, kSample, 13, 53, 150, 18},
    {kButtonClass, "确认", IDOK, kDefButton, 126, 7, 43, 14},
    {kButtonClass, "取消", IDCANCEL, kButton, 126, 25, 43, 14},
    {kButtonClass, "末端式样", kEndStyleGroup, kGroup, 7, 82, 162, 40},
    {kStatic, "始端", -1, kLabel, 13, 96, 18, 8},
    {kCombo, "", kStartStyleList, kDropList, 33, 94, 50, 80},
    {kStatic, "止端", -1, kLabel, 89, 96, 18, 8},
    {kCombo, "", kEndStyleList, kDropList, 109, 94, 54, 80},
    {kStatic, "比例", -1, kLabel, 13, 110, 18, 8},
    {kEditClass, "", kEndScaleEdit, kEdit, 33, 108, 40, 12},
    {kUpDown, "", kEndScaleSpin, kSpin, 73, 108, 10, 12},
};

// The pages: 17826 as 17819 without OK and Cancel, its end-style labels
// with ids; 17822 without the end styles.
const DialogControl kLinePage17826[] = {
    {kStatic, "式样(&S):", -1, kLabel, 7, 10, 40, 8},
    {kButtonClass, "", kLineStyleButton, kOwnerDraw, 50, 7, 70, 14},
    {kStatic, "颜色(&C):", -1, kLabel, 7, 28, 40, 8},
    {kButtonClass, "", kLineColorButton, kOwnerDraw, 50, 25, 70, 14},
    {kStatic, "宽度(&W):", -1, kLabel, 7, 46, 40, 8},
    {kEditClass, "", kLineWidthEdit, kEdit, 50, 43, 60, 13},
    {kUpDown, "", kLineWidthSpin, kSpin, 110, 43, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 7, 60, 163, 34},
    {kButtonClass, "", kLineSample, kSample, 13, 71, 151, 18},
    {kButtonClass, "末端式样", kEndStyleGroup, kGroup, 7, 98, 163, 40},
    {kStatic, "始端", kStartLabel, kLabel, 13, 112, 18, 8},
    {kCombo, "", kStartStyleList, kDropList, 33, 110, 50, 80},
    {kStatic, "止端", kEndLabel, kLabel, 89, 112, 18, 8},
    {kCombo, "", kEndStyleList, kDropList, 109, 110, 55, 80},
    {kStatic, "比例", kScaleLabel, kLabel, 13, 126, 18, 8},
    {kEditClass, "", kEndScaleEdit, kEdit, 33, 124, 40, 12},
    {kUpDown, "", kEndScaleSpin, kSpin, 73, 124, 10, 12},
};

// The narrow page: the style and colour buttons, the spin and the sample group all end at 100 (38
// + 62, 90 + 10, 7 + 93), which leaves a margin of 7 in the page width of 107. None of the
// end-style controls exist here, so code must not expect kStartStyleList, kEndStyleList or
// kEndScaleEdit.
const DialogControl kLinePage17822[] = {
    {kStatic, "式样(&S):", -1, kLabel, 7, 10, 30, 8},
    {kButtonClass, "", kLineStyleButton, kOwnerDraw, 38, 7, 62, 14},
    {kStatic, "颜色(&C):", -1, kLabel, 7, 28, 30, 8},
    {kButtonClass, "", kLineColorButton, kOwnerDraw, 38, 25, 62, 14},
    {kStatic, "宽度(&W):", -1, kLabel, 7, 46, 30, 8},
    {kEditClass, "", kLineWidthEdit, kEdit, 38, 43, 52, 13},
    {kUpDown, "", kLineWidthSpin, kSpin, 90, 43, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 7, 60, 93, 32},
    {kButtonClass, "", kLineSample, kSample, 13, 71, 81, 16},
};

// ---- fill ----

const DialogControl kFill17820[] = {
    {kStatic, "填充图案(&P):", -1, kLabel, 7, 10, 50, 8},
    {kButtonClass, "", kPatternButton, kOwnerDraw, 60, 7, 80, 14},
    {kStatic, "前景(&F):", -1, kLabel, 7, 28, 50, 8},
    {kButtonClass, "", kForeButton, kOwnerDraw, 60, 25, 80, 14},
    {kButtonClass, "背景:", kBackCheck, kCheck, 7, 45, 50, 10},
    {kButtonClass, "", kBackButton, kOwnerDraw, 60, 43, 80, 14},
    {kStatic, "比例系数(&A):", kScaleLabel2, kLabel, 7, 64, 50, 8},
    {kEditClass, "", kScaleEdit, kEdit, 60, 61, 40, 13},
    {kUpDown, "", kScaleSpin, kSpin, 100, 61, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 7, 78, 133, 38},
    {kButtonClass, "", kFillSample, kSample, 13, 89, 121, 22},
    {kButtonClass, "确认", IDOK, kDefButton, 146, 7, 50, 14},
    {kButtonClass, "取消", IDCANCEL, kButton, 146, 25, 50, 14},
};

// The ids are those of kFill17820 less the two closing buttons, so the same control handling fits
// both. The drawn buttons grow from 80 to 91 units, which puts their right edge at 60 + 91 = 151,
// level with the sample group, 7 units inside the page width of 158. kScaleLabel2 has an id of its
// own, unlike the labels with -1, so code can reach it along with the scale edit and spin.
const DialogControl kFillPage17823[] = {
    {kStatic, "填充图案(&P):", -1, kLabel, 7, 10, 50, 8},
    {kButtonClass, "", kPatternButton, kOwnerDraw, 60, 7, 91, 14},
    {kStatic, "前景(&F):", -1, kLabel, 7, 28, 50, 8},
    {kButtonClass, "", kForeButton, kOwnerDraw, 60, 25, 91, 14},
    {kButtonClass, "背景:", kBackCheck, kCheck, 7, 45, 50, 10},
    {kButtonClass, "", kBackButton, kOwnerDraw, 60, 43, 91, 14},
    {kStatic, "比例系数(&A):", kScaleLabel2, kLabel, 7, 64, 50, 8},
    {kEditClass, "", kScaleEdit, kEdit, 60, 61, 40, 13},
    {kUpDown, "", kScaleSpin, kSpin, 100, 61, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 7, 80, 144, 40},
    {kButtonClass, "", kFillSample, kSample, 13, 91, 132, 24},
};

// ---- line and fill ----

const DialogControl kLineFill17810[] = {
    {kButtonClass, "填充属性", -1, kGroup, 7, 7, 120, 100},
    {kStatic, "图案:", -1, kLabel, 13, 22, 42, 8},
    {kButtonClass, "", kLfPatternButton, kOwnerDraw, 58, 19, 63, 14},
    {kStatic, "前景:", -1, kLabel, 13, 40, 42, 8},
    {kButtonClass, "", kLfForeButton, kOwnerDraw, 58, 37, 63, 14},
    {kButtonClass, "背景:", kLfBackCheck, kCheck, 13, 57, 42, 10},
    {kButtonClass, "", kLfBackButton, kOwnerDraw, 58, 55, 63, 14},
    {kStatic, "比例系数(&A):", kLfScaleLabel, kLabel, 13, 76, 44, 8},
    {kEditClass, "", kLfScaleEdit, kEdit, 58, 73, 40, 13},
    {kUpDown, "", kLfScaleSpin, kSpin, 98, 73, 10, 13},
    {kButtonClass, "线条属性", -1, kGroup, 133, 7, 115, 64},
    {kStatic, "式样(&S):", -1, kLabel, 139, 22, 36, 8},
    {kButtonClass, "", kLfStyleButton, kOwnerDraw, 178, 19, 63, 14},
    {kStatic, "颜色(&C):", -1, kLabel, 139, 40, 36, 8},
    {kButtonClass, "", kLfLineColorButton, kOwnerDraw, 178, 37, 63, 14},
    {kStatic, "宽度(&W):", -1, kLabel, 139, 58, 36, 8},
    {kEditClass, "", kLfWidthEdit, kEdit, 178, 55, 53, 13},
    {kUpDown, "", kLfWidthSpin, kSpin, 231, 55, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 133, 75, 115, 32},
    {kButtonClass, "", kLfSample, kSample, 139, 86, 103, 16},
    {kButtonClass, "确认", IDOK, kDefButton, 142, 114, 50, 14},
    {kButtonClass, "取消", IDCANCEL, kButton, 198, 114, 50, 14},
};

// Three id sets meet in one window: the kLf ids of kLineFill17810, the end-style ids of the line
// templates, and kLineSample. They must stay distinct, as a lookup by id finds just one control;
// the two scales, for instance, are kLfScaleEdit for the fill and kEndScaleEdit for the line ends.
// There are two samples as well, kLfSample under the fill group and kLineSample under the line
// group. The end-style scale is created between the start and end lists, whereas the other line
// templates put it last.
const DialogControl kLineFillPage21031[] = {
    {kButtonClass, "线条属性", -1, kGroup, 7, 7, 105, 64},
    {kStatic, "式样(&S):", -1, kLabel, 13, 22, 34, 8},
    {kButtonClass, "", kLfStyleButton, kOwnerDraw, 48, 19, 58, 14},
    {kStatic, "颜色(&C):", -1, kLabel, 13, 40, 34, 8},
    {kButtonClass, "", kLfLineColorButton, kOwnerDraw, 48, 37, 58, 14},
    {kStatic, "宽度(&W):", -1, kLabel, 13, 58, 34, 8},
    {kEditClass, "", kLfWidthEdit, kEdit, 48, 55, 48, 13},
    {kUpDown, "", kLfWidthSpin, kSpin, 96, 55, 10, 13},
    {kButtonClass, "填充属性", -1, kGroup, 116, 7, 105, 82},
    {kStatic, "图案:", -1, kLabel, 122, 22, 34, 8},
    {kButtonClass, "", kLfPatternButton, kOwnerDraw, 157, 19, 58, 14},
    {kStatic, "前景:", -1, kLabel, 122, 40, 34, 8},
    {kButtonClass, "", kLfForeButton, kOwnerDraw, 157, 37, 58, 14},
    {kButtonClass, "背景:", kLfBackCheck, kCheck, 122, 57, 34, 10},
    {kButtonClass, "", kLfBackButton, kOwnerDraw, 157, 55, 58, 14},
    {kStatic, "比例系数(&A):", kLfScaleLabel, kLabel, 122, 76, 34, 8},
    {kEditClass, "", kLfScaleEdit, kEdit, 157, 73, 48, 13},
    {kUpDown, "", kLfScaleSpin, kSpin, 205, 73, 10, 13},
    {kButtonClass, "范例", -1, kGroup, 116, 93, 105, 42},
    {kButtonClass, "", kLfSample, kSample, 122, 104, 93, 26},
    {kButtonClass, "范例", -1, kGroup, 7, 75, 105, 30},
    {kButtonClass, "", kLineSample, kSample, 13, 86, 93, 14},
    {kButtonClass, "末端式样", kEndStyleGroup, kGroup, 7, 139, 214, 42},
    {kStatic, "始端", kStartLabel, kLabel, 13, 153, 18, 8},
    {kCombo, "", kStartStyleList, kDropList, 33, 151, 60, 80},
    {kStatic, "比例", kScaleLabel, kLabel, 99, 153, 18, 8},
    {kEditClass, "", kEndScaleEdit, kEdit, 119, 151, 26, 12},
    {kUpDown, "", kEndScaleSpin, kSpin, 145, 151, 10, 12},
    {kStatic, "止端", kEndLabel, kLabel, 13, 167, 18, 8},
    {kCombo, "", kEndStyleList, kDropList, 33, 165, 60, 80},
};

// ---- text ----

const DialogControl kText17818[] = {
    {kStatic, "字体(&F)", -1, kLabel, 7, 7, 120, 8},
    {kCombo, "", kFaceList, kSortedList, 7, 17, 120, 100},
    {kStatic, "点阵(&P)", -1, kLabel, 134, 7, 50, 8},
    {kEditClass, "", kSizeEdit, kEdit, 134, 17, 40, 13},
    {kUpDown, "", kSizeSpin, kSpin, 174, 17, 10, 13},
    {kButtonClass, "风格", -1, kGroup, 7, 36, 120, 44},
    {kButtonClass, "加粗(&B)", kBoldCheck, kCheck, 13, 48, 50, 10},
    {kButtonClass, "倾斜(&I)", kItalicCheck, kCheck, 70, 48, 50, 10},
    {kButtonClass, "删除线(&S)", kStrikeCheck, kCheck, 13, 63, 54, 10},
    {kButtonClass, "下划线(&U)", kUnderlineCheck, kCheck, 70, 63, 54, 10},
    {kButtonClass, "排列(&A)", kAlignGroup, kGroup, 134, 36, 110, 44},
    {kCombo, "", kHorzAlignList, kDropList, 140, 48, 98, 60},
    {kCombo, "", kVertAlignList, kDropList, 140, 63, 98, 60},
    {kButtonClass, "颜色(&C)", kColorGroup, kGroup, 7, 84, 80, 32},
    {kButtonClass, "", kTextColorButton, kOwnerDraw, 13, 96, 68, 14},
    {kButtonClass, "范例", kSampleGroup, kGroup, 93, 84, 151, 32},
    {kButtonClass, "", kTextSample, kSample, 99, 95, 139, 16},
    {kButtonClass, "确认", IDOK, kDefButton, 194, 7, 50, 14},
    {kButtonClass, "取消", IDCANCEL, kButton, 194, 21, 50, 14},
    {kStatic, "按 Ctrl-Enter 开始新行(&R):", kTextLabel, kLabel, 7, 122, 237, 8},
    {kEditClass, "", kTextEdit, kTextBox, 7, 132, 237, 40},
};

// Has the size and positions of kText17818, so the place of the two closing buttons at the upper
// right stays blank. The group boxes around the colour button and the sample have the id -1 here
// instead of kColorGroup and kSampleGroup, so code that hides or moves those groups by id works on
// the dialog but finds nothing on the page. kAlignGroup and kTextLabel keep their ids.
const DialogControl kTextPage17824[] = {
    {kStatic, "字体(&F)", -1, kLabel, 7, 7, 120, 8},
    {kCombo, "", kFaceList, kSortedList, 7, 17, 120, 100},
    {kStatic, "点阵(&P)", -1, kLabel, 134, 7, 50, 8},
    {kEditClass, "", kSizeEdit, kEdit, 134, 17, 40, 13},
    {kUpDown, "", kSizeSpin, kSpin, 174, 17, 10, 13},
    {kButtonClass, "风格", -1, kGroup, 7, 36, 120, 44},
    {kButtonClass, "加粗(&B)", kBoldCheck, kCheck, 13, 48, 50, 10},
    {kButtonClass, "倾斜(&I)", kItalicCheck, kCheck, 70, 48, 50, 10},
    {kButtonClass, "删除线(&S)", kStrikeCheck, kCheck, 13, 63, 54, 10},
    {kButtonClass, "下划线(&U)", kUnderlineCheck, kCheck, 70, 63, 54, 10},
    {kButtonClass, "排列(&A)", kAlignGroup, kGroup, 134, 36, 110, 44},
    {kCombo, "", kHorzAlignList, kDropList, 140, 48, 98, 60},
    {kCombo, "", kVertAlignList, kDropList, 140, 63, 98, 60},
    {kButtonClass, "颜色(&C)", -1, kGroup, 7, 84, 80, 32},
    {kButtonClass, "", kTextColorButton, kOwnerDraw, 13, 96, 68, 14},
    {kButtonClass, "范例", -1, kGroup, 93, 84, 151, 32},
    {kButtonClass, "", kTextSample, kSample, 99, 95, 139, 16},
    {kStatic, "按 Ctrl-Enter 开始新行(&R):", kTextLabel, kLabel, 7, 122, 237, 8},
    {kEditClass, "", kTextEdit, kTextBox, 7, 132, 237, 40},
};

// ---- symbol ----

const DialogControl kSymbol17817[] = {
    {kStatic, "符号集(&E):", -1, kLabel, 7, 7, 100, 8},
    {kCombo, "", kSetList, kSortedList, 7, 17, 150, 100},
    {kStatic, "", kSymbolNumber, kSunken, 7, 34, 40, 11},
    {"HV_TableCtl", "", kSymbolTable, kChild | plat::WS_TABSTOP | plat::WS_BORDER, 7, 48, 150, 104},
    {kStatic, "颜色(&C):", kSymbolColorLabel, kLabel, 164, 50, 50, 8},
    {kButtonClass, "", kSymbolColorButton, kOwnerDraw, 164, 60, 52, 14},
    {kStatic, "大小(&Z):", kSymbolSizeLabel, kLabel, 164, 82, 50, 8},
    {kEditClass, "", kSymbolSizeEdit, kEdit, 164, 92, 42, 13},
    {kUpDown, "", kSymbolSizeSpin, kSpin, 206, 92, 10, 13},
    {kButtonClass, "确认", IDOK, kDefButton, 164, 7, 52, 14},
    {kButtonClass, "取消", IDCANCEL, kButton, 164, 25, 52, 14},
};

// The same controls, ids and positions as kSymbol17817 without the closing buttons, at the same
// size of 223 by 159. HV_TableCtl is not a system class: it must be registered before either
// symbol template is created.
const DialogControl kSymbolPage17821[] = {
    {kStatic, "符号集(&E):", -1, kLabel, 7, 7, 100, 8},
    {kCombo, "", kSetList, kSortedList, 7, 17, 150, 100},
    {kStatic, "", kSymbolNumber, kSunken, 7, 34, 40, 11},
    {"HV_TableCtl", "", kSymbolTable, kChild | plat::WS_TABSTOP | plat::WS_BORDER, 7, 48, 150, 104},
    {kStatic, "颜色(&C):", kSymbolColorLabel, kLabel, 164, 50, 50, 8},
    {kButtonClass, "", kSymbolColorButton, kOwnerDraw, 164, 60, 52, 14},
    {kStatic, "大小(&Z):", kSymbolSizeLabel, kLabel, 164, 82, 50, 8},
    {kEditClass, "", kSymbolSizeEdit, kEdit, 164, 92, 42, 13},
    {kUpDown, "", kSymbolSizeSpin, kSpin, 206, 92, 10, 13},
};

// The order matters, because kResources picks the records by index: 0 to 5 are the dialogs, 6 to
// 11 the pages. Add a new template at the end, or renumber the entries below; an insertion in the
// middle would tie ids to the wrong layouts without a compile error. std::size supplies the
// control counts, so adding a control to a table needs no change here.
const DialogResource kDialogs[] = {
    Modal(176, 143, "线条属性", kLine17819, std::size(kLine17819)),
    Modal(176, 127, "线条属性", kLine21030, std::size(kLine21030)),
    Modal(203, 122, "填充属性", kFill17820, std::size(kFill17820)),
    Modal(255, 137, "对话框", kLineFill17810, std::size(kLineFill17810)),
    Modal(251, 178, "文本属性", kText17818, std::size(kText17818)),
    Modal(223, 159, "符号属性", kSymbol17817, std::size(kSymbol17817)),
    Page(177, 142, "线条属性", kLinePage17826, std::size(kLinePage17826)),
    Page(107, 98, "线条属性", kLinePage17822, std::size(kLinePage17822)),
    Page(158, 126, "填充属性", kFillPage17823, std::size(kFillPage17823)),
    Page(251, 178, "文本属性", kTextPage17824, std::size(kTextPage17824)),
    Page(223, 159, "符号属性", kSymbolPage17821, std::size(kSymbolPage17821)),
    Page(228, 187, "线条填充", kLineFillPage21031, std::size(kLineFillPage21031)),
};

// Ties each template id to its layout. The variants are easy to mix up: kLineNoStyleTemplate is
// the dialog without the style row, kLinePageNoEndTemplate the page without end styles. The array
// has to stay below kDialogs, as objects in one source are initialised in the order of their
// definition.
const plat::ResourceEntry kResources[] = {
    plat::DialogResourceEntry(kLineTemplate, kDialogs[0]),
    plat::DialogResourceEntry(kLineNoStyleTemplate, kDialogs[1]),
    plat::DialogResourceEntry(kFillTemplate, kDialogs[2]),
    plat::DialogResourceEntry(kLineFillTemplate, kDialogs[3]),
    plat::DialogResourceEntry(kTextTemplate, kDialogs[4]),
    plat::DialogResourceEntry(kSymbolTemplate, kDialogs[5]),
    plat::DialogResourceEntry(kLinePageTemplate, kDialogs[6]),
    plat::DialogResourceEntry(kLinePageNoEndTemplate, kDialogs[7]),
    plat::DialogResourceEntry(kFillPageTemplate, kDialogs[8]),
    plat::DialogResourceEntry(kTextPageTemplate, kDialogs[9]),
    plat::DialogResourceEntry(kSymbolPageTemplate, kDialogs[10]),
    plat::DialogResourceEntry(kLineFillPageTemplate, kDialogs[11]),
};

} // namespace
} // namespace hvc::attrib

namespace hvc {

// The tables have internal linkage, so this call is the way for other code to make them known. It
// has to run before a dialog or page is created by template id from the given module, and not from
// a static initialiser elsewhere, which could run before the tables are filled.
void RegisterAttribTemplates(plat::ModuleHandle module) {
    plat::RegisterResources(module, attrib::kResources, std::size(attrib::kResources));
}

} // namespace hvc
