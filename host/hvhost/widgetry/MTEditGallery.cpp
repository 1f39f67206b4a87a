// The edit control's pictures for hvhost gallery: a text with a raised
// exponent and a selection, and a sum template just inserted, whose empty
// limits show as placeholder boxes with the caret in the first.
#include <cstring>
#include <memory>
#include <string>

#include "GalleryAdditions.h"
#include "LabelPaint.h"
#include "Session.h"
#include <platform/mfc/AfxApp.h>
#include <widgetry/MTEditCtrl.h>
#include <widgetry/MathText.h>

namespace hvhost {
namespace {

hvc::FONTITEM Arial() {
    hvc::FONTITEM font{};
    std::strcpy(font.face, "Arial");
    font.attributes = 4;
    return font;
}

hvc::FONTBUNDLE Bundle(double height) {
    hvc::FONTBUNDLE bundle{};
    bundle.flags = 4;
    bundle.height = height;
    return bundle;
}

// An empty sub-text of the given alignment and offset.
hvc::CMTXArray Limit(int alignment, hvs::tagGPOINT offset, double height) {
    hvc::CMTXArray limit;
    hvc::CMTXElement start;
    start.kind = hvc::MTX_LINE;
    start.height = height;
    start.fontItem = Arial();
    limit.Add(start);
    limit.alignment = alignment;
    limit.offset = offset;
    return limit;
}

// A summation sign with an upper and a lower limit, as a template holds it.
hvc::CMTXArray SumTemplate(double height) {
    hvc::CMTXArray templ;
    hvc::CMTXElement sum;
    sum.kind = hvc::MTX_LETTER;
    sum.code = 0x2211;
    sum.height = height;
    sum.fontItem = Arial();
    const double middle = height * 0.35;
    hvc::CMTXArray upper = Limit(1 | (2 << 2), {middle, -height * 0.8}, height * 0.5);
    hvc::CMTXArray lower = Limit(1, {middle, height * 0.3}, height * 0.5);
    sum.subTexts.Add(upper);
    sum.subTexts.Add(lower);
    templ.Add(sum);
    return templ;
}

bool Picture(const std::string& path, std::string& error, bool withTemplate) {
    std::unique_ptr<plat::CWinApp> app;
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    widgetry::Session session;
    plat::TempFile attrib;
    if (!widgetry::MakeEmptyAttributeFile(attrib, error) || !session.Start("gallery", attrib.Path(), error))
        return false;
    hvc::CMTXArray text;
    const hvc::FONTITEM font = Arial();
    const hvc::FONTBUNDLE bundle = Bundle(24);
    text.Initialize(withTemplate ? "y = " : "E = mc\\up40 2\\dn40  + {\\i \\blue v}\r\nsin x", font, bundle,
                    true);
    widgetry::EditHost host(text, 260, 120, font, bundle);
    hvc::CMTEditCtrl& edit = host.Control();
    edit.SetFocus();
    if (withTemplate) {
        hvc::CMTXArray templ = SumTemplate(24);
        plat::SendMessage(edit.GetSafeHwnd(), plat::WM_KEYDOWN, plat::VK_END, 0);
        edit.InsertTemplate(templ);
    } else {
        text.SetSelection(4, 7); // "mc²"
        edit.Invalidate(plat::FALSE);
    }
    return host.SavePng(path, error);
}

std::vector<GalleryPicture> MTEditPictures() {
    return {
        {"widgetry/CMTEditCtrl", [](const std::string& p, std::string& e) { return Picture(p, e, false); }},
        {"widgetry/CMTEditCtrl-template",
         [](const std::string& p, std::string& e) { return Picture(p, e, true); }}};
}

const GalleryAddition kMTEditGallery{MTEditPictures};

} // namespace
} // namespace hvhost
