// Small helpers of the component: reading typed numbers, entering a typed
// text into a cell, copying texts into fixed buffers.
#pragma once

class WksGrid;

// True when the whole text is a decimal number below the largest finite
// double; the locale's decimal separator and minus sign are read as '.' and
// '-'. Leading blanks are accepted, trailing ones are not; hexadecimal,
// infinities and NaN stay text.
bool WksParseNumber(const char* text, double* value);
// Stores a typed text: empty clears, "'12" is the text 12, a number with an
// exponent letter is a typed number.
int WksEnterText(WksGrid& grid, int row, int column, const char* text);
// Copies at most size - 1 bytes (never splitting a character) and
// terminates; nothing is written when size is 0 or less.
void WksCopyText(char* out, const char* text, int size);
