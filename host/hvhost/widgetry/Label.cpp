// hvhost label: widgetry's formatted label text (math text) from the command
// line: build it from markup, print its elements, store and load its archive
// record, and paint it as the editor shows it.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"
#include "CommandLine.h"
#include "LabelPaint.h"
#include "LabelSubcommand.h"
#include "OutputFile.h"
#include "Session.h"
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <widgetry/MathText.h>
#include <widgetry/widgetry.h>

namespace hvhost {
namespace {

using plat::INT_PTR;

constexpr const char* kName = "label";
constexpr const char* kUsage =
    "usage: hvhost label show TEXT [--plain] [--face F] [--height H] [--png OUT.png]\n"
    "       hvhost label save TEXT OUT [--plain] [--face F] [--height H]\n"
    "       hvhost label load IN [--png OUT.png]\n"
    "       hvhost label copy TEXT OUT.wmf [--text OUT.txt] [--record OUT] [--plain] [--face F]\n"
    "                                       [--height H]\n"
    "       hvhost label templates LIB [--png DIR]\n"
    "       hvhost label date FORMAT|INDEX [--at \"YYYY-MM-DD HH:MM:SS\"]\n"
    "\n"
    "Formatted label text of widgetry. TEXT is markup (\\b bold, \\i italic, \\up50 raised,\n"
    "{ } groups, \\f\"Face\" ...) unless --plain is given; a CR LF or LF in it starts a\n"
    "new line. The face defaults to Arial, the height to 12.\n"
    "\n"
    "  show   builds the text, prints each element and the bounds\n"
    "  save   writes the text's archive record to OUT\n"
    "  load   reads an archive record and prints it as show does\n"
    "  copy   copies all of the text from an edit control and writes what the\n"
    "         clipboard then holds: the metafile (with a placeable header), the\n"
    "         plain text (--text) and the private record (--record)\n"
    "  --png  paints the text as the edit control shows it\n"
    "  templates  lists a template library (main symbol, sub-texts); --png draws\n"
    "         each template's tile into DIR\n"
    "  date   converts a date/time format (a text, or the index of a built-in\n"
    "         format 0-26 or a custom one from 27) and formats a time with it;\n"
    "         the time is now unless --at gives one\n";

// Returns the failure status itself, so a caller can report and leave in one statement. Bad
// command lines go through UsageError instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost label: %s\n", message.c_str());
    return kFailed;
}

// Filled by ParseOptions and read by the four subcommands below. An empty png, text or record
// means that output was not asked for; the parser refuses an empty file name, so the two cases
// cannot be confused.
struct Options {
    Args positional;
    bool plain = false;
    std::string face = "Arial";
    double height = 12;
    std::string png, text, record;
};

// Starts at 1 because args[0] is the subcommand's name. The number of positionals is left to each
// subcommand, which knows how many it takes.
int ParseOptions(const Args& args, Options& o) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i onto the value, so the loop's own step then moves past it; false means the
        // option was the last argument. The value is taken as it stands: "--face --plain" sets the
        // face to "--plain" and leaves markup on.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--plain") {
            o.plain = true;
        } else if (a == "--face") {
            if (!value(o.face) || o.face.empty())
                return UsageError(kName, "--face takes a face name");
        } else if (a == "--height") {
            // The range is tested in the positive and then negated so that a NaN is refused too,
            // as every comparison with it is false.
            if (!value(v) || !ParseDouble(v, o.height) || !(o.height > 0 && o.height <= 10000))
                return UsageError(kName, "--height takes a number above 0 and at most 10000");
        } else if (a == "--png" || a == "--text" || a == "--record") {
            std::string& out = a == "--png" ? o.png : a == "--text" ? o.text : o.record;
            if (!value(out) || out.empty())
                return UsageError(kName, a + " takes a file name");
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            // Only arguments longer than two characters that begin with "--" get here. A bare "--"
            // or a text such as "-5" counts as positional, so label text may start with a single
            // dash.
            return UsageError(kName, "unknown option '" + a + "'");
        } else {
            o.positional.push_back(a);
        }
    }
    return kOk;
}

// The names are indexed by the element's kind, so their order has to follow the kind values. A
// kind outside 0 to 3 gives "?" instead of reading past the table.
const char* KindName(int kind) {
    static const char* const names[] = {"letter", "date", "time", "line"};
    return kind >= 0 && kind <= 3 ? names[kind] : "?";
}

void PrintBox(const char* name, const hvs::tagGRECT& b) {
    std::printf(" %s (%g, %g, %g, %g)", name, b.left, b.top, b.right, b.bottom);
}

// Calls itself for each sub-text with depth + 1. Elements are indented by 4 spaces a level and a
// sub-text's heading by 2 more than its element: at depth 0 the element starts in column 0, its
// sub-text heading after 2 spaces and the nested elements after 4.
void PrintText(const hvc::CMTXArray& a, int depth) {
    const std::string indent(size_t(depth) * 4, ' ');
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        const hvc::CMTXElement& e = a[i];
        std::printf("%s%d %s", indent.c_str(), int(i), KindName(e.kind));
        // The code field has two readings: a character for a letter, a format number for the other
        // kinds. A line element has neither, so just its common attributes are printed.
        if (e.kind == hvc::MTX_LETTER) {
            plat::CString ch = e.GetText();
            std::printf(" U+%04X '%s'", unsigned(e.code), ch.GetString());
        } else if (e.kind != hvc::MTX_LINE) {
            std::printf(" format %d", int(e.code));
            if (!e.formatText.IsEmpty())
                std::printf(" \"%s\"", e.formatText.GetString());
        }
        std::printf(" at (%g, %g) height %g offset %g color 0x%06X style 0x%X face \"%s\"", e.pos.x, e.pos.y,
                    e.height, e.yOffset, unsigned(e.color), unsigned(e.style), e.fontItem.face);
        PrintBox("box", e.glyphBox);
        std::printf("\n");
        for (INT_PTR s = 0; s < e.subTexts.GetSize(); ++s) {
            const hvc::CMTXArray& sub = e.subTexts[s];
            std::printf("%s  sub-text %d offset (%g, %g) alignment %d rule %d\n", indent.c_str(), int(s),
                        sub.offset.x, sub.offset.y, sub.alignment, sub.ruleSide);
            PrintText(sub, depth + 1);
        }
    }
    // Bounds and line count are printed once, for the outermost text, after the recursion has come
    // back.
    if (depth == 0) {
        std::printf("bounds");
        PrintBox("", a.GetBounds());
        std::printf(" lines %d\n", a.GetLineCount());
    }
}

// Needs a started session; the callers see to that. Success is judged by the result, since an
// array left without elements is taken as a refusal.
bool Build(const Options& o, const std::string& text, hvc::CMTXArray& out, std::string& error) {
    hvc::FONTITEM font{};
    // Copies at most one byte less than the field holds. The struct was zeroed above, so the last
    // byte stays a terminator and a longer face name is cut, not overrun.
    std::strncpy(font.face, o.face.c_str(), sizeof font.face - 1);
    font.attributes = 4;
    hvc::FONTBUNDLE bundle{};
    bundle.flags = 4;
    bundle.height = o.height;
    // The last argument turns markup reading on; --plain passes false and the text is taken
    // literally.
    out.Initialize(text.c_str(), font, bundle, !o.plain);
    if (out.GetSize() == 0) {
        error = "the math text parser refused the markup (try --plain)";
        return false;
    }
    return true;
}

int Show(const Options& o) {
    if (o.positional.size() != 1)
        return UsageError(kName, "show takes one TEXT");
    widgetry::Session session;
    std::string error;
    plat::TempFile attrib;
    if (!widgetry::MakeEmptyAttributeFile(attrib, error) || !session.Start(kName, attrib.Path(), error))
        return Fail(error);
    // Declared after the session, so it is destroyed before it on every way out.
    hvc::CMTXArray a;
    if (!Build(o, o.positional[0], a, error))
        return Fail(error);
    PrintText(a, 0);
    // The listing is already printed when painting starts, so a painting failure still leaves it
    // on stdout and changes the exit status.
    if (!o.png.empty() && !widgetry::PaintLabel(a, o.png, error))
        return Fail(error);
    return kOk;
}

int Save(const Options& o) {
    if (o.positional.size() != 2)
        return UsageError(kName, "save takes TEXT and OUT");
    widgetry::Session session;
    std::string error;
    plat::TempFile attrib;
    if (!widgetry::MakeEmptyAttributeFile(attrib, error) || !session.Start(kName, attrib.Path(), error))
        return Fail(error);
    hvc::CMTXArray a;
    if (!Build(o, o.positional[0], a, error))
        return Fail(error);
    // Created only once the text is built, so refused markup never gets as far as the output. The
    // record goes to the temporary name, and Commit is reached only if all writing succeeded.
    PendingOutput out;
    if (!out.Create(o.positional[1], error))
        return Fail(error);
    try {
        // This constructor throws when the file cannot be opened, which is why it stands inside
        // the try.
        plat::CFile file(out.Temporary().c_str(), plat::CFile::modeWrite | plat::CFile::modeCreate);
        plat::CArchive ar(&file, plat::CArchive::store);
        a.Serialize(ar);
        // Closing the archive flushes its buffer into the file, so it must come before the file is
        // closed.
        ar.Close();
        file.Close();
    } catch (plat::CException* e) {
        // MFC exceptions are thrown as pointers, and the handler has to release them with Delete.
        e->Delete();
        return Fail("cannot write '" + o.positional[1] + "'");
    }
    if (!out.Commit(error))
        return Fail(error);
    return kOk;
}

int Load(const Options& o) {
    if (o.positional.size() != 1)
        return UsageError(kName, "load takes IN");
    // The input must not also be the picture to write. This is settled before a session is started
    // or a file opened.
    if (int status = RefuseSameFiles(kName, {o.positional[0]}, {o.png}))
        return status;
    widgetry::Session session;
    std::string error;
    plat::TempFile attrib;
    if (!widgetry::MakeEmptyAttributeFile(attrib, error) || !session.Start(kName, attrib.Path(), error))
        return Fail(error);
    const std::string& path = o.positional[0];
    hvc::CMTXArray a;
    plat::CFile file;
    // Open reports failure by its result, unlike the constructor used in Save, so it can stay
    // outside the try and give its own message.
    if (!file.Open(path.c_str(), plat::CFile::modeRead))
        return Fail("cannot open '" + path + "'");
    try {
        // The archive lives only inside the try block, so it is gone before the file, whether
        // loading succeeds or throws.
        plat::CArchive ar(&file, plat::CArchive::load);
        a.Serialize(ar);
    } catch (plat::CException* e) {
        e->Delete();
        return Fail("cannot read '" + path + "': not a math text record, or a damaged one");
    }
    PrintText(a, 0);
    if (!o.png.empty() && !widgetry::PaintLabel(a, o.png, error))
        return Fail(error);
    return kOk;
}

int Copy(const Options& o) {
    if (o.positional.size() != 2)
        return UsageError(kName, "copy takes TEXT and OUT.wmf");
    // There is no input file here; the three outputs are checked against each other, with unused
    // ones passed as empty names.
    if (int status = RefuseSameFiles(kName, {}, {o.positional[1], o.text, o.record}))
        return status;
    widgetry::Session session;
    std::string error;
    plat::TempFile attrib;
    if (!widgetry::MakeEmptyAttributeFile(attrib, error) || !session.Start(kName, attrib.Path(), error))
        return Fail(error);
    hvc::CMTXArray a;
    if (!Build(o, o.positional[0], a, error))
        return Fail(error);
    if (!widgetry::CopyLabel(a, o.positional[1], o.text, o.record, error))
        return Fail(error);
    return kOk;
}

int Run(const Args& args) {
    if (args.empty())
        return UsageError(kName, "a subcommand is needed");
    // Registered subcommands come first and get the untouched arguments, because they parse their
    // own options: "--at" of date would be an unknown option to ParseOptions.
    if (auto run = label::FindSubcommand(args[0]))
        return run(args);
    Options o;
    // Relies on kOk being zero. Options are parsed before the name is looked at, so a bad option
    // is reported even when the subcommand is unknown too.
    if (int status = ParseOptions(args, o))
        return status;
    const std::string& sub = args[0];
    if (sub == "show")
        return Show(o);
    if (sub == "save")
        return Save(o);
    if (sub == "load")
        return Load(o);
    if (sub == "copy")
        return Copy(o);
    // The suggestion list is kept by hand and also names the registered subcommands; a new one has
    // to be added here to be suggested.
    return UsageError(kName, "unknown subcommand '" + sub + "'" +
                                 Suggestion(sub, {"show", "save", "load", "copy", "templates", "date"}));
}

const Registration kRegistration{
    {kName, "formatted label text: build, show, store, load and copy", kUsage, Run}};

} // namespace
} // namespace hvhost
