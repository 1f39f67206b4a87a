/*
 * Translates the platform's built-in dialog texts between English and Chinese. A caller passes the
 * English form, which doubles as the lookup key, and SystemText first asks EnglishSystemTexts
 * whether the environment wants English. If it does not, the constant table is searched for the
 * Chinese form. Nothing is cached, so the environment is read again at each lookup and a change to
 * it shows in the next text fetched.
 */
#include "SystemTexts.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace plat {

namespace {

struct Translation {
    const char* english;
    const char* chinese;
};

// Keys with mnemonics keep them: the Chinese form puts the letter in
// brackets after the word, as the system's own texts do.
constexpr Translation kTexts[] = {
    // Message boxes, property sheets and wizards.
    {"OK", "确定"},
    {"Cancel", "取消"},
    {"&Abort", "中止(&A)"},
    {"&Retry", "重试(&R)"},
    {"&Ignore", "忽略(&I)"},
    {"&Yes", "是(&Y)"},
    {"&No", "否(&N)"},
    {"&Apply", "应用(&A)"},
    {"< &Back", "< 上一步(&B)"},
    {"&Next >", "下一步(&N) >"},
    {"Finish", "完成"},
    {"Help", "帮助"},
    {"Close", "关闭"},
    {"Error", "错误"},
    // The file dialogs.
    {"Open", "打开"},
    {"Save As", "另存为"},
    {"Look &in:", "查找范围(&I):"},
    {"File &name:", "文件名(&N):"},
    {"Save as &type:", "保存类型(&T):"},
    {"Files of &type:", "文件类型(&T):"},
    {"&Save", "保存(&S)"},
    {"&Open", "打开(&O)"},
    {"Open as &read-only", "以只读方式打开(&R)"},
    {"&Help", "帮助(&H)"},
    {"File not found.\nCheck the file name and try again.", "找不到文件。\n请检查文件名，然后重试。"},
    {"Path does not exist.\nCheck the path and try again.", "路径不存在。\n请检查路径，然后重试。"},
    {"already exists.\nDo you want to replace it?", "已存在。\n要替换它吗？"},
    // The print and page setup dialogs.
    {"Print", "打印"},
    {"&Printer:", "打印机(&P):"},
    {"Print range", "打印范围"},
    {"&All", "全部(&A)"},
    {"&Selection", "选定范围(&S)"},
    {"Pa&ges", "页码(&G)"},
    {"&from:", "从(&F):"},
    {"&to:", "到(&T):"},
    {"Number of &copies:", "份数(&C):"},
    {"The page range is not valid.", "页码范围无效。"},
    {"Page Setup", "页面设置"},
    {"Margins (1/100 mm)", "页边距(1/100 毫米)"},
    {"Margins (1/1000 inch)", "页边距(1/1000 英寸)"},
    {"&Left:", "左(&L):"},
    {"&Right:", "右(&R):"},
    {"&Top:", "上(&T):"},
    {"&Bottom:", "下(&B):"},
    {"Enter a number for each margin.", "请为每个页边距输入一个数字。"},
    // The find and replace dialogs.
    {"Find", "查找"},
    {"Replace", "替换"},
    {"Fi&nd what:", "查找内容(&N):"},
    {"Re&place with:", "替换为(&P):"},
    {"Match &whole word only", "全字匹配(&W)"},
    {"Match &case", "区分大小写(&C)"},
    {"Direction", "方向"},
    {"&Up", "向上(&U)"},
    {"&Down", "向下(&D)"},
    {"&Find Next", "查找下一个(&F)"},
    {"&Replace", "替换(&R)"},
    {"Replace &All", "全部替换(&A)"},
};

} // namespace

// The first variable that is set and not empty decides, even when a later one names English:
// LC_ALL=zh_CN with LANG=en_US gives false. The character after "en" must end the language part,
// so "en.UTF-8" passes and "eng" does not. With none of the three set the answer is false, which
// means Chinese.
bool EnglishSystemTexts() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::strncmp(value, "en", 2) == 0 &&
                   (value[2] == '\0' || value[2] == '_' || value[2] == '.');
    }
    return false;
}

// The result is either the caller's own pointer, null included, or a literal from the table, so it
// must not be freed, and in the first case it lives as long as the argument does.
const char* SystemText(const char* english) {
    if (english == nullptr || EnglishSystemTexts())
        return english;
    // Keys match byte for byte, mnemonics and line breaks included: "Open" and "&Open" are
    // separate entries with different translations.
    for (const Translation& t : kTexts)
        if (std::strcmp(t.english, english) == 0)
            return t.chinese;
    return english;
}

} // namespace plat
