// The library's string table: the message texts by id.
#include "Module.h"

#include <platform/base/StringTable.h>

namespace grd {

namespace {

// The texts are printf formats, so the number, order and types of the conversions are a contract
// with whoever formats an id. 25032 takes three strings and then a 32-bit hex offset, while 25051
// and 25070 end in a long offset (%08lx) followed by a literal h. Ids ascend with gaps, for
// example 25012 and then 25014.
const plat::StringEntry kMessages[] = {
    {25001, "内部错误"},
    {25002, "内存不足以执行操作"},
    {25003, "找不到 %s"},
    {25004, "不能打开 %s"},
    {25005, "不能读取 %s"},
    {25006, "不能写入 %s"},
    {25007, "'%s' 不是合法的 %s 文件"},
    {25008, "请求网格时内存不足 (%.2f MB).\r\n使用网格提取以提取一个子集来指定一个更小的网格。"},
    {25009, "%s: xMin >= xMax"},
    {25010, "%s: yMin >= yMax"},
    {25011, "%s: zMin >= zMax"},
    {25012, "%s 是一个水平平面。 不能绘制等值线"},
    {25014, "网格维度必须在 2 至 %d 之间"},
    {25015, "整个网格被白化。  不能绘制"},
    {25016, "%s 不是合法的网格文件"},
    {25018, "工作表数据不足 (需要至少 %s)"},
    {25019, "多项式回归数据不足"},
    {25026, "最小曲率不收敛"},
    {25027, "克里格方程式系统是奇异的"},
    {25028, "径向基函数方程式系统奇异"},
    {25029, "由于几何上奇异三组分三角剖分不能建立。  考虑增加重复公差。"},
    {25030, "三组分三角剖分不能建立。"},
    {25031, "回归方程式系统奇异"},
    {25032, "缺少域 %s, 子域 %s, 文件 %s, 偏移 0x%08x"},
    {25033, "%s 损坏，  文件偏移=0x%08x"},
    {25034, "请求的数据不可用"},
    {25035, "未知错误 (%d) 于读取 %s: 文件偏移=0x%08x"},
    {25036, "未知单元格类型: %s"},
    {25037, "找不到头文件 %s。\r\n要求与 dem 文件在相同的目录中。"},
    {25038, "坏或未知的域 '%s' 于 %s"},
    {25039, "找不到统计文件 %s。\r\n要求与 dem 文件在相同的目录中。"},
    {25040, "统计文件 %s 格式显然不正确"},
    {25041, "头文件 %s 格式显然不正确。"},
    {25042, "%s 超出应有尺寸。\r\n\r\n如果解压时执行了 CR/LF 转换将出现该问题。  无论如何继续？"},
    {25050, "%s 显然未完成"},
    {25051, "错误读取 %s, 域: %s, 偏移: %08lxh"},
    {25055, "坏格式在行 %ld， 文件 %s"},
    {25056, "缺少 Z 坐标, 文件 %s, 行 %d"},
    {25060, "不能关闭 %s (%08x)"},
    {25061, "不能删除 %s (%08x)"},
    {25062, "不能读取 %s (%08x)"},
    {25063, "不能写入 %s (%08x)"},
    {25064, "不能查找 %s (%08x)"},
    {25065, "坏网格节点于行 %d, 列 %d"},
    {25066, "列记数不匹配"},
    {25070, "坏格式于 '%s', 域: '%s', 偏移: %08lxh"},
};

} // namespace

// The first use of the library's module registers its messages, which stay
// registered until the library is unloaded.
plat::ModuleHandle LibraryModule() {
    // Function-local statics are initialised once, even when several threads make the first call
    // together.
    static const plat::ModuleHandle module = PLAT_THIS_MODULE();
    // Must follow module, which it uses. Statics are destroyed in reverse order, so the
    // registration ends before the handle's own lifetime does.
    static const plat::StringTableRegistration registration(module, kMessages);
    return module;
}

} // namespace grd
