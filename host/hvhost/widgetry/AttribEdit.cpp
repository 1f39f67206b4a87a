/*
 * Opens the attribute dialog for one bundle given as text and prints what changed. RunAttribEdit
 * sorts the arguments, picks the responder that will answer the dialog, starts a session and calls
 * the edit function of the kind. That function parses the text, lets the dialog change the bundle
 * in place and passes the mask and the new text to Report. A zero mask alone cannot tell OK from
 * cancel, so a wrapper around the responder records how the last window closed, and Report reads
 * it through g_endings.
 */
#include "AttribEdit.h"

#include <cstdio>
#include <memory>
#include <string>

#include "DialogScript.h"
#include "Session.h"
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Responder.h>
#include <widgetry/Bundles.h>
#include <widgetry/widgetry.h>

namespace hvhost::widgetry {
namespace {

constexpr const char* kName = "attrib";

// Passes every question on and remembers how the windows ended, so that an
// OK without changes is told from a cancel.
class EndingsResponder : public plat::Responder {
public:
    explicit EndingsResponder(std::shared_ptr<plat::Responder> inner) : inner_(std::move(inner)) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        return inner_->Respond(shown);
    }
    // Each close overwrites the result, so the window that closes last decides, not one that was
    // opened and closed before it.
    void Closed(const plat::Shown& shown) override {
        inner_->Closed(shown);
        lastResult_ = shown.result;
    }
    int LastResult() const { return lastResult_; }

private:
    std::shared_ptr<plat::Responder> inner_;
    // Stays 0, which is not IDOK, until a window closes; a run in which none did therefore counts
    // as cancelled.
    int lastResult_ = 0;
};

// Does not own the object. It is set only while RunAttribEdit runs and lets Report see the ending
// without passing it through every edit function.
EndingsResponder* g_endings = nullptr;

int Fail(const std::string& message) {
    if (!message.empty())
        std::fprintf(stderr, "hvhost attrib: %s\n", message.c_str());
    return kFailed;
}

// Prints the mask and the new text form, or that the dialog was cancelled.
int Report(int mask, const char* text) {
    // A nonzero mask is always reported as a change. With mask 0 the last result decides: IDOK
    // prints "mask 0x0" and the text, anything else prints "cancelled". Both are successes for the
    // exit code.
    if (mask == 0 && (g_endings == nullptr || g_endings->LastResult() != plat::IDOK)) {
        std::printf("cancelled\n");
        return kOk;
    }
    std::printf("mask 0x%X\n%s\n", unsigned(mask), text);
    return kOk;
}

int EditLine(const std::string& text) {
    hvc::LINEBUNDLE b{};
    hvc::CLineStyleTable& table = hvc::Globals().lineStyleTable;
    if (hvc::AsciiToLineBundle(table, text.c_str(), b) == 0)
        return Fail("not a line bundle: " + text);
    // The dialog works on b itself, so the text has to be written after this call to show the new
    // values.
    const int mask = hvc::GetLineAttributes(b, &table, nullptr);
    char out[hvc::kBundleTextSize];
    hvc::LineBundleToAscii(table, b, out);
    return Report(mask, out);
}

int EditFill(const std::string& text) {
    hvc::FILLBUNDLE b{};
    hvc::CFillPatternTable& table = hvc::Globals().fillPatternTable;
    if (hvc::AsciiToFillBundle(table, text.c_str(), b) == 0)
        return Fail("not a fill bundle: " + text);
    const int mask = hvc::GetFillAttributes(b, table);
    char out[hvc::kBundleTextSize];
    hvc::FillBundleToAscii(table, b, out);
    return Report(mask, out);
}

int EditText(const std::string& text) {
    hvc::FONTBUNDLE b{};
    // One font table serves the parser, the dialog and the conversion back, because the font in
    // the bundle is an index into it.
    hvc::CFontTable fonts;
    if (!hvc::AsciiToFontBundle(fonts, text.c_str(), b))
        return Fail("not a text bundle: " + text);
    const int mask = hvc::GetTextAttributes(b, fonts, nullptr, true, true, false);
    char out[hvc::kBundleTextSize];
    hvc::FontBundleToAscii(fonts, b, out);
    return Report(mask, out);
}

int EditSymbol(const std::string& text) {
    hvc::MARKERBUNDLE b{};
    hvc::CFontTable fonts;
    if (!hvc::AsciiToMarkerBundle(fonts, text.c_str(), b))
        return Fail("not a symbol bundle: " + text);
    const int mask = hvc::GetMarkerAttributes(b, fonts, true);
    char out[hvc::kBundleTextSize];
    hvc::MarkerBundleToAscii(fonts, b, out);
    return Report(mask, out);
}

struct Kind {
    const char* name;
    int (*edit)(const std::string& text);
};

const Kind kKinds[] = {
    {"line", EditLine},
    {"fill", EditFill},
    {"text", EditText},
    {"symbol", EditSymbol},
};

} // namespace

int RunAttribEdit(const Args& args) {
    std::string attrib, script;
    Args rest;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--attrib" || args[i] == "--script") {
            if (i + 1 >= args.size())
                return UsageError(kName, args[i] + " needs a file");
            (args[i] == "--attrib" ? attrib : script) = args[i + 1];
            ++i;
        } else {
            rest.push_back(args[i]);
        }
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (!rest.empty() && rest[0] == k.name)
            kind = &k;
    // The kind is checked before the number of arguments, so the later message can name it.
    // Testing rest.empty() first keeps rest[0] from being read when there is none.
    if (kind == nullptr)
        return UsageError(kName, rest.empty() ? "edit what?" : "unknown kind '" + rest[0] + "' to edit");
    if (rest.size() != 2)
        return UsageError(kName, std::string("edit ") + kind->name + " takes one bundle text");

    // Without --script the responder already in place goes on answering; with it, the script takes
    // over for this run.
    std::shared_ptr<plat::Responder> responder = plat::CurrentResponder();
    if (!script.empty()) {
        std::vector<ScriptStep> steps;
        std::string error;
        bool usage = false;
        if (!LoadDialogScript(script, steps, error, usage))
            return usage ? UsageError(kName, error) : Fail(error);
        responder = std::make_shared<DialogScriptResponder>(std::move(steps), kName);
    }
    auto endings = std::make_shared<EndingsResponder>(responder);
    plat::ScopedResponder scope(endings);
    g_endings = endings.get();
    // Clears the pointer on every return and on an exception. Being declared after endings, it is
    // destroyed first, so g_endings never outlasts the object it points to.
    struct Forget {
        ~Forget() { g_endings = nullptr; }
    } forget;

    std::unique_ptr<plat::CWinApp> app;
    // An application object is made only if there is none yet. It is declared before the session
    // and so is destroyed after it.
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    Session session;
    std::string error;
    if (!session.Start(kName, attrib, error))
        return Fail(error);
    try {
        return kind->edit(rest[1]);
    } catch (plat::CException* e) {
        e->Delete();
        return Fail("the dialog failed");
    }
}

} // namespace hvhost::widgetry
