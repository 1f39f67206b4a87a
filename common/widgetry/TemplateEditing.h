// What the template create/edit dialog does to a template while it is open:
// a leading line start in front of the main symbol, a placeholder letter at
// the end of every sub-text ('#' for a string, '*' for a line), new strings
// and lines, and the clean-up at OK that leaves neither behind.
#pragma once

#include <widgetry/HvcDC.h>
#include <widgetry/MathText.h>

namespace hvc::templ {

inline constexpr int kOffsetLimit = 25;
inline constexpr double kLeadingHeight = 20.0;
inline constexpr double kStringHeight = 12.0;

// A face of drawcore's font list by name ignoring case; the name alone when
// the list lacks it.
FONTITEM ListedFace(const char* name);

// The template as the dialog shows it: a leading line start ("Arial", 20)
// inserted at 0, so that the main symbol is element 1, a placeholder at the
// end of every sub-text and the alignment word 0.
void BeginEditing(CMTXArray& t);
// The main symbol while editing (element 1), or null.
CMTXElement* MainSymbol(CMTXArray& t);
// Appends the placeholder letter to a sub-text: "Times New Roman", the
// system's window-text colour, the height of its first element.
void AddPlaceholder(CMTXArray& sub);
// Removes the last element (the placeholder) of every sub-text.
void RemovePlaceholders(CMTXArray& t);
// A new string (alignment left-bottom, at (-15, -25)) or line (kind 1,
// alignment centre-centre, at (15, -25)) sub-text of the main symbol, with
// its line start and placeholder; the new sub-text.
CMTXArray* AddString(CMTXArray& t);
CMTXArray* AddLine(CMTXArray& t);
// An offset limited to what the spins offer.
double LimitOffset(double value);
// What OK leaves: the placeholders removed, the layout made from (0, 0),
// the leading element removed and every sub-text's anchor at (0, 0).
void EndEditing(CMTXArray& t, HvcDC& dc);
// A copy without the placeholders, to try.
CMTXArray TestCopy(const CMTXArray& t);

} // namespace hvc::templ
