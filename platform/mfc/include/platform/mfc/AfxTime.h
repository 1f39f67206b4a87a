// COleDateTime: a date and time as days since 30 December 1899 00:00, the
// fraction being the time of day (for dates before then the whole part counts
// days back and the fraction still runs forward: -1.25 is 29 December 1899,
// 06:00). Years 100 to 9999. Fields are taken to the nearest second.
#pragma once

#include <platform/base/Kernel.h>
#include <platform/mfc/AfxString.h>

#include <ctime>

namespace plat {

class PLATFORM_MFC_API COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
    COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);

    void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    // The parts of the span (each negative for a negative span).
    LONG GetDays() const;
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;

    operator double() const { return m_span; }
    COleDateTimeSpan operator+(const COleDateTimeSpan& s) const {
        return COleDateTimeSpan(m_span + s.m_span);
    }
    COleDateTimeSpan operator-(const COleDateTimeSpan& s) const {
        return COleDateTimeSpan(m_span - s.m_span);
    }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
};

class PLATFORM_MFC_API COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE dtSrc) : m_dt(dtSrc) {}
    // Invalid (status invalid, value 0) for a field outside its range.
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    COleDateTime(const SYSTEMTIME& systimeSrc);
    explicit COleDateTime(time_t timeSrc);

    // The local time now.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // Each answers -1 (AFX_OLE_DATETIME_ERROR) when the value is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 Sunday .. 7 Saturday
    int GetDayOfYear() const; // 1 .. 366
    BOOL GetAsSystemTime(SYSTEMTIME& sysTime) const;

    // Each answers 0 and sets the status valid, or 1 with the status invalid.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
    int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }

    // strftime-style conversions (%a %A %b %B %c %d %H %I %j %m %M %p %S %U
    // %w %W %x %X %y %Y %%; '#' as in %#d drops leading zeros, %#c and %#x
    // are the long forms) with English names, whatever the locale. An
    // unknown conversion is copied as it stands. A null value formats as "",
    // an invalid one as "Invalid DateTime".
    CString Format(LPCTSTR lpszFormat) const;

    operator DATE() const { return m_dt; }
    COleDateTime& operator=(DATE dtSrc) {
        m_dt = dtSrc, m_status = valid;
        return *this;
    }

    bool operator==(const COleDateTime& date) const { return m_status == date.m_status && m_dt == date.m_dt; }
    bool operator!=(const COleDateTime& date) const { return !(*this == date); }
    bool operator<(const COleDateTime& date) const { return Ordinal() < date.Ordinal(); }
    bool operator>(const COleDateTime& date) const { return Ordinal() > date.Ordinal(); }
    bool operator<=(const COleDateTime& date) const { return Ordinal() <= date.Ordinal(); }
    bool operator>=(const COleDateTime& date) const { return Ordinal() >= date.Ordinal(); }

    COleDateTime operator+(const COleDateTimeSpan& dateSpan) const;
    COleDateTime operator-(const COleDateTimeSpan& dateSpan) const;
    COleDateTimeSpan operator-(const COleDateTime& date) const;

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;

private:
    // The value as a plain count of days, for comparing and subtracting.
    double Ordinal() const;
};

} // namespace plat
