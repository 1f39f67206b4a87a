// The drawing scripts of `hvhost gdi draw`: what a script draws through the
// platform calls, and where and why a bad line stops it.
#include "Outputs.h"
#include "Script.h"

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace plat;
using hvhost::gdi::RunScript;
using hvhost::gdi::ScriptError;

// Runs drawing scripts on surfaces in memory and checks the pixels, the device state and the error
// text they leave. The fixture opens a 40 by 30 surface before each test and closes it afterwards;
// a test feeds it a script with Run, which puts the line and message of a failure into error_, and
// reads pixels back with At. The GdiOutputs tests open their own targets instead, so they must
// close each one themselves. They draw one script directly and through each metafile format and
// compare the results pixel by pixel.
class GdiScript : public ::testing::Test {
protected:
    void SetUp() override {
        hvhost::gdi::CanvasOptions options;
        options.width = 40;
        options.height = 30;
        // The upper-case extension is deliberate: the lookup must ignore letter case.
        kind_ = hvhost::gdi::FindOutputKind("x.PNG");
        ASSERT_NE(kind_, nullptr);
        std::string error;
        ASSERT_TRUE(kind_->open(options, target_, error)) << error;
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the lookup may have left kind_
        // null.
        if (kind_)
            kind_->close(target_);
    }
    COLORREF At(int x, int y) const { return GetSurfacePixel(target_.dc, x, y); }
    bool Run(const std::string& script) { return RunScript(target_.dc, script, error_); }

    const hvhost::gdi::OutputKind* kind_ = nullptr;
    hvhost::gdi::DrawingTarget target_;
    ScriptError error_;
};

TEST_F(GdiScript, LinesDrawThroughThePlatformCalls) {
    // A call may stand where an argument is wanted, so the pen goes straight from CreatePen into
    // SelectObject, while "green =" keeps a brush for a later line. Colours are COLORREF values
    // with red in the low byte, which makes 0x0000FF red. Names joined by | form one argument.
    const char* script = "# a red frame around a green box\n"
                         "\n"
                         "SelectObject CreatePen PS_SOLID 1 0x0000FF\n"
                         "green = CreateSolidBrush RGB 0 255 0   # kept for FillRect\n"
                         "SelectObject GetStockObject NULL_BRUSH\n"
                         "Rectangle 2 2 12 10\n"
                         "FillRect 4 4 8 7 green\n"
                         "MoveToEx 20 1 \n"
                         "LineTo 30 1\n"
                         "Polygon 20,10 30,10 30,20 20,20\n"
                         "SetTextAlign TA_LEFT|TA_TOP\n";
    ASSERT_TRUE(Run(script)) << error_.line << ": " << error_.message;
    EXPECT_EQ(At(0, 0), RGB(255, 255, 255)) << "the surface starts white";
    EXPECT_EQ(At(2, 2), RGB(255, 0, 0));
    // Right and bottom edges are left out: Rectangle 2 2 12 10 has its last outline pixel at 11,9.
    EXPECT_EQ(At(11, 9), RGB(255, 0, 0));
    EXPECT_EQ(At(3, 3), RGB(255, 255, 255)) << "the null brush leaves the inside";
    EXPECT_EQ(At(4, 4), RGB(0, 255, 0));
    // FillRect 4 4 8 7 covers x 4 to 7 and y 4 to 6, so 7,6 is the last green pixel and 8,6 is
    // still white.
    EXPECT_EQ(At(7, 6), RGB(0, 255, 0));
    EXPECT_EQ(At(8, 6), RGB(255, 255, 255));
    EXPECT_EQ(At(29, 1), RGB(255, 0, 0));
    EXPECT_EQ(At(30, 1), RGB(255, 255, 255)) << "LineTo leaves out its last pixel";
    EXPECT_EQ(At(25, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetTextAlign(target_.dc), TA_LEFT | TA_TOP);
}

TEST_F(GdiScript, TextAndSavedStates) {
    // The level that SaveDC returns is kept under a name and handed to RestoreDC, which undoes the
    // blue text colour set in between. In the last line \" stands for a quote inside the text and
    // must not end it.
    const char* script = "UseNothing = SaveDC\n"
                         "SetTextColor 0x00FF0000\n"
                         "RestoreDC UseNothing\n"
                         "TextOut 1 1 \"a \\\"quoted\\\" word\"\n";
    ASSERT_TRUE(Run(script)) << error_.line << ": " << error_.message;
    EXPECT_EQ(GetTextColor(target_.dc), RGB(0, 0, 0)) << "RestoreDC took the saved state back";
}

TEST_F(GdiScript, ABadLineStopsWithItsNumberAndWhy) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Each message names the innermost call at fault: the pen without a colour is reported for
    // CreatePen, not for the SelectObject around it. 4294967296 is 2 to the power 32, which would
    // become 0 if it were cut to 32 bits. Lines that read well but whose platform call fails, such
    // as SelectObject 0, stop the script too.
    const Case cases[] = {
        {"Rectangel 0 0 4 4", "unknown call 'Rectangel'"},
        {"12 Rectangle", "a line starts with a call, not '12'"},
        {"Rectangle 0 0 4", "Rectangle wants 'bottom' (Rectangle left top right bottom)"},
        {"Rectangle 0 0 4 4 5", "'5' is one argument too many"},
        {"Rectangle 0 0 4 4x", "'4x' is not a number"},
        {"Rectangle 0 0 4 4294967296", "Rectangle: 4294967296 is out of range for 'bottom'"},
        {"SetBkMode OPAQUE|NOSUCH", "unknown name 'NOSUCH'"},
        {"TextOut 1 1 \"open", "the text has no closing '\"'"},
        {"TextOut 1 1 text", "TextOut wants 'text' as text in double quotes, not 'text'"},
        {"Polygon 1 2", "Polygon wants 'points' as X,Y words, not '1'"},
        {"Polygon 1,2 3,x", "'3,x' is not a point X,Y"},
        {"FillRect 0 0 4", "FillRect wants the rectangle's bottom (FillRect rect brush)"},
        {"SelectObject 0", "SelectObject failed"},
        {"SelectObject CreatePen PS_SOLID 1", "CreatePen wants 'color' (CreatePen style width color)"},
        {"SetMapMode 99", "SetMapMode failed"},
        {"Rectangle = GetStockObject 1", "'Rectangle' cannot name a result"},
        {"pen =", "'pen =' needs a call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string script = std::string("SetPixel 0 0 0\n\n") + c.line + "\nSetPixel 1 0 0\n";
        ASSERT_FALSE(Run(script));
        EXPECT_EQ(error_.line, 3);
        EXPECT_NE(error_.message.find(c.message), std::string::npos) << error_.message;
        EXPECT_EQ(At(0, 0), RGB(0, 0, 0)) << "the lines before it drew";
        // One surface serves all the cases, so this pixel stays white only if no case so far went
        // on past its bad line.
        EXPECT_EQ(At(1, 0), RGB(255, 255, 255)) << "the lines after it did not";
    }
}

// A script drawn into a .wmf or .emf and played back onto a surface gives
// the pixels of drawing it there directly.
TEST(GdiOutputs, MetafilesPlayBackAsTheScriptDrew) {
    // The pen and the hatched brush stay selected for all three shapes, so playback has to restore
    // the selected objects as well as repeat the drawing calls.
    const char* script = "SelectObject CreatePen PS_SOLID 3 0x00800000\n"
                         "SelectObject CreateHatchBrush HS_DIAGCROSS 0x00008000\n"
                         "Ellipse 4 4 60 40\n"
                         "Pie 62 4 100 40 100 22 81 4\n"
                         "Polygon 4,50 40,50 22,70\n"
                         "SetTextColor 0x00000080\n"
                         "SelectObject CreateFont -12 0 0 0 FW_BOLD 0 0 0 0 0 0 0 0 \"Arial\"\n"
                         "TextOut 44 50 \"Hi there\"\n";
    // The switch takes no target, so it also holds for later tests until the last line turns it
    // off.
    UseTestFontForAllFaces(true);
    hvhost::gdi::CanvasOptions options;
    options.width = 110;
    options.height = 80;
    const hvhost::gdi::OutputKind* png = hvhost::gdi::FindOutputKind("x.png");
    std::string error;
    hvhost::gdi::DrawingTarget direct;
    ASSERT_TRUE(png->open(options, direct, error)) << error;
    ScriptError scriptError;
    ASSERT_TRUE(RunScript(direct.dc, script, scriptError));
    for (const char* name : {"x.wmf", "x.emf"}) {
        SCOPED_TRACE(name);
        const hvhost::gdi::OutputKind* kind = hvhost::gdi::FindOutputKind(name);
        ASSERT_NE(kind, nullptr);
        hvhost::gdi::DrawingTarget meta;
        ASSERT_TRUE(kind->open(options, meta, error)) << error;
        ASSERT_TRUE(RunScript(meta.dc, script, scriptError)) << scriptError.message;
        std::string path = ::testing::TempDir() + "gdi_outputs_" + name;
        ASSERT_TRUE(kind->save(meta, path, error)) << error;
        // Only the saved file is used from here on; the metafile target is finished.
        kind->close(meta);
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int w = 0, h = 0;
        ASSERT_TRUE(hvhost::gdi::MetafileSize(bytes, 96, w, h));
        EXPECT_EQ(w, options.width);
        EXPECT_EQ(h, options.height);
        hvhost::gdi::DrawingTarget played;
        // A new surface for each format, so pixels left from the .wmf cannot hide something the
        // .emf lacks.
        ASSERT_TRUE(png->open(options, played, error));
        ASSERT_TRUE(hvhost::gdi::PlayMetafile(bytes, played, error)) << error;
        // Differing pixels are counted, so a bad playback gives one failure with a number and not
        // up to 8800 of them (110 by 80).
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differ += GetSurfacePixel(direct.dc, x, y) != GetSurfacePixel(played.dc, x, y);
        EXPECT_EQ(differ, 0);
        png->close(played);
    }
    png->close(direct);
    std::string junk = "not a metafile at all";
    hvhost::gdi::DrawingTarget target;
    ASSERT_TRUE(png->open(options, target, error));
    EXPECT_FALSE(hvhost::gdi::PlayMetafile(junk, target, error));
    EXPECT_EQ(error, "not a metafile");
    png->close(target);
    UseTestFontForAllFaces(false);
}

// Only the last extension counts, in any letter case. A name without a dot has no extension, even
// when it is "png" itself; an unknown kind gives null.
TEST(GdiOutputs, TheExtensionPicksTheKind) {
    EXPECT_NE(hvhost::gdi::FindOutputKind("a/b/picture.png"), nullptr);
    EXPECT_NE(hvhost::gdi::FindOutputKind("UPPER.PNG"), nullptr);
    EXPECT_EQ(hvhost::gdi::FindOutputKind("picture.png.txt"), nullptr);
    EXPECT_EQ(hvhost::gdi::FindOutputKind("png"), nullptr);
}

} // namespace
