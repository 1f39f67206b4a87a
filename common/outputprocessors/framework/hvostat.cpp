// Progress of an export (the host's notifications, the message pump), the
// number format of every file processor, and the framework's texts.
#include "hvoout.h"

#include <charconv>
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

int HvoFormatReal(double value, char* out, size_t size) {
    // %.16lG in the C locale, whatever locale the host set.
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
