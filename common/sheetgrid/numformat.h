// Number formats in the spreadsheet notation (0.00, #,##0, 0.0E+00, [RED]0.0,
// m/d/yy, ...): the parsed format a style owns and the formatting of a cell's
// double into the text that is painted, copied and exported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <platform/ui/Window.h>
#include <toolbase/Progress.h>

#include "undo.h"

// The locale characters the component formats and reads numbers with. They
// are the component's own setting, never the process locale.
struct WksLocale {
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    char currencySymbol = '$';
    char minusSign = '-';
    int groupSize = 3;
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int currencyPosition = 0;
};

WksLocale& WksCurrentLocale();

// What formatting needs of a device context: the width of one line of text.
class WksTextMeasure {
public:
    virtual ~WksTextMeasure() = default;
    virtual int TextWidth(const char* text, int length) const = 0;
};

class WksNumberFormat {
public:
    enum : uint8_t { kThousands = 1, kPercent = 2, kAbsolute = 4 };
    // Stored forms this long, or more placeholders of one kind, are refused.
    static constexpr size_t kMaxText = 1023;
    static constexpr int kMaxPlaceholders = 255;

    WksNumberFormat() = default;
    WksNumberFormat(const WksNumberFormat&) = default;
    WksNumberFormat& operator=(const WksNumberFormat&) = default;

    bool SetText(const char* text);
    void Clear();
    int GetText(char* buffer, int size) const;
    bool IsGeneral() const { return m_text.empty(); }
    bool operator==(const WksNumberFormat& other) const;

    uint8_t Flags() const { return m_flags; }
    void SetThousands(bool on) { SetFlag(kThousands, on); }
    void SetAbsolute(bool on) { SetFlag(kAbsolute, on); }
    int Colour() const { return m_colour; }
    // The colour of the section that shows `value` (0 for none): a second
    // section shows negative values and a third zero, each in its own colour.
    int ColourFor(double value) const;
    static int32_t ColourValue(int index);

    int IntegerPlaceholders() const { return m_intCount[0] + m_intCount[1] + m_intCount[2]; }
    int FractionPlaceholders() const { return m_fracCount[0] + m_fracCount[1] + m_fracCount[2]; }
    int ExponentPlaceholders() const { return m_expCount[0] + m_expCount[1] + m_expCount[2]; }
    bool HasFraction() const { return m_hasFraction; }
    bool HasExponent() const { return m_hasExponent; }
    // Text of the integer part and of the fraction part as written.
    const std::string& IntegerText() const { return m_intText; }
    const std::string& FractionText() const { return m_fracText; }
    int DateType() const { return m_dateType; }
    int TimeType() const { return m_timeType; }

    int Format(const WksTextMeasure* dc, double value, bool typed, int widthPixels, char* out,
               int outSize) const;
    int FormatGeneral(const WksTextMeasure* dc, double value, bool typed, int widthPixels, char* out,
                      int outSize) const;

    // One unit of a part: a placeholder or a literal that writes `text`.
    struct Token {
        char placeholder; // '0', '#', '?' or 0 for a literal
        std::string text; // what a literal writes (currency and separators resolved at format time)
        bool currency = false;
    };

private:
    void SetFlag(uint8_t bit, bool on) { m_flags = on ? uint8_t(m_flags | bit) : uint8_t(m_flags & ~bit); }
    void ParseSections();
    // The later section that shows `value` (after the absolute-value flag),
    // or null when the first one does.
    const WksNumberFormat* SectionFor(double value) const;

    std::string m_text; // empty: the general format
    uint8_t m_flags = 0;
    int m_colour = 0;
    int m_dateType = 0, m_timeType = 0;
    bool m_hasFraction = false, m_hasExponent = false;
    uint8_t m_intCount[3] = {}, m_fracCount[3] = {}, m_expCount[3] = {}; // '0', '#', '?'
    std::string m_intText, m_fracText, m_expText, m_second;
    std::vector<Token> m_int, m_frac, m_exp;
    char m_expSign = '+';
    char m_expLetter = 'E';
    // The sections for negative values and for zero, parsed from m_second;
    // null where the text has none (or one that does not parse).
    std::shared_ptr<const WksNumberFormat> m_negative, m_zero;
};

// Whether formatting takes a value's digits from its shortest form where
// they equal the rounded 17-digit form (on by default, and much quicker);
// off, every value goes the long way. Tests compare the two.
void WksSetQuickDigits(bool on);

// The progress of a long worksheet operation (an insert, a delete, an undo),
// told to the host as notification 126 instead of a dialog. An operation
// polls it through Continue: once more than a second has passed since the
// last report it reports again (starting the report the first time), and an
// answer of 1 stops the operation.
class WksProgressReporter : public HVProgressReporter, public WksProgress {
public:
    // `titleId` is a progress title of the component's string table (3001 to
    // 3008); `total` above 0 is the count ShowProgress measures against.
    WksProgressReporter(plat::HWND window, int titleId, int total, bool start);
    ~WksProgressReporter() override;
    WksProgressReporter(const WksProgressReporter&) = delete;
    WksProgressReporter& operator=(const WksProgressReporter&) = delete;

    // A count above 0 sets the fraction; any count reports progress.
    int ShowProgress(double count) override;
    int Report() override;
    bool Continue() override;
    bool Cancelled() const { return m_cancelled; }

private:
    plat::HWND m_window;
    uint32_t m_lastReport;
    double m_total;
    bool m_cancelled = false;
};
