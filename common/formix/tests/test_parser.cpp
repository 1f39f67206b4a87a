// The parameter list, the scanner and the grammar: what is accepted and what it
// computes, what is refused with which message, and the limits.
#include "FormixTesting.h"
#include "Formula.h"
#include "Messages.h"

#include <platform/base/StringTable.h>
#include <testkit/Locale.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using namespace formix_test;

namespace {

TEST(Parser, CompilesToPostfixWords) {
    Handle handle = MustParse("y = 2*x + 1", "x y");
    const auto* formula = static_cast<const formix::FormulaHandle*>(handle.get());
    std::vector<uint32_t> code(formula->code, formula->code + formula->codeCount);
    EXPECT_EQ(code, (std::vector<uint32_t>{0x8002, 0x8000, 103, 0x8003, 101}));
    EXPECT_EQ(formula->resultIndex, 1);
    EXPECT_EQ(formula->valueCount, 4);
    EXPECT_EQ(formula->values[2], 2.0);
    EXPECT_EQ(formula->values[3], 1.0);
}

TEST(Parser, GrammarAndPrecedence) {
    struct Case {
        const char* formula;
        double expected;
    };
    // Over "a b c y" with a = 1, b = 2, c = 3.
    const Case cases[] = {
        {"y = a + b * c", 7},
        {"y = (a + b) * c", 9},
        {"y = c - b - a", 0},  // left-associative
        {"y = 12 / c / 2", 2}, // left-associative
        {"Y=-(-a)", 1},        // case of names ignored, unary minus repeats
        {"y = --b", 2},
        {"y = -b * c", -6},
        {"y = 2 - -b", 4},
        {"y = a + b = c", -1},       // comparison below sums
        {"y = a < b < c", -1},       // (a < b) = -1, then -1 < 3
        {"y = c > b > a", 0},        // (c > b) = -1, then -1 > 1
        {"y = a < b and b < c", -1}, // logical below comparison
        {"y = not 0 and 0", -1},     // not takes the whole logical level: not (0 and 0)
        {"y = not a - 1", -1},       // not (1 - 1)
        {"y = A AND 3 Or 4", 5},     // keywords in any case: (1 and 3) or 4
        {"y = 6 xor 3 and 1", 1},    // one level, left to right: (6 xor 3) and 1
        {"y = c <> b", -1},
        {"y = c <= 3 and c >= 3", -1},
        {"y = .5 + 1.", 1.5},
        {"y = 1.5e2 + 2E-1 + 1e+1", 160.2},
        {"y = 1e298 / 1e298", 1},
        {"y = 2e", 2}, // an exponent letter without digits ends the number
        {"y = SIN(0) + Sqrt(4)", 2},
        {"y = max(a, min(b, c))", 2},
        {"y = if(a < b, 10, 20)", 10},
        {"y=a+b*c", 7},
        {"  y  =  a\t+\nb  ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EvalResult result = ParseAndEvaluate(c.formula, "a b c y", {1, 2, 3, 0});
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_DOUBLE_EQ(result.value, c.expected);
    }
}

TEST(Parser, RefusalsNameTheFirstErrorAndMarkItsPlace) {
    struct Case {
        const char* formula;
        const char* expected; // the whole message
    };
    // Over "x y z".
    const Case cases[] = {
        {"", "需要变量或函数名\r\n ? "},
        {"y = +x", "需要变量或函数名\r\ny = + ? x"},
        {"and = 1", "需要变量或函数名\r\nand ?  = 1"},
        {"q = 1", "变量或函数未定义\r\nq ?  = 1"},
        {"y 1", "缺少 '='\r\ny 1 ? "},
        {"y = sin", "缺少 '('\r\ny = sin ? "},
        {"y = sin + 1", "缺少 '('\r\ny = sin + ?  1"},
        {"y = foo(1)", "变量或函数未定义\r\ny = foo( ? 1)"},
        {"y = w", "变量或函数未定义\r\ny = w ? "},
        {"y = atan2(1)", "缺少函数参数\r\ny = atan2(1) ? "},
        {"y = sqrt(1,2)", "缺少 ')'\r\ny = sqrt(1, ? 2)"},
        {"y = (x + 1", "缺少 ')'\r\ny = (x + 1 ? "},
        {"y = x +", "需要变量或函数名\r\ny = x + ? "},
        {"y = sqrt()", "需要变量或函数名\r\ny = sqrt() ? "},
        {"y = 1e299", "非法编号\r\ny = 1e299 ? "},
        {"y = 1e-0299 + x", "非法编号\r\ny = 1e-0299 ?  + x"},
        {"y = x . 5", "非法编号\r\ny = x  ? . 5"},
        {"y = x # 1", "语法错误\r\ny = x  ? # 1"},
        {"y = x ^ 2", "语法错误\r\ny = x  ? ^ 2"},
        {"y = x z", "需要更多术语\r\ny = x z ? "},
        {"y = x)", "需要更多术语\r\ny = x) ? "},
        {"y = 3 x", "需要更多术语\r\ny = 3 x ? "},
        {"y = x = = z", "需要变量或函数名\r\ny = x = = ?  z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ParseResult result = Parse(c.formula, "x y z");
        EXPECT_EQ(result.handle, nullptr);
        EXPECT_EQ(result.code, FORMIX_PARSE_EXPRESSION_ERROR);
        EXPECT_EQ(result.message, c.expected);
    }
}

TEST(Parser, ParameterListRefusals) {
    struct Case {
        const char* parameters;
        const char* expected;
    };
    const Case cases[] = {
        {"x,y", "Invalid character in variable name\r\nx ? ,y"},
        {"x y-z", "Invalid character in variable name\r\nx y ? -z"},
        {"x X", "Duplicate variable name\r\nx  ? X"},
        {"1a", "Variable name must start with a letter or underscore\r\n ? 1a"},
        {" ", "Variable name must start with a letter or underscore\r\n  ? "},
        {"x  ", "Variable name must start with a letter or underscore\r\nx   ? "},
        {"x\xE4\xB8\xAD", "Invalid character in variable name\r\nx ? \xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        ParseResult result = Parse("x = 1", c.parameters);
        EXPECT_EQ(result.handle, nullptr);
        EXPECT_EQ(result.code, FORMIX_PARSE_SETUP_ERROR);
        EXPECT_EQ(result.message, c.expected);
    }
}

TEST(Parser, ParameterListsThatAreAccepted) {
    // One trailing blank is allowed, leading blanks are skipped, any blank separates.
    for (const char* parameters : {"x y ", "  x\ty", "_x1 y", "x\ny"}) {
        SCOPED_TRACE(parameters);
        EXPECT_NE(Parse("y = 1", parameters).handle, nullptr);
    }
    // An empty list declares nothing, so no formula can name its result.
    EXPECT_EQ(Parse("y = 1", "").message, "变量或函数未定义\r\ny ?  = 1");
}

std::string Names(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += "v" + std::to_string(i) + " ";
    return list;
}

TEST(Parser, VariableLimit) {
    EXPECT_NE(Parse("v99 = v0", Names(100).c_str()).handle, nullptr);
    ParseResult tooMany = Parse("v0 = 1", Names(101).c_str());
    EXPECT_EQ(tooMany.code, FORMIX_PARSE_SETUP_ERROR);
    EXPECT_EQ(tooMany.message.substr(0, 20), "Too many variables\r\n");
    EXPECT_EQ(tooMany.message.substr(tooMany.message.size() - 8), " ? v100 ");
}

TEST(Parser, DeepNestingStaysWithinTheStack) {
    // Right-nested sums keep every operand on the stack until the end.
    std::string formula = "y=";
    for (int i = 0; i < 75; ++i)
        formula += "x+(";
    formula += "x" + std::string(75, ')');
    EvalResult result = ParseAndEvaluate(formula.c_str(), "x y", {2, 0});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.value, 152);
}

TEST(Parser, FormulaLongerThanTheScannerIsRefused) {
    std::string fits = "y = x" + std::string(298, ' ');
    ASSERT_EQ(fits.size(), 303u);
    EXPECT_NE(Parse(fits.c_str(), "x y").handle, nullptr);

    // Cut at 303 characters this would read "y = x", and be accepted.
    std::string tooLong = fits + "+ 1";
    ParseResult result = Parse(tooLong.c_str(), "x y");
    EXPECT_EQ(result.handle, nullptr);
    EXPECT_EQ(result.code, FORMIX_PARSE_EXPRESSION_ERROR);
    EXPECT_EQ(result.message, "表达式太长: 306 个字符, 最多 303 个\r\n" + fits + " ? + 1");
}

TEST(Parser, NumbersBeyondTheDoubleRange) {
    // Digits can overflow below the exponent limit: the constant is infinite, and
    // only an operation on it fails.
    std::string huge = "1" + std::string(100, '0') + "e250";
    EvalResult copied = ParseAndEvaluate(("y = " + huge).c_str(), "y", {0});
    EXPECT_TRUE(copied.ok);
    EXPECT_TRUE(std::isinf(copied.value));
    EvalResult used = ParseAndEvaluate(("y = " + huge + " * 1").c_str(), "y", {0});
    EXPECT_EQ(used.code, FORMIX_ERR_OVERFLOW);
    EXPECT_EQ(used.message, "MATH ERROR:  Multiply(INF,1)\r\nOverflow error");

    std::string tiny = "0." + std::string(100, '0') + "1e-250";
    EvalResult zero = ParseAndEvaluate(("y = " + tiny + " + 1").c_str(), "y", {0});
    EXPECT_TRUE(zero.ok) << zero.message;
    EXPECT_EQ(zero.value, 1);
}

TEST(Parser, LongNamesAreSplitIntoTokens) {
    // Names in formulas are read 47 characters at a time; the rest is a new token.
    std::string name(50, 'n');
    std::string parameters = name + " y";
    ParseResult result = Parse(("y = " + name).c_str(), parameters.c_str());
    EXPECT_EQ(result.handle, nullptr);
    EXPECT_EQ(result.message.substr(0, result.message.find('\r')), "变量或函数未定义");
}

TEST(Parser, NumbersIgnoreTheHostLocale) {
    EvalResult result;
    {
        testkit::DecimalCommaLocale comma;
        ASSERT_TRUE(comma.Ok()) << comma.Error();
        result = ParseAndEvaluate("y = 1.5 / x", "x y", {0, 0});
    }
    EXPECT_EQ(result.code, FORMIX_ERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(result.message, "MATH ERROR:  Divide(1.5,0)\r\nDivide by 0 error");
}

} // namespace

namespace {

TEST(Parser, MissingMessageStrings) {
    plat::UnregisterStringTable(formix::LibraryModule());
    ParseResult refused = Parse("y = x +", "x y");
    ParseResult tooLong = Parse(("y = " + std::string(400, 'x')).c_str(), "x y");
    formix::RegisterParseMessages();
    EXPECT_EQ(refused.code, FORMIX_PARSE_EXPRESSION_ERROR);
    EXPECT_EQ(refused.message, "Missing Error String");
    EXPECT_EQ(tooLong.message, "Missing Error String");
    EXPECT_EQ(Parse("y = x +", "x y").message, "需要变量或函数名\r\ny = x + ? ");
}

} // namespace
