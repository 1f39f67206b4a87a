// hvhost attrib: the attribute tables and bundles of widgetry from the
// command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "AttribEdit.h"
#include "Command.h"
#include "OutputFile.h"
#include "Session.h"
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <widgetry/Bundles.h>
#include <widgetry/widgetry.h>

namespace hvhost {
namespace {

constexpr const char* kName = "attrib";
constexpr const char* kUsage =
    "usage: hvhost attrib show [FILE]\n"
    "       hvhost attrib convert IN OUT\n"
    "       hvhost attrib bundle line|fill|text|symbol TEXT [--attrib FILE]\n"
    "       hvhost attrib edit line|fill|text|symbol TEXT [--attrib FILE] [--script FILE]\n"
    "\n"
    "The attribute tables of widgetry. A FILE ending in .ini is an attribute file\n"
    "(sections \"Colors\", \"Line Styles\" and \"Fill Patterns\"); any other file is an\n"
    "archive of the line style table followed by the fill pattern table. Without a\n"
    "FILE the \"Attrib.ini\" found beside hvhost or on PATH is read.\n"
    "\n"
    "  show      prints every item of the tables with its drawcore id\n"
    "  convert   reads IN and writes OUT by the same rule; an attribute file that\n"
    "            exists keeps its other sections\n"
    "  bundle    reads the text form of a bundle, prints its fields and writes the\n"
    "            text form again\n"
    "  edit      opens the bundle's attribute dialog and prints the mask of what\n"
    "            changed (in hex) and the new text form, or \"cancelled\". The\n"
    "            script answers it one action a line: text ID VALUE, check ID 0|1,\n"
    "            select ID INDEX, click ID, key ID VK, answer IDYES|IDNO,\n"
    "            end IDOK|IDCANCEL; what is left open at its end is cancelled\n";

// Only the last extension counts, in either case: "Attrib.INI" is an attribute file,
// "tables.ini.bak" is not. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
bool IsIni(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ini";
}

// An empty message prints nothing, but the result is a failure all the same.
int Fail(const std::string& message) {
    if (!message.empty())
        std::fprintf(stderr, "hvhost attrib: %s\n", message.c_str());
    return kFailed;
}

// Loads the line style and fill pattern tables from an archive.
bool LoadArchive(const std::string& path, std::string& error) {
    plat::CFile file;
    if (!file.Open(path.c_str(), plat::CFile::modeRead)) {
        error = "cannot open '" + path + "'";
        return false;
    }
    try {
        plat::CArchive ar(&file, plat::CArchive::load);
        // The archive is read strictly in sequence, so this order has to match the one in
        // WriteTables; change both together. If the second table throws, the first may already be
        // loaded, so the caller must give up rather than use the tables.
        hvc::Globals().lineStyleTable.Serialize(ar);
        hvc::Globals().fillPatternTable.Serialize(ar);
    } catch (plat::CException* e) {
        // MFC exceptions are thrown as pointers, and the handler that ends one has to release it
        // with Delete.
        e->Delete();
        error = "'" + path + "' is not an archive of attribute tables (damaged or of another kind)";
        return false;
    }
    return true;
}

using widgetry::Session;

// Starts widgetry on the tables of path (an attribute file, an archive, or
// empty for the attribute file found).
bool StartOn(Session& session, const std::string& path, plat::TempFile& empty, std::string& error) {
    // Session::Start takes an attribute file or an empty path directly. An archive needs two
    // steps: the session starts on an empty attribute file, then the archive is loaded into the
    // global tables. The archive holds no colors, so the color table stays as the empty file left
    // it. The temporary file belongs to the caller because the session is still in use after this
    // function returns.
    if (path.empty() || IsIni(path))
        return session.Start(kName, path, error);
    if (!widgetry::MakeEmptyAttributeFile(empty, error) || !session.Start(kName, empty.Path(), error))
        return false;
    return LoadArchive(path, error);
}

const char* KindName(int category) {
    static const char* const kKinds[] = {"other", "stock", "bitmap", "vector"};
    // A category outside 0 to 3 gets the same name as 0, so an unexpected value cannot index past
    // the array: 2 gives "bitmap", 7 gives "other".
    return category >= 0 && category <= 3 ? kKinds[category] : "other";
}

void PrintTables() {
    hvc::HvcGlobals& g = hvc::Globals();
    std::printf("Colors (%d)\n", g.colorTable.GetCount());
    for (int i = 0; i < g.colorTable.GetCount(); ++i) {
        const hvc::COLORITEM& c = g.colorTable.GetAt(i);
        // Red is in the lowest byte, as in a Windows COLORREF, so 0x102030 prints as 48 32 16.
        std::printf("  %d \"%s\" %u %u %u\n", i, c.name, c.rgb & 0xFF, (c.rgb >> 8) & 0xFF,
                    (c.rgb >> 16) & 0xFF);
    }
    std::printf("Line Styles (%d)\n", g.lineStyleTable.GetCount());
    for (int i = 0; i < g.lineStyleTable.GetCount(); ++i) {
        const hvc::LINEITEM& l = g.lineStyleTable.GetAt(i);
        std::printf("  %d \"%s\" id %d", i, l.name, l.imaStyle);
        if (l.count > 0) {
            std::printf(" dashes");
            // Stops after ten dashes even when count is larger.
            for (int d = 0; d < l.count && d < 10; ++d)
                std::printf(" %d", l.dash[d]);
        }
        std::printf("\n");
    }
    std::printf("Fill Patterns (%d)\n", g.fillPatternTable.GetCount(0));
    for (int i = 0; i < g.fillPatternTable.GetCount(0); ++i) {
        const hvc::PATITEM& p = g.fillPatternTable.GetAt(i);
        std::printf("  %d \"%s\" %s type %d", i, p.GetNamePtr(), KindName(p.GetTypeCategory()), p.GetType());
        if (p.GetType() == hvc::PAT_VECTOR)
            std::printf(" id %d, %u bytes", p.GetImaStyle(), p.GetDataSize());
        // The size is tested before the eight rows are read, so a bitmap pattern with less data
        // prints without them. The mask keeps two hex digits a row: a value of -86 prints as aa,
        // not ffffffaa.
        if (p.GetType() == hvc::PAT_BITMAP && p.GetDataSize() >= 16) {
            std::printf(" rows");
            for (int r = 0; r < 8; ++r)
                std::printf(" %02x", unsigned(p.GetBitmapDataPtr()[r]) & 0xFF);
        }
        std::printf("\n");
    }
}

int Show(const Args& args) {
    // args[0] is the subcommand itself, so two arguments mean one file.
    if (args.size() > 2)
        return UsageError(kName, "show takes at most one file");
    std::string path = args.size() == 2 ? args[1] : "";
    Session session;
    plat::TempFile empty;
    std::string error;
    // Nothing is printed on stdout until the tables have loaded, so a failed start gives only the
    // error message.
    if (!StartOn(session, path, empty, error))
        return Fail(error);
    std::printf("%s\n", hvc::Globals().attributeFile.GetString());
    PrintTables();
    return kOk;
}

// Writes the tables to out: the three sections of an attribute file (into
// a copy of an existing one, so its other sections stay), or an archive.
bool WriteTables(const std::string& out, std::string& error) {
    // All writing goes to the temporary file, and Commit is reached only when every table has been
    // written; each failure returns before it.
    PendingOutput file;
    if (!file.Create(out, error))
        return false;
    if (IsIni(out)) {
        std::error_code ec;
        // The copy has to come before the exports, since overwrite_existing would replace whatever
        // they had already put in the temporary file.
        if (std::filesystem::exists(out, ec))
            std::filesystem::copy_file(out, file.Temporary(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        const char* target = file.Temporary().c_str();
        hvc::HvcGlobals& g = hvc::Globals();
        // The exports run in order and the first failure skips the rest.
        if (!g.colorTable.Export(target) || !g.lineStyleTable.Export(target) ||
            !g.fillPatternTable.Export(target)) {
            error = "cannot write '" + out + "'";
            return false;
        }
    } else {
        try {
            // This constructor reports a failed open by throwing, unlike Open in LoadArchive, so
            // it has to be inside the try.
            plat::CFile f(file.Temporary().c_str(), plat::CFile::modeCreate | plat::CFile::modeWrite);
            {
                // The inner block ends the archive's life before the file is closed. Its
                // destructor flushes what is still buffered, which needs an open file.
                plat::CArchive ar(&f, plat::CArchive::store);
                hvc::Globals().lineStyleTable.Serialize(ar);
                hvc::Globals().fillPatternTable.Serialize(ar);
            }
            f.Close();
        } catch (plat::CException* e) {
            e->Delete();
            error = "cannot write '" + out + "'";
            return false;
        }
    }
    return file.Commit(error);
}

// The forms of IN and OUT are chosen separately, each by its extension, so all four pairings work.
// Writing an archive drops the colors. Going from an archive to an attribute file exports the
// colors of the empty file the session was started on.
int Convert(const Args& args) {
    if (args.size() != 3)
        return UsageError(kName, "convert takes IN and OUT");
    // A nonzero status is already the exit code and is passed on as it is. The check comes before
    // any table is loaded or any output created.
    if (int status = RefuseSameFiles(kName, {args[1]}, {args[2]}))
        return status;
    Session session;
    plat::TempFile empty;
    std::string error;
    if (!StartOn(session, args[1], empty, error))
        return Fail(error);
    if (!WriteTables(args[2], error))
        return Fail(error);
    return kOk;
}

// Needs a started session, because the style is looked up in the global line style table. The
// bundle starts zeroed, so a field the parser does not set prints as 0. The last line is written
// from the parsed bundle, not copied from the input, so it shows what was understood.
int PrintLine(const std::string& text) {
    hvc::LINEBUNDLE b{};
    hvc::CLineStyleTable& table = hvc::Globals().lineStyleTable;
    if (hvc::AsciiToLineBundle(table, text.c_str(), b) == 0)
        return Fail("not a line bundle: " + text);
    // The style appears twice: as the bundle holds it, and as LTtoLS translates it through the
    // table.
    std::printf("color 0x%06X style %d (drawcore %d) width %d\n", b.color, b.style, table.LTtoLS(b.style),
                b.width);
    char out[hvc::kBundleTextSize];
    hvc::LineBundleToAscii(table, b, out);
    std::printf("%s\n", out);
    return kOk;
}

int PrintFill(const std::string& text) {
    hvc::FILLBUNDLE b{};
    hvc::CFillPatternTable& table = hvc::Globals().fillPatternTable;
    // A result of 0 means the text was not understood, and the bundle is then not used.
    if (hvc::AsciiToFillBundle(table, text.c_str(), b) == 0)
        return Fail("not a fill bundle: " + text);
    std::printf("fore 0x%06X back 0x%06X mode %d pattern %d scale %g\n", b.foreColor, b.backColor, b.bkMode,
                b.pattern, double(b.scale));
    char out[hvc::kBundleTextSize];
    hvc::FillBundleToAscii(table, b, out);
    std::printf("%s\n", out);
    return kOk;
}

int PrintText(const std::string& text) {
    hvc::FONTBUNDLE b{};
    // The font table is local and starts out without the session's tables. b.font is an index into
    // this very table, so the lookup of the face and the conversion back to text must use the same
    // object that the parser was given.
    hvc::CFontTable fonts;
    if (!hvc::AsciiToFontBundle(fonts, text.c_str(), b))
        return Fail("not a text bundle: " + text);
    std::printf("font %d \"%s\" flags 0x%X height %g color 0x%06X\n", b.font, fonts.GetAt(b.font).face,
                unsigned(b.flags), b.height, b.color);
    char out[hvc::kBundleTextSize];
    hvc::FontBundleToAscii(fonts, b, out);
    std::printf("%s\n", out);
    return kOk;
}

int PrintSymbol(const std::string& text) {
    hvc::MARKERBUNDLE b{};
    // The same font table serves both conversions, as in PrintText, though no font is among the
    // printed fields.
    hvc::CFontTable fonts;
    if (!hvc::AsciiToMarkerBundle(fonts, text.c_str(), b))
        return Fail("not a symbol bundle: " + text);
    std::printf("set %d symbol %d size %g color 0x%06X\n", b.symbolSet, b.symbol, b.size, b.color);
    char out[hvc::kBundleTextSize];
    hvc::MarkerBundleToAscii(fonts, b, out);
    std::printf("%s\n", out);
    return kOk;
}

int Bundle(const Args& args) {
    std::string attrib;
    Args rest;
    // The option may stand before, between or after the other arguments, and the last one wins.
    // For "bundle --attrib a.ini line X", attrib becomes "a.ini" and rest holds "line" and "X". A
    // bundle text with spaces must arrive as one argument, or the count of two fails.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--attrib") {
            if (i + 1 >= args.size())
                return UsageError(kName, "--attrib needs a file");
            attrib = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() != 2)
        return UsageError(kName, "bundle takes a kind and a text");
    static const struct {
        const char* kind;
        int (*print)(const std::string&);
    } kKinds[] = {{"line", PrintLine}, {"fill", PrintFill}, {"text", PrintText}, {"symbol", PrintSymbol}};
    // The session starts only once the kind has matched, so an unknown kind ends in the usage
    // error without any table being loaded.
    for (const auto& k : kKinds) {
        if (rest[0] != k.kind)
            continue;
        Session session;
        plat::TempFile empty;
        std::string error;
        if (!StartOn(session, attrib, empty, error))
            return Fail(error);
        // A parser or a table lookup may throw instead of returning failure, and this turns it
        // into an ordinary error message. StartOn is outside the try and reports through error.
        try {
            return k.print(rest[1]);
        } catch (plat::CException* e) {
            e->Delete();
            return Fail("the bundle names an item the tables do not hold");
        }
    }
    return UsageError(kName, "unknown bundle kind '" + rest[0] + "'");
}

// Each handler gets the whole list, with the subcommand still at index 0, which is why their own
// arguments start at 1.
int Run(const Args& args) {
    if (args.empty())
        return UsageError(kName, "show, convert, bundle or edit?");
    if (args[0] == "show")
        return Show(args);
    if (args[0] == "convert")
        return Convert(args);
    if (args[0] == "bundle")
        return Bundle(args);
    if (args[0] == "edit")
        return widgetry::RunAttribEdit(args);
    return UsageError(kName, "unknown subcommand '" + args[0] + "'");
}

// Nothing else here calls Run. It is handed over with the name, summary and usage text when this
// object is constructed during static initialization.
const Registration reg{{kName, "widgetry's attribute tables and bundles", kUsage, Run}};

} // namespace
} // namespace hvhost
