// formulet's string table and the markup vocabulary read from it at load.
// The special characters and the directive words are resources, so the
// markup can be changed without touching the parser.
#include "mtxcom.h"

#include <platform/base/StringTable.h>

#include <cstring>

namespace formulet {

namespace {

const plat::StringEntry kStrings[] = {
    {24600, "数学文本的括号 \"{...}\" 不配对。"},
    {24601, "未知的数学文本指令：%s"},
    {24602, "数学文本指令的终止符非法：%s"},
    {24603, "数学文本指令的数字太大或太小：%s"},
    {24604, "数学指令的参数必须加引号：%s"},
    {24701, "\\{}\r\n\t"},
    {24702, "{"},
    {24703, "}"},
    {24704, "\\"},
    {24705, " "},
    {24706, "\""},
    {24707, "\r"},
    {24708, "\n"},
    {24709, "\t"},
    {24711, "b"},
    {24712, "i"},
    {24713, "strike"},
    {24714, "ul"},
    {24715, "plain"},
    {24716, "fs"},
    {24717, "rgbr"},
    {24718, "rgbg"},
    {24719, "rgbb"},
    {24720, "up"},
    {24721, "dn"},
    {24722, "f"},
    {24723, "a"},
    {24724, "date"},
    {24725, "time"},
    {24726, "black"},
    {24727, "blue"},
    {24728, "green"},
    {24729, "cyan"},
    {24730, "red"},
    {24731, "magenta"},
    {24732, "yellow"},
    {24733, "white"},
    {24734, "gray"},
    {24735, "sp"},
    {24736, "rp"},
};

constexpr unsigned IDS_MATH_SET = 24701;
constexpr unsigned IDS_FIRST_CHAR = 24702;
constexpr unsigned IDS_FIRST_WORD = 24711;

char FirstChar(unsigned id) {
    char buffer[8];
    plat::LoadString(LibraryModule(), id, buffer, sizeof buffer);
    return buffer[0];
}

// A missing string leaves its entry empty: loading never fails.
void LoadVocabulary(Vocabulary& v) {
    plat::LoadString(LibraryModule(), IDS_MATH_SET, v.mathSet, kMathSetSize);
    char* const singles[] = {&v.groupOpen, &v.groupClose, &v.introducer,    &v.terminator,
                             &v.quote,     &v.ignored,    &v.lineSeparator, &v.tab};
    for (unsigned i = 0; i < std::size(singles); ++i)
        *singles[i] = FirstChar(IDS_FIRST_CHAR + i);
    v.words[0][0] = '\0';
    for (int slot = 1; slot <= kDirectiveCount; ++slot)
        plat::LoadString(LibraryModule(), IDS_FIRST_WORD + slot - 1, v.words[slot], kDirectiveSlot);
}

} // namespace

// The first use of the library's module registers its strings, which stay
// registered until the library is unloaded.
plat::ModuleHandle LibraryModule() {
    static const plat::ModuleHandle module = PLAT_THIS_MODULE();
    static const plat::StringTableRegistration registration(module, kStrings);
    return module;
}

// Read from the string table on first use.
const Vocabulary& TheVocabulary() {
    static const Vocabulary vocabulary = [] {
        Vocabulary v{};
        LoadVocabulary(v);
        return v;
    }();
    return vocabulary;
}

} // namespace formulet
