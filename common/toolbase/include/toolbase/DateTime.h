// Dates and times as one serial number in the spreadsheet convention: whole
// days from the start of 1900 (day 1 is 1 January 1900) with the time of day
// as the fraction. Day 60 is the spreadsheet's 29 February 1900; from 1 March
// 1900 on the calendar is the Gregorian one (2100 is no leap year).
#pragma once

#include <toolbase/toolbase_export.h>

class TOOLBASE_API HVDateTime {
public:
    struct TOOLBASE_API _COMPONENTS {
        _COMPONENTS();
        unsigned int year;  // counted from 1900
        unsigned int month; // 1..12; 0 for a serial below 1
        unsigned int day;   // 0 for a serial below 1
        unsigned int hour;
        unsigned int minute;
        unsigned int second;
        double fraction; // what remains of the second
    };

    enum DATE_FORMAT_TYPE : int {
        DATE_NONE = 0,
        DATE_M_D = 1,         // m/d
        DATE_M_D_YY = 2,      // m/d/yy
        DATE_MM_DD_YY = 3,    // mm/dd/yy
        DATE_D_MMM = 4,       // d-mmm
        DATE_D_MMM_YY = 5,    // d-mmm-yy
        DATE_DD_MMM_YY = 6,   // dd-mmm-yy
        DATE_MMM_YY = 7,      // mmm-yy
        DATE_MMMM_YY = 8,     // mmmm-yy
        DATE_MMMM_D_YYYY = 9, // mmmm d, yyyy
        DATE_MMMMM = 10,      // mmmmm
        DATE_MMMMM_YY = 11,   // mmmmm-yy
        DATE_M_D_YYYY = 12,   // m/d/yyyy
        DATE_D_MMM_YYYY = 13  // d-mmm-yyyy
    };
    enum TIME_FORMAT_TYPE : int {
        TIME_NONE = 0,
        TIME_H_MM = 1,           // h:mm
        TIME_H_MM_AMPM = 2,      // h:mm AM/PM
        TIME_H_MM_SS = 3,        // h:mm:ss
        TIME_H_MM_SS_AMPM = 4,   // h:mm:ss AM/PM
        TIME_MM_SS_0 = 5,        // mm:ss.0
        TIME_ELAPSED_H_MM_SS = 6 // [h]:mm:ss
    };

    // Room for the longest text of the format functions and its terminator.
    static constexpr int kTextSize = 41;

    HVDateTime();
    // Stores the absolute value of the serial.
    explicit HVDateTime(double serial);
    HVDateTime(const HVDateTime& other);
    HVDateTime& operator=(const HVDateTime& other);
    ~HVDateTime();

    double GetNumericDateTime() const { return m_serial; }
    double GetNumericDate() const;
    double GetNumericTime() const;
    void GetComponents(_COMPONENTS& out) const;

    // Texts of at most 40 characters; a type outside its table raises
    // INTERNAL_INCONSISTENCY.
    void GetDateStr(int dateType, char* out) const;
    void GetTimeStr(int timeType, char* out) const;
    void GetDateTimeStr(int dateType, int timeType, char* out) const;

    // Add or subtract a span; false (the value unchanged) when the result
    // would be negative or not a finite number.
    bool AddTime(double days, double hours, double minutes, double seconds);
    bool SubtractTime(double days, double hours, double minutes, double seconds);

private:
    bool Store(double serial);

    double m_serial;
};

TOOLBASE_API void HVMapDateFmtTypeToExcelFmtStr(int dateType, char* out);
TOOLBASE_API void HVMapTimeFmtTypeToExcelFmtStr(int timeType, char* out);
// The first format whose spreadsheet text equals `text` ignoring case; 0 when
// none.
TOOLBASE_API HVDateTime::DATE_FORMAT_TYPE HVMapExcelFmtStrToDateFmtType(const char* text);
TOOLBASE_API HVDateTime::TIME_FORMAT_TYPE HVMapExcelFmtStrToTimeFmtType(const char* text);
// English month names; a month outside 1..12 raises INTERNAL_INCONSISTENCY.
TOOLBASE_API void HVMapMonthToName(unsigned int month, char* out);
TOOLBASE_API void HVMapMonthToShortName(unsigned int month, char* out);
TOOLBASE_API bool HVValidDateFmtType(int dateType);
TOOLBASE_API bool HVValidTimeFmtType(int timeType);
