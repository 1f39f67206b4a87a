// HV_Ruler: a horizontal or vertical ruler for a document view, with ticks
// at several subdivision levels, number labels left of (above) the major
// ticks and two marker lines. Its geometry is in the document's logical
// coordinates: before it paints or moves a marker it sends its parent the
// message numbered by its control id with wParam RULER_NOTIFY_MAPPING and
// lParam an HDC, which the parent gives the document's mapping. Mouse
// presses reach the parent the same way (codes 1 to 3, lParam the key
// flags).
#pragma once

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// The label at logical position pos shows
// originValue + (pos - originPos) * valuePerUnits / posUnits.
struct RulerScale {
    int originPos;
    int posUnits;
    double originValue;
    double valuePerUnits;
};
static_assert(sizeof(RulerScale) == 24, "RulerScale is 24 bytes");

inline constexpr plat::DWORD RULER_HORIZONTAL = 0x0001; // window style: ticks along x

inline constexpr plat::UINT RULER_SETSCALE = 0x401;     // lParam: const RulerScale*
inline constexpr plat::UINT RULER_SETFORMAT = 0x402;    // wParam: decimals | kind << 8
inline constexpr plat::UINT RULER_SETTICKS = 0x403;     // lParam: two doubles, tick origin and major interval
inline constexpr plat::UINT RULER_SETDIVISIONS = 0x404; // wParam: subdivisions of the major interval
inline constexpr plat::UINT RULER_SETMARKER = 0x405;    // wParam 0 or 1, lParam position or RULER_NOMARKER

inline constexpr int RULER_NOMARKER = int(0x8FFFFFFF);
// Format kinds, bits 8-11 (others: general).
inline constexpr int RULER_FORMAT_FIXED = 0x000;
inline constexpr int RULER_FORMAT_EXPONENT = 0x100;

inline constexpr plat::WPARAM RULER_NOTIFY_LBUTTONDOWN = 1;
inline constexpr plat::WPARAM RULER_NOTIFY_LBUTTONUP = 2;
inline constexpr plat::WPARAM RULER_NOTIFY_LBUTTONDBLCLK = 3;
inline constexpr plat::WPARAM RULER_NOTIFY_MAPPING = 4;

TOOLBASE_API plat::ATOM RegisterRuler(plat::HINSTANCE instance);
TOOLBASE_API plat::LRESULT RulerWndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                        plat::LPARAM lParam);
