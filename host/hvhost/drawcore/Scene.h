// The scene text of `hvhost draw`: one drawing call a line, an IMAFNTAB slot
// name and its arguments. Points are x y pairs with their count implied;
// contour and line sizes come first as "4,4,12"; colours are #RRGGBB; a '#'
// that starts no colour starts a comment. Texts stand in double quotes, with
// \" and \\ for a quote and a backslash. Images and metafiles are drawn from
// files named after their destination box (quoted when they hold blanks):
// `DrawDIB x1 y1 x2 y2 FILE.bmp`, `Import EXT FILE x1 y1 x2 y2`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <drawcore/drawcore.h>

namespace hvhost::draw {

struct SceneCall {
    int line = 0;
    std::string name;
    std::vector<unsigned> sizes;
    std::vector<double> numbers;
    std::vector<uint32_t> colours;
    std::string text;      // the quoted text of a text call, the file of a file call
    std::string extension; // the import filter's extension of Import
};

// Reads the whole scene; false with "line N: ..." in error at the first bad line.
bool ReadScene(const std::string& text, std::vector<SceneCall>& calls, std::string& error);

// Draws the calls into a handle; false at the first call drawcore refuses,
// with its line in error.
bool RunScene(const IMAFNTAB& t, GDCHANDLE h, const std::vector<SceneCall>& calls, std::string& error);

// The built-in scenes of --sample, or null.
const char* SampleScene(const std::string& name);
// The picture size a sample is drawn at without --size; false for the
// default size.
bool SampleSize(const std::string& name, int& width, int& height);

// The scene of --sample bitmaps, drawing the files of `folder`:
// gradient.bmp, drawing.emf and drawing.wmf.
std::string BitmapSampleScene(const std::string& folder);

} // namespace hvhost::draw
