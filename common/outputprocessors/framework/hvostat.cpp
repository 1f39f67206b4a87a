// Progress of an export (the host's notifications, the message pump), the
// number format of every file processor, and the framework's texts.
#include "hvoout.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <platform/base/Kernel.h>
#include <platform/ui/Window.h>

const plat::StringEntry kHvoFrameworkStrings[] = {
    {2000, "Defaults"},
    {2001, "ForgetOptions"},
    {13600, "不能载入输出处理器资源"},
    {13601, "读取输出处理器轮廓信息错误"},
    {13602, "局部内存不足"},
    {13603, "全局内存不足"},
    {13604, "输出处理器内部冲突"},
    {13605, "非法输出处理器调用实例句柄"},
    {13606, "输出处理器传递了坏参数"},
    {13607, "非法输出设备上下文句柄"},
    {13608, "坐标转换错误"},
    {13609, "不能创建输出设备上下文"},
    {13610, "未知填充图案类型"},
    {13611, "没有使 ODC 置顶"},
    {13612, "打开输出文件错误"},
    {13613, "写输出文件错误"},
    {13614, "输出处理器不能创建窗口 ODC"},
    {13615, "输出处理器不能创建 BeginPaint ODC"},
    {13616, "输出处理器不能创建图元文件 ODC"},
    {13617, "输出处理器不能创建打印机 ODC"},
    {13618, "输出处理器不能创建位图 ODC"},
    {13619, "ODC 没有关联到 Windows DC"},
    {13620, "输出处理器不支持 HVOGetOutputCaps"},
    {13621, "输出处理器不支持 HVOSet/GetViewport"},
    {13622, "输出处理器不支持 HVOLogToDev"},
    {13623, "输出处理器不支持 HVODevToLog"},
    {13624, "不能显示输出状态对话框"},
    {13625, "输出文件不能容纳的字符已被替换"},
    {13702, "关于(&A)..."},
    {13708, "版本"},
};
const size_t kHvoFrameworkStringCount = sizeof kHvoFrameworkStrings / sizeof kHvoFrameworkStrings[0];

namespace {

__extension__ typedef unsigned __int128 Wide; // GCC and Clang: the products below need 120 bits

// 10^0 to 10^20.
constexpr auto kPowers10 = [] {
    std::array<Wide, 21> powers{};
    Wide p = 1;
    for (Wide& v : powers) {
        v = p;
        p *= 10;
    }
    return powers;
}();

// The sixteen significant digits of |value| rounded as printf rounds the
// exact binary value (to nearest, ties to even), and the decimal exponent of
// the first digit, by integer arithmetic on the value's own bits: value =
// m 2^e, so value 10^p = m 10^p / 2^-e, which fits 128 bits for the values
// taken here (1e-4 up to 1e15, where %G writes no exponent). False for any
// other value, which takes the general path.
bool SixteenDigits(double value, uint64_t& digits, int& exponent) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52 & 0x7FF); // value = m / 2^shift, shift 3..66 here
    if (shift < 1 || shift > 100)
        return false;
    // floor(log10 2^e) from the binary exponent: the decimal exponent or one
    // below it, corrected below.
    int d = ((static_cast<int>(bits >> 52 & 0x7FF) - 1023) * 1233) >> 12;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int p = 15 - d;
        if (p < 0 || p > 20)
            return false;
        const Wide n = Wide(m) * kPowers10[p]; // below 2^53 * 10^20 < 2^120
        Wide q = n >> shift;
        if (q < kPowers10[15]) {
            --d;
            continue;
        }
        if (q >= kPowers10[16]) {
            ++d;
            continue;
        }
        const Wide rest = n - (q << shift), half = Wide(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1)))
            ++q;
        if (q == kPowers10[16]) { // 9.999...95 became 10
            q = kPowers10[15];
            ++d;
        }
        digits = static_cast<uint64_t>(q);
        exponent = d;
        return true;
    }
    return false;
}

// %.16G of a value SixteenDigits took: fixed notation (the exponent is -4
// to 15), trailing zeros and a bare point left out.
int FixedSixteen(bool negative, uint64_t digits, int exponent, char* out) {
    char d[17];
    std::to_chars(d, d + 16, digits);
    char* p = out;
    if (negative)
        *p++ = '-';
    int last = 15; // the last digit that is not a trailing zero
    while (last > 0 && d[last] == '0')
        --last;
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            *p++ = d[i];
        if (last > exponent) {
            *p++ = '.';
            for (int i = exponent + 1; i <= last; ++i)
                *p++ = d[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = exponent + 1; i < 0; ++i)
            *p++ = '0';
        for (int i = 0; i <= last; ++i)
            *p++ = d[i];
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

} // namespace

int HvoFormatReal(double value, char* out, size_t size) {
    // %.16lG in the C locale, whatever locale the host set. The usual
    // coordinate takes the integer path; the general formatter (correct for
    // every value, several times slower) takes the rest.
    uint64_t digits = 0;
    int exponent = 0;
    if (size >= 32 && SixteenDigits(value, digits, exponent))
        return FixedSixteen(std::signbit(value), digits, exponent, out);
    auto result = std::to_chars(out, out + size - 1, value, std::chars_format::general, 16);
    if (result.ec != std::errc()) {
        out[0] = '\0';
        return 0;
    }
    *result.ptr = '\0';
    // Only the exponent's "e" (and "inf" or "nan") has a case: plain ASCII,
    // without the locale's table that toupper would consult for every digit.
    for (char* p = out; p < result.ptr; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return static_cast<int>(result.ptr - out);
}

std::string HvoFormatReal(double value) {
    char buffer[40];
    HvoFormatReal(value, buffer, sizeof buffer);
    return buffer;
}

void HvoPumpMessages(HvoOdc* odc) {
    if (!(odc->com.controlOptions & HVO_CTL_PUMP))
        return;
    plat::MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
}

void HvoUpdateStatus(HvoOdc* odc) {
    _HVOCOM& c = odc->com;
    if (c.statusDialog) {
        if (!odc->output)
            HvoStatusDialogBlankBytes(odc);
        const uint32_t now = plat::GetTickCount();
        if (now - c.statusTick >= 500) {
            HvoStatusDialogTick(odc);
            c.gaugePosition = c.gaugePosition < 100 ? 100 : 0;
            c.statusTick = now;
        }
    }
    if (c.notifyCallback) {
        c.progress.wType = HVO_PROGRESS_UPDATE;
        HvoProgressBlock block{&c.progress, c.appData, HvoBytesWritten(odc)};
        c.notifyCallback(&c, HVO_NOTIFY_PROGRESS, &block);
        if (c.progress.bCancelled)
            c.cancelFlag = 1;
    }
}
