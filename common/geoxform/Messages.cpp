// The library's string table: the message texts by id.
#include <platform/base/StringTable.h>

namespace Geoxform {

namespace {

// Holds the Chinese message texts under their numeric ids and ties them to this library's module.
// GeoxformModule registers the array on its first call and returns the module handle, which the
// error reporting passes to the string loader together with an id. A lookup should therefore get
// its handle from that function, since the handle alone does not show that the table has been
// registered.
const plat::StringEntry kMessages[] = {
    {20200, "检测到内部冲突"},
    {20201, "全局内存不足"},
    {20202, "写文件失败"},
    {20203, "读文件失败"},
    {20204, "打开文件失败"},
    {20205, "软件被传递了坏参数"},
    {20230, "指定了非法投影类型参数"},
    {20231, "比例参数必须大于零"},
    {20232, "中心比例系数参数 (K0) 必须大于零"},
    {20233, "指定非法值给指北参数"},
    {20234, "指定非法值给指南参数"},
    {20235, "中央经度 (Lon0) 参数在 -360 至 +360 度的范围之外"},
    {20236, "经度一 (Lon1) 参数在 -360 至 +360 度的范围之外"},
    {20237, "经度二 (Lon2) 参数在 -360 至 +360 度的范围之外"},
    {20238, "经度三 (Lon3) 参数在 -360 至 +360 度的范围之外"},
    {20239, "中心纬度 (Lat0) 参数在 -90 至 +90 度的范围之外"},
    {20240, "标准平行线一 (Lat1) 参数在 -90 至 +90 的范围之外"},
    {20241, "标准平行线二 (Lat2) 参数在 -90 至 +90 的范围之外"},
    {20242, "标准平行线三 (Lat3) 参数在 -90 至 +90 的范围之外"},
    {20243, "方位角 (Alpha) 参数超出 -360 至 +360 度范围"},
    {20244, "Bonne 投影的标准纬线 (Lat1) 参数不能为零"},
    {20245, "Albers 等区投影的标准纬线参数的和与差 (Lat1+Lat2) 不能为零"},
    {20246, "Hotine 倾斜墨卡托投影的方位角 (Alpha) 参数不能为零"},
    {20247, "兰伯特保形圆锥投影的标准纬线 (Lat1, Lat2) 不能相似"},
    {20248, "指定了非法椭圆体参数给投影"},
    {20249, "椭圆体半径参数必须大于零"},
    {20250, "椭圆体扁率参数不能小于零或大于等于壹"},
    {20251, "墨卡托投影的中央纬度 (Lat0) 参数不能是 +/-90 度"},
    {20252, "状态区域参数不可识别"},
    {20253, "倾斜墨卡托投影的标准纬线 (Lat1, Lat2) 不能相似"},
    {20254, "倾斜墨卡托投影的第一标准纬线 (Lat1) 不能为零"},
    {20255, "倾斜墨卡托投影的第二标准纬线 (Lat2) 不能为 90 度"},
    {20256, "等距圆锥投影的标准纬线参数之和或差 (Lat1+Lat2) 不能为零"},
    {20260, "源基准面无效"},
    {20261, "目标基准面无效"},
    {20262, "基准面转换方法无效"},
    {20263, "基准面转换的椭圆体无效"},
    {20264, "本初子午线偏移必须在 -180 至 +180 度之间"},
    {20265, "X 轴偏移无效"},
    {20266, "Y 轴偏移无效"},
    {20267, "Z 轴偏移无效"},
    {20268, "X 轴旋转在 -3600 至 +3600 的范围之外"},
    {20269, "Y 轴旋转在 -3600 至 +3600 的范围之外"},
    {20270, "Z 轴旋转在 -3600 至 +3600 的范围之外"},
    {20271, "基准面转换的比例必须大于零"},
};

} // namespace

} // namespace Geoxform

namespace Geoxform {

// The module whose string table holds the messages; its first use registers
// the table, which stays registered until the library is unloaded.
plat::ModuleHandle GeoxformModule() {
    // Function-local statics are initialised once, even when several threads make the first call
    // together. The handle comes first because the registration below takes it.
    static const plat::ModuleHandle module = PLAT_THIS_MODULE();
    // Never read again; the object exists for what its constructor does, so it must not be removed
    // as unused.
    static const plat::StringTableRegistration registration(module, kMessages);
    return module;
}

} // namespace Geoxform
