/*
 * Carries errors, questions and progress to the one callback the host installs; without it,
 * reports go to a message box and progress is silent. SetReportLocation must run just before a
 * report, because the location travels through shared variables that keep their last value. The
 * three variadic reporters share FormatAndNotify and differ in the outcome: false, a thrown int,
 * or the answer itself.
 */
#include "Utility.h"
#include "Module.h"

#include <platform/base/MessageBox.h>
#include <platform/base/StringTable.h>
#include <platform/base/Text.h>

#include <cstring>
#include <string>

namespace grd {

namespace {

// Library-wide state, used on the host's thread only.
GrdCallback g_callback = nullptr;
unsigned int g_lastError = 0;
// Only the pointer is kept, so the name must outlive the report; the reporting macros pass a
// string literal.
const char* g_sourceFile = "";
int g_line = 0;

const char kFallbackFormat[] = "不能载入错误信息 %d ...........";
const char kLocationFormat[] = "\r\n文件 %s, 第 %d行";
const char kBoxTitle[] = "Error";

std::string LoadFormat(unsigned int id) {
    char buffer[kMaxMessageBytes + 1];
    if (plat::LoadString(LibraryModule(), id, buffer, sizeof buffer) > 0)
        return buffer;
    // The result serves as a format again in FormatAndNotify, so the id is printed here and no
    // conversion is left for the caller's arguments.
    return plat::Format(kFallbackFormat, static_cast<int>(id));
}

} // namespace

GrdCallback SetGrdCallback(GrdCallback callback) {
    GrdCallback previous = g_callback;
    g_callback = callback;
    return previous;
}

unsigned int GetLastError() {
    // Reading clears the code: a second call gives 0 until another report stores one.
    unsigned int code = g_lastError;
    g_lastError = 0;
    return code;
}

GrdCallback CurrentCallback() {
    return g_callback;
}

void SetReportLocation(const char* sourceFile, int line) {
    g_sourceFile = sourceFile ? sourceFile : "";
    g_line = line;
}

unsigned int FormatAndNotify(bool question, int id, va_list args) {
    unsigned int code = id == -1 ? static_cast<unsigned int>(kErrInternal) : static_cast<unsigned int>(id);
    g_lastError = code;

    std::string format;
    if (code == 0) {
        // Taking the text off args leaves the remaining arguments for its own conversions. It is
        // still a format, so a plain percent sign in it must be doubled.
        const char* literal = va_arg(args, const char*);
        format = literal ? literal : "";
        plat::Utf8Truncate(format, kMaxMessageBytes);
    } else {
        format = LoadFormat(code);
    }
    std::string text = plat::VFormat(format.c_str(), args);
    plat::Utf8Truncate(text, kMaxMessageBytes);

    if (g_callback != nullptr) {
        // info and the text it points to live only for this call; a host that keeps them must
        // copy.
        GrdErrorInfo info{code, g_sourceFile, g_line, text.c_str()};
        return g_callback(question ? kGrdQuestion : kGrdError, 0, &info);
    }

    text += plat::Format(kLocationFormat, g_sourceFile, g_line);
    plat::Utf8Truncate(text, kMaxMessageBytes);
    unsigned style = plat::MB_TASKMODAL | (question ? plat::MB_OKCANCEL | plat::MB_ICONQUESTION
                                                    : plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return static_cast<unsigned int>(plat::MessageBox(nullptr, text.c_str(), kBoxTitle, style));
}

bool ReportError(int id, ...) {
    va_list args;
    va_start(args, id);
    FormatAndNotify(false, id, args);
    va_end(args);
    return false;
}

void ThrowError(int id, ...) {
    va_list args;
    va_start(args, id);
    FormatAndNotify(false, id, args);
    va_end(args);
    // The stored code is thrown, not id, so -1 arrives as 25001.
    throw static_cast<int>(g_lastError);
}

unsigned int AskQuestion(int id, ...) {
    va_list args;
    va_start(args, id);
    unsigned int answer = FormatAndNotify(true, id, args);
    va_end(args);
    return answer;
}

CProgress::CProgress(const char* caption, int flags, int hostParam) : handle(0) {
    if (g_callback != nullptr) {
        GrdProgressInfo info{caption, flags, hostParam};
        // The host's answer identifies this report in the later messages. Those go to whichever
        // callback is installed at the time, so it should stay the same while the object lives.
        handle = g_callback(kGrdBegin, 0, &info);
    }
}

CProgress::~CProgress() {
    if (g_callback != nullptr)
        g_callback(kGrdEnd, handle, nullptr);
}

void CProgress::SetText(const char* caption) {
    if (g_callback != nullptr)
        g_callback(kGrdText, handle, caption);
}

unsigned int CProgress::Start() {
    return g_callback != nullptr ? g_callback(kGrdStart, handle, nullptr) : 0;
}

bool CProgress::Continue() {
    return g_callback == nullptr || g_callback(kGrdPoll, handle, nullptr) != 0;
}

bool CProgress::SetFraction(double fraction) {
    return g_callback == nullptr || g_callback(kGrdFraction, handle, &fraction) != 0;
}

bool CProgress::SetProgress(int i, int n) {
    // The cast comes before the division, so 3 of 4 gives 0.75 and not 0; a negative i or an empty
    // total reports 0.
    double fraction = (i >= 0 && n > 0) ? static_cast<double>(i) / n : 0.0;
    return SetFraction(fraction);
}

} // namespace grd
