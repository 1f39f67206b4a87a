#include "wkserror.h"

#include <cstdarg>
#include <cstdio>

#include <toolbase/Error.h>

namespace {

struct WksMessage {
    int id;
    const char* text;
};

// The component's own texts, kept as the system gives them.
const WksMessage kWksMessages[] = {
    {0, "Version: %s\r\n%s"},
    {kWksMsgInternal, "内部错误"},
    {kWksMsgMemory, "内存不足"},
    {kWksMsgTooManyStyles, "不能保存更多的单元格格式。  最大格式数 (%d) 已经用完。"},
    {kWksMsgPastBoundary, "不能移动非空的单元格到工作表边界之外"},
    {10101, "工作表未关闭"},
    {kWksMsgUndoOpen, "撤销缓冲区未关闭: '撤销 %s'"},
    {kWksMsgBadAnswer, "从通知函数返回非法参数"},
    {10020, "不能打开 %s"},
    {10021, "不能载入 %s"},
    {10022, "找不到 %s"},
    {10023, "不能读取 %s"},
    {10025, "不能创建 %s"},
    {10027, "文件范围超出工作表边界"},
    {10029, "单元格位置 (行: %d, 列: %d) 超出 %s 限制 (%d,%d)"},
    {10116, "非法文件格式代码"},
    {12901, "局部内存不足"},
    {12904, "不能载入工作表输入滤波器 DLL"},
    {12905, "GetProcAddress 失败于 WSI_INFO"},
    {12906, "不兼容的工作表输入滤波器 DLL"},
    {12907, "不能建立工作表输入滤波器调用实例"},
    {18100, "不能定位工作表输出滤波器 DLL"},
    {18101, "不能载入工作表输出滤波器 DLL"},
    {18102, "GetProcAddress 失败于 WSW_INFO"},
    {18103, "不兼容的工作表输出滤波器 DLL"},
    {18104, "不能建立工作表输出滤波器调用实例"},
    {18105, "检测到内部冲突"},
    {10102, "非法单元格类型"},
    {10105, "调用实例未正确初始化"},
    {10106, "非法工作表"},
    {10107, "非法行编号"},
    {10108, "非法列编号"},
    {10109, "非法地址"},
    {10110, "非法参数次序"},
    {10112, "非法工作表窗口"},
    {10113, "非法单元格格式"},
    {10114, "非法选择编号"},
    {10115, "非法移动标识符"},
    {10119, "非法数值"},
    {10120, "非法显示上下文"},
    {3001, "正在撤销"},
    {3002, "正在重做"},
    {3003, "正在插入单元格"},
    {3004, "正在插入列"},
    {3005, "正在插入行"},
    {3006, "正在删除单元格"},
    {3007, "正在删除列"},
    {3008, "正在删除行"},
};

constexpr uint16_t kWksModuleId = 100;
constexpr uint16_t kWksEventId = 2;

} // namespace

const char* WksMessageText(int id) {
    for (const WksMessage& m : kWksMessages)
        if (m.id == id)
            return m.text;
    return nullptr;
}

void WksReportError(const char* unit, int line, int id, int flags, ...) {
    char text[256] = "";
    const char* format = WksMessageText(id);
    if (format != nullptr) {
        va_list args;
        va_start(args, flags);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    } else {
        std::snprintf(text, sizeof text, "Unable to load error message %d", id);
    }
    _HVERRINFO info{};
    info.wFlags = uint16_t(flags);
    info.wMessageID = uint16_t(id);
    info.wModuleID = kWksModuleId;
    info.wEventID = kWksEventId;
    info.pszModule = "HV Worksheet";
    info.pszSourceFile = unit;
    info.nSourceLine = line;
    info.pszMessage = text;
    HVCallErrorFunc(info);
}
