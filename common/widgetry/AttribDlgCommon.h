// What the attribute dialogs and their property pages share: template and
// control ids, the samples they draw, the enabling of the fill controls and
// the end-style lists.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/Bundles.h>
#include <widgetry/Spin.h>
#include <widgetry/Tables.h>

namespace hvc::attrib {

// Templates.
inline constexpr unsigned kLineTemplate = 17819;
inline constexpr unsigned kLineNoStyleTemplate = 21030;
inline constexpr unsigned kFillTemplate = 17820;
inline constexpr unsigned kLineFillTemplate = 17810;
inline constexpr unsigned kTextTemplate = 17818;
inline constexpr unsigned kSymbolTemplate = 17817;
inline constexpr unsigned kLinePageTemplate = 17826;
inline constexpr unsigned kLinePageNoEndTemplate = 17822;
inline constexpr unsigned kFillPageTemplate = 17823;
inline constexpr unsigned kTextPageTemplate = 17824;
inline constexpr unsigned kSymbolPageTemplate = 17821;
inline constexpr unsigned kLineFillPageTemplate = 21031;

// Line controls.
inline constexpr int kLineStyleButton = 1068;
inline constexpr int kLineColorButton = 1069;
inline constexpr int kLineWidthEdit = 1070;
inline constexpr int kLineWidthSpin = 1071;
inline constexpr int kLineSample = 1072;
inline constexpr int kEndStyleGroup = 1073;
inline constexpr int kStartStyleList = 1074;
inline constexpr int kEndScaleEdit = 1075;
inline constexpr int kEndScaleSpin = 1076;
inline constexpr int kEndStyleList = 1077;
inline constexpr int kEndLabel = 1000;
inline constexpr int kScaleLabel = 1001;
inline constexpr int kStartLabel = 1002;

// Fill controls.
inline constexpr int kForeButton = 1092;
inline constexpr int kBackButton = 1093;
inline constexpr int kPatternButton = 1094;
inline constexpr int kFillSample = 1095;
inline constexpr int kBackCheck = 1096;
inline constexpr int kScaleLabel2 = 22046;
inline constexpr int kScaleEdit = 22047;
inline constexpr int kScaleSpin = 22048;

// Line and fill controls.
inline constexpr int kLfPatternButton = 1097;
inline constexpr int kLfForeButton = 1098;
inline constexpr int kLfBackCheck = 1099;
inline constexpr int kLfBackButton = 1100;
inline constexpr int kLfLineColorButton = 1101;
inline constexpr int kLfStyleButton = 1102;
inline constexpr int kLfWidthEdit = 1103;
inline constexpr int kLfWidthSpin = 1104;
inline constexpr int kLfSample = 1105;
inline constexpr int kLfScaleEdit = 1106;
inline constexpr int kLfScaleSpin = 1107;
inline constexpr int kLfScaleLabel = 22045;

// Text controls.
inline constexpr int kFaceList = 1078;
inline constexpr int kSizeEdit = 1079;
inline constexpr int kSizeSpin = 1080;
inline constexpr int kBoldCheck = 1081;
inline constexpr int kItalicCheck = 1082;
inline constexpr int kStrikeCheck = 1083;
inline constexpr int kUnderlineCheck = 1084;
inline constexpr int kTextLabel = 1085;
inline constexpr int kHorzAlignList = 1086;
inline constexpr int kVertAlignList = 1087;
inline constexpr int kTextColorButton = 1088;
inline constexpr int kTextEdit = 1089;
inline constexpr int kTextSample = 1090;
inline constexpr int kAlignGroup = 1091;
inline constexpr int kColorGroup = 22017;
inline constexpr int kSampleGroup = 22018;

// Symbol controls.
inline constexpr int kSetList = 1059;
inline constexpr int kSymbolNumber = 1060;
inline constexpr int kSymbolTable = 1061;
inline constexpr int kSymbolSizeLabel = 1062;
inline constexpr int kSymbolSizeEdit = 1063;
inline constexpr int kSymbolSizeSpin = 1064;
inline constexpr int kSymbolColorLabel = 1157;
inline constexpr int kSymbolColorButton = 1158;

// The notification the attribute buttons send when their value changed.
inline constexpr unsigned kButtonChanged = 1;

// The smallest normal double: an end scale must be above it in the
// dialogs; the pages ask for more than the smallest normal float.
inline constexpr double kMinEndScale = 2.2250738585072014e-308;
inline constexpr double kMinPageEndScale = 1.1754943508222875e-38;

inline constexpr int kMaxLineWidth = 500;
inline constexpr double kMinFillScale = 0.1;
inline constexpr double kMaxFillScale = 10;

// The five end-style names into a list that has none yet.
void FillEndStyleList(plat::HWND list);

// The selection of an end-style list; false when none is selected.
bool ReadEndStyle(plat::CWnd& dlg, int list, uint8_t& style);

// The line of a line sample, with the end styles when `ends` is given.
struct LineSample {
    const LINEBUNDLE* line;
    const CLineStyleTable* table; // null: stock styles only
    bool endStyles;
    int startStyle, endStyle;
    double endScale; // used when above kMinEndScale
};
void DrawLineSample(const plat::DRAWITEMSTRUCT* item, const LineSample& sample);
void DrawFillSample(const plat::DRAWITEMSTRUCT* item, const FILLBUNDLE& fill, const CFillPatternTable& table);
// The outlined fill of the line-and-fill samples.
void DrawLineFillSample(const plat::DRAWITEMSTRUCT* item, const LINEBUNDLE& line,
                        const CLineStyleTable& lines, const FILLBUNDLE& fill,
                        const CFillPatternTable& patterns);

// The fill controls a pattern allows: the background box and the scale.
struct FillControls {
    int backCheck;
    int scaleIds[3]; // the label, the edit and the spin
};
// Enables the fill controls for the bundle's pattern; a pattern that
// takes no scale sets the spin to 1 and clears mask bit 0x10.
void EnableFillControls(plat::CWnd& dlg, const FillControls& ids, const FILLBUNDLE& fill,
                        const CFillPatternTable& table, CSpinDoubleCtrl& scaleSpin, int& mask);

// A redraw of one control of a dialog.
void RedrawItem(plat::CWnd& dlg, int id);

// The line type a sample draws: the table's drawcore style, or a stock one.
int SampleLineStyle(const CLineStyleTable* table, int lt);

// Reads the end scale the sample shows: false when the field is not a number
// above kMinEndScale.
bool ReadEndScale(plat::CWnd& dlg, double& scale);

// The height a dialog ends at when it keeps only what is above `control`.
void ShrinkAbove(plat::CWnd& dlg, int control);

// The faces of drawcore's font list into a sorted list, each once, with
// its index as item data; faces with attribute bit 0x2000 only with `all`.
void FillFaceList(plat::HWND list, bool all);
// Selects the face's entry, or the first when it is not listed.
void SelectFace(plat::HWND list, const char* face);
// drawcore's record of the selected entry; false without one.
bool SelectedFace(plat::HWND list, FONTITEM& item, int* data = nullptr);

// The text sample: the sample text in the selected face, as tall as the
// control, in the bundle's style and colour. With no face listed nothing
// is drawn.
void DrawTextSample(const plat::DRAWITEMSTRUCT* item, plat::HWND faceList, const FONTBUNDLE& bundle);

} // namespace hvc::attrib
