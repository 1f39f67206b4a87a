// An edit control of widgetry hosted in a window of its own, for hvhost's
// label pictures and copies.
#pragma once

#include <memory>
#include <string>

#include <platform/ui/Window.h>
#include <widgetry/MTEditCtrl.h>
#include <widgetry/MathText.h>

namespace hvhost::widgetry {

class EditHost {
public:
    // A parent window with an edit control of the given client size bound to
    // text (which the caller keeps), shown from the top left corner.
    EditHost(hvc::CMTXArray& text, int width, int height, const hvc::FONTITEM& font,
             const hvc::FONTBUNDLE& bundle);
    ~EditHost();
    EditHost(const EditHost&) = delete;
    EditHost& operator=(const EditHost&) = delete;

    hvc::CMTEditCtrl& Control() { return control_; }
    plat::HWND Parent() const { return parent_; }
    // Gives the control the keyboard focus, paints it and writes its pixels.
    bool SavePng(const std::string& path, std::string& error);

private:
    plat::HWND parent_ = nullptr;
    hvc::CMTXArray* text_ = nullptr;
    int alignment_ = 0;
    hvc::CMTEditCtrl control_;
};

// The client size in which a text shows at the control's first zoom.
void FittingSize(const hvc::CMTXArray& text, int& width, int& height);

// Paints text as the edit control shows it into a PNG.
bool PaintLabel(hvc::CMTXArray& text, const std::string& path, std::string& error);

// Selects all of text in an edit control, copies it and writes what the
// clipboard holds: the metafile (placeable), and when named the plain text
// and the private record.
bool CopyLabel(hvc::CMTXArray& text, const std::string& wmf, const std::string& plain,
               const std::string& record, std::string& error);

} // namespace hvhost::widgetry
