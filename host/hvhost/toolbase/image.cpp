// hvhost image info|convert: what an image file holds (with its tags and
// GeoTIFF georeference), and conversion between image formats with the
// bitmap library's processing on the way.
#include "Command.h"
#include "CommandLine.h"
#include "HostCallback.h"
#include "OutputFile.h"

#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>

#include <geoxform/GeoTIFF.h>
#include <geoxform/Georef.h>

#include <platform/base/Module.h>
#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>
#include <platform/base/StringTable.h>
#include <platform/imaging/Codec.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Run picks the subcommand by its first argument. The info path reads the file's header and
// decodes pixels just where the header does not serve, then prints to standard output. The convert
// path parses its arguments into a ConvertOptions whose operations are queued as closures, checks
// that no output replaces an input, and then reads the georeference, loads the page, applies the
// queue, fits the depth, and saves. Bitmap and Georeference travel through the queue together, so
// a resize or trim keeps both in step. A Toolbase has to be constructed before an HVBitmap is
// used, and g_reported links the library's error callback to Failed, so that a failure is not
// printed twice.
const char* kUsage = "usage: hvhost image info FILE [--page N] [--tags]\n"
                     "       hvhost image convert IN OUT [options] [operations]\n"
                     "       hvhost image warp IN OUT (--affine ...|--perspective ...|--georef ...)\n"
                     "                         (hvhost image warp --help lists its options)\n"
                     "\n"
                     "info prints the format, size, bits per pixel, resolution, image bytes and\n"
                     "pages of page N (default 1); --tags adds every tag of a TIFF page, the\n"
                     "GeoTIFF model tags and keys by name, and the georeference they give.\n"
                     "\n"
                     "convert writes page N of IN as OUT, in the format of OUT's extension (tif,\n"
                     "tiff, bmp, pcx, tga, gif, dcx, jpg, jpeg, png). Options:\n"
                     "  --page N            the page of IN (from 1)\n"
                     "  --format EXT|N      the format by extension or number instead\n"
                     "  --quality Q         JPEG quality 0..100 (-1: the default)\n"
                     "  --compress none|lzw|deflate|packbits|jpeg|g3|g4   TIFF compression\n"
                     "  --tag ID,TYPE,V...  a tag written into a TIFF file (TYPE byte, ascii,\n"
                     "                      sbyte, undefined, short, sshort, long, slong,\n"
                     "                      rational, srational, float, double or 1..12; a\n"
                     "                      rational's values are NUMERATOR,DENOMINATOR pairs)\n"
                     "  --georef auto|none|FILE  the georeference written with OUT: IN's (its\n"
                     "                      reference file, else its world, registration or\n"
                     "                      GeoTIFF georeference; the default), none, or that of\n"
                     "                      the reference file FILE\n"
                     "  --world             also write OUT's world file\n"
                     "Operations, applied in the order given:\n"
                     "  --resize W,H[,1|2]  1 nearest (the default), 2 resampled\n"
                     "  --trim L,T,W,H      keep that rectangle (from the top-left pixel)\n"
                     "  --depth 1|4|8|16|24|32\n"
                     "  --palette fixed     reduce to the 236-colour fixed palette\n"
                     "  --dither none|ordered|diffusion   for later depth changes\n"
                     "  --grey              8-bit grey levels\n"
                     "  --filter N          predefined filter 1..17\n"
                     "  --median N          median of N x N\n"
                     "  --sharpen A  --brightness A  --contrast A  --saturation A   (A -1..1)\n"
                     "A depth the format does not hold is first reduced to its default depth.\n"
                     "Progress goes to standard error; Ctrl-C cancels and leaves no OUT.\n";

// The bitmap library's messages, by message id.
const plat::StringEntry kMessages[] = {
    {19700, "Imaging error"},
    {19701, "Cannot load a resource"},
    {19702, "Out of memory"},
    {19703, "Internal error"},
    {19704, "Bad parameter"},
    {19705, "Cannot locate or open the image file"},
    {19706, "Format damaged or unreadable"},
    {19707, "Cannot create the image file"},
    {19708, "Format not supported"},
    {19709, "Bitmap not found"},
    {19710, "Error writing image data"},
    {19711, "Image coordinates out of range"},
    {19712, "Required page not found"},
    {19713, "Error reading image data"},
    {19714, "Image handle damaged"},
    {19715, "No image on the clipboard"},
    {19716, "Scanner driver not found"},
    {19717, "Scanner driver damaged or not configured"},
    {19718, "No scanner source"},
    {19719, "Scanner input error"},
    {19720, "Cancelled"},
    {19722, "The format does not hold the image's number of colours"},
    {19723, "LZW images are not supported"},
};

// Number of library errors PrintError has printed during this command. Run sets it to 0 and Failed
// reads it to decide whether a message is still owed to the user.
int g_reported = 0;

// The error callback handed to the library. A call without HVERR_DETAILS prints nothing and is
// answered with HVERR_ANSWER_DETAILS; a call that carries the flag holds the message, and that one
// is printed and counted.
int PrintError(const _HVERRINFO* info) {
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    // Counted only here, where a line is really printed: counting the first, detail-less call too
    // would let Failed stay silent about an error nobody saw.
    ++g_reported;
    std::fprintf(stderr, "hvhost image: %s\n", info->pszMessage ? info->pszMessage : "error");
    return 0;
}

// The caller instance for one command.
class Toolbase {
public:
    // The message table is a function-local static, so it is registered once per process, on the
    // first construction, and stays registered after this object is gone.
    Toolbase() {
        // The messages toolbase reports by id from the host's module.
        static const plat::StringTableRegistration messages(PLAT_THIS_MODULE(), kMessages);
        _HVCALLERINFO caller{PLAT_THIS_MODULE(), "hvhost", "", PrintError, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    }
    // Pairs with the initialisation in the constructor. Info and Convert declare their Toolbase
    // ahead of the HVBitmap, so by reverse destruction order the bitmap is released before the
    // library is terminated.
    ~Toolbase() { TOOLBASETerminate(); }
};

// Prints and hands back the failure status together, so a caller can write "return Fail(...)" in
// one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost image: %s\n", message.c_str());
    return hvhost::kFailed;
}

// A library failure: the library has reported it already.
int Failed(int result) {
    // Tested before the counter, so a cancelled run says "cancelled" whether or not the library
    // printed something of its own.
    if (result == HVBitLib::BL_CANCELLED)
        return Fail("cancelled");
    // With nothing printed so far the bare result code is shown, for example "failed (7)" for a
    // result of 7; otherwise the user has already read the reason.
    if (g_reported == 0)
        return Fail("failed (" + std::to_string(result) + ")");
    return hvhost::kFailed;
}

// One file extension with its format number and the name shown to the user. Several extensions may
// lead to one format.
struct FormatName {
    const char* extension;
    HVBitLib::FORMAT_TYPE format;
    const char* name;
};
// Extensions must be in lower case here, because FormatOfExtension lowers its argument and not the
// table. NameOf takes the first row with a matching format, so rows that share a format should
// carry the same name.
const FormatName kFormatNames[] = {
    {"tif", HVBitLib::FORMAT_TIF, "TIFF"},  {"tiff", HVBitLib::FORMAT_TIF, "TIFF"},
    {"bmp", HVBitLib::FORMAT_BMP, "BMP"},   {"pcx", HVBitLib::FORMAT_PCX, "PCX"},
    {"tga", HVBitLib::FORMAT_TGA, "TGA"},   {"gif", HVBitLib::FORMAT_GIF, "GIF"},
    {"dcx", HVBitLib::FORMAT_DCX, "DCX"},   {"jpg", HVBitLib::FORMAT_JPG, "JPEG"},
    {"jpeg", HVBitLib::FORMAT_JPG, "JPEG"}, {"png", HVBitLib::FORMAT_PNG, "PNG"},
};

const char* NameOf(HVBitLib::FORMAT_TYPE format) {
    for (const FormatName& f : kFormatNames)
        if (f.format == format)
            return f.name;
    return "unknown";
}

// Works on its own copy of the text. The step through unsigned char matters: tolower is undefined
// for the negative values a plain char can take with bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes the extension without its dot and in either case, so "TIF" and "tif" both match. On false,
// format keeps the value it had.
bool FormatOfExtension(const std::string& ext, HVBitLib::FORMAT_TYPE& format) {
    for (const FormatName& f : kFormatNames)
        if (Lower(ext) == f.extension) {
            format = f.format;
            return true;
        }
    return false;
}

std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot that stands before the last slash belongs to a directory: "dir.v2/scan" has no
    // extension and gives an empty string, while "dir/scan.TIF" gives "TIF".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// ---- progress ----

// One step of a conversion (the load, an operation, the save) as one
// progress report, begun at its first percent.
struct Stage {
    // Keeps the pointer and not the text, so the caption has to outlive the stage; Convert passes
    // string literals.
    explicit Stage(const char* text) : caption(text) {}
    // Ends the report on leaving the scope, early returns included, and does nothing when no
    // progress ever came and no report was begun.
    ~Stage() {
        if (report != 0)
            hvhost::HostCallback::EndReport(report);
    }
    // A copy would hold the same report number and end that report a second time.
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    const char* caption;
    // 0 stands for "not begun yet"; Progress fills it in at its first call.
    unsigned report = 0;
};

// The bitmap's progress callback. data must be the Stage given to SetProgressCallback, since the
// cast from void pointer checks nothing, or null for no report. Returns 0 when the command is
// cancelled or the report refuses the fraction, and 1 to carry on.
int Progress(void* data, int percent) {
    if (hvhost::HostCallback::Cancelled())
        return 0;
    auto* stage = static_cast<Stage*>(data);
    if (stage == nullptr)
        return 1;
    // Begun here and not in the constructor, so a step that never calls back shows no report at
    // all. A percent of 50 is then passed on as the fraction 0.5.
    if (stage->report == 0)
        stage->report = hvhost::HostCallback::BeginReport(stage->caption);
    return hvhost::HostCallback::ReportFraction(stage->report, percent / 100.0) ? 1 : 0;
}

// ---- info ----

struct TagTypeName {
    // Links the names used on the command line to the library's tag types. The table is read both
    // ways: TagTypeNameOf goes from type to name, ParseTag from name or number to type.
    const char* name;
    HVBitmapTag::TAG_DATA_TYPE type;
};
const TagTypeName kTagTypes[] = {
    {"byte", HVBitmapTag::TAG_BYTE},         {"ascii", HVBitmapTag::TAG_ASCII},
    {"sbyte", HVBitmapTag::TAG_SBYTE},       {"undefined", HVBitmapTag::TAG_UNDEFINED},
    {"short", HVBitmapTag::TAG_SHORT},       {"sshort", HVBitmapTag::TAG_SSHORT},
    {"long", HVBitmapTag::TAG_LONG},         {"slong", HVBitmapTag::TAG_SLONG},
    {"rational", HVBitmapTag::TAG_RATIONAL}, {"srational", HVBitmapTag::TAG_SRATIONAL},
    {"float", HVBitmapTag::TAG_FLOAT},       {"double", HVBitmapTag::TAG_DOUBLE},
};

const char* TagTypeNameOf(HVBitmapTag::TAG_DATA_TYPE type) {
    for (const TagTypeName& t : kTagTypes)
        if (t.type == type)
            return t.name;
    // A type missing from the table is shown under the same word as TAG_UNDEFINED.
    return "undefined";
}

// Item i of a tag's bytes as text.
std::string ItemText(const plat::ImageTag& tag, size_t i) {
    // Items lie packed one after another, so item 3 of a 2-byte type starts at byte 6. Nothing is
    // checked here: the caller keeps i below the tag's count.
    const uint8_t* p = tag.data.data() + i * plat::TagTypeSize(tag.type);
    char text[64];
    // The argument merely picks the type to read. Copying with memcpy avoids reading through a
    // pointer that may not be aligned for that type.
    auto get = [&](auto v) {
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    switch (tag.type) {
    case plat::TagType::Byte:
    case plat::TagType::Undefined:
        std::snprintf(text, sizeof text, "%u", unsigned(*p));
        break;
    case plat::TagType::SByte:
        std::snprintf(text, sizeof text, "%d", int(int8_t(*p)));
        break;
    case plat::TagType::Short:
        std::snprintf(text, sizeof text, "%u", unsigned(get(uint16_t())));
        break;
    case plat::TagType::SShort:
        std::snprintf(text, sizeof text, "%d", int(get(int16_t())));
        break;
    case plat::TagType::Long:
        std::snprintf(text, sizeof text, "%" PRIu32, get(uint32_t()));
        break;
    case plat::TagType::SLong:
        std::snprintf(text, sizeof text, "%" PRId32, get(int32_t()));
        break;
    case plat::TagType::Rational:
    case plat::TagType::SRational: {
        // A rational takes 8 bytes, the numerator in the first four and the denominator in the
        // next four, so the words 300 and 1 print as "300/1" and are not divided.
        uint32_t n, d;
        std::memcpy(&n, p, 4);
        std::memcpy(&d, p + 4, 4);
        if (tag.type == plat::TagType::SRational)
            std::snprintf(text, sizeof text, "%d/%u", int32_t(n), d);
        else
            std::snprintf(text, sizeof text, "%u/%u", n, d);
        break;
    }
    case plat::TagType::Float:
        // Nine significant digits are enough to get the same float back from the text; the 17 used
        // for a double below do the same for that type.
        std::snprintf(text, sizeof text, "%.9g", double(get(float())));
        break;
    // Double comes through here and reads 8 bytes. Ascii has no case of its own because PrintTag
    // deals with it before asking for items.
    default:
        std::snprintf(text, sizeof text, "%.17g", get(double()));
    }
    return text;
}

// Prints a tag on one line: its id, type name and count, then the values. Text is quoted as a
// whole, other types are listed item by item through ItemText.
void PrintTag(const plat::ImageTag& tag) {
    const auto type = HVBitmapTag::TypeOfFileType(static_cast<int>(tag.type));
    std::printf("tag %u  %s  %" PRIu32 ":", unsigned(tag.id), TagTypeNameOf(type), tag.count);
    if (tag.type == plat::TagType::Ascii) {
        std::string text(tag.data.begin(), tag.data.end());
        // Assigning from c_str cuts the string at its first NUL, so the terminator counted in the
        // tag's data, and whatever follows it, is not printed.
        text = text.c_str();
        std::printf(" \"%s\"\n", text.c_str());
        return;
    }
    // Long tags are cut to 64 values to keep the report readable: a count of 65 prints 64 values
    // and "...", a count of 64 prints them all without it.
    const size_t shown = std::min<size_t>(tag.count, 64);
    for (size_t i = 0; i < shown; ++i)
        std::printf(" %s", ItemText(tag, i).c_str());
    std::printf(tag.count > shown ? " ...\n" : "\n");
}

// Returns the first tag with that id, or null. The pointer leads into the vector, so it holds only
// as long as the vector is not changed.
const plat::ImageTag* FindTag(const std::vector<plat::ImageTag>& tags, int id) {
    for (const plat::ImageTag& t : tags)
        if (t.id == id)
            return &t;
    return nullptr;
}

// Prints the GeoTIFF key directory. It is an array of shorts: a header of four, then four per key,
// which are the key id, the tag that holds the value (0 for the entry itself), the number of
// values, and the value or its index in that tag.
void PrintKeys(const std::vector<plat::ImageTag>& tags) {
    const plat::ImageTag* dir = FindTag(tags, Geoxform::kTagGeoKeyDirectory);
    // The header's four shorts are read unconditionally below, so a directory that is absent, of
    // another type or shorter than that prints nothing.
    if (dir == nullptr || dir->type != plat::TagType::Short || dir->count < 4)
        return;
    std::vector<uint16_t> d(dir->count);
    std::memcpy(d.data(), dir->data.data(), 2 * d.size());
    const plat::ImageTag* doubles = FindTag(tags, Geoxform::kTagGeoDoubleParams);
    const plat::ImageTag* ascii = FindTag(tags, Geoxform::kTagGeoAsciiParams);
    std::printf("geokeys  version %u, revision %u.%u, %u keys\n", d[0], d[1], d[2], d[3]);
    // The loop runs over the shorts really present and not over the key count the header claims.
    // Twelve shorts give entries at 4 and 8; with fourteen, the last two do not fill an entry and
    // are left out.
    for (size_t i = 4; i + 4 <= d.size(); i += 4) {
        const char* name = Geoxform::GeoTIFFKeyName(d[i]);
        // The temporary string made for an unnamed key lives until the end of the whole printf
        // call, so its c_str is still valid while it is printed.
        std::printf("  %-32s", name ? name : ("key " + std::to_string(d[i])).c_str());
        // Location 0 means the fourth short is the value itself, with no other tag involved.
        if (d[i + 1] == 0) {
            std::printf(" %u\n", d[i + 3]);
        } else if (d[i + 1] == Geoxform::kTagGeoDoubleParams && doubles &&
                   doubles->type == plat::TagType::Double && size_t(d[i + 3]) + d[i + 2] <= doubles->count) {
            // The condition above has checked that index plus count stays within the tag: an entry
            // with index 2 and count 3 needs at least 5 doubles and prints items 2, 3 and 4.
            for (unsigned k = 0; k < d[i + 2]; ++k)
                std::printf(" %s", ItemText(*doubles, d[i + 3] + k).c_str());
            std::printf("\n");
        } else if (d[i + 1] == Geoxform::kTagGeoAsciiParams && ascii &&
                   size_t(d[i + 3]) + d[i + 2] <= ascii->data.size()) {
            // The keys' texts share one tag and are not separately terminated, so the precision
            // limits the output to this key's own characters.
            std::printf(" \"%.*s\"\n", int(d[i + 2]),
                        reinterpret_cast<const char*>(ascii->data.data()) + d[i + 3]);
        } else {
            // An entry whose tag is absent, too short or of an unsupported location is shown with
            // its raw numbers instead of being dropped.
            std::printf(" (location %u, count %u, value %u: not found)\n", d[i + 1], d[i + 2], d[i + 3]);
        }
    }
}

// Prints the parts of the georeference that the flags mark as read; the other structures merely
// hold their zero start values. A file for which the read fails prints nothing here, and info
// still succeeds.
void PrintGeoreference(const char* file) {
    Geoxform::PROJDATA proj{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 params{};
    Geoxform::GEOREF georef{};
    unsigned flags = 0;
    if (!Geoxform::GeoxformGetGeoTIFF(file, &proj, &datum, &params, &georef, &flags))
        return;
    std::printf("geotiff flags  0x%02X\n", flags);
    if (flags & Geoxform::REF_READ_PROJECTION)
        std::printf(
            "projection  Type %d  Lon0 %.15g  Lat0 %.15g  K0 %.15g  xOrg %.15g  yOrg %.15g  South %d  "
            "Zone %d  Ellipsoid %d\n",
            int(proj.Type), proj.Lon0, proj.Lat0, proj.K0, proj.xOrg, proj.yOrg, int(proj.bSouth),
            int(proj.Zone), int(proj.Ellipsoid));
    if (flags & Geoxform::REF_READ_DATUM)
        std::printf("datum  %d  method %d\n", int(datum), int(params.Method));
    if (flags & Geoxform::REF_READ_COEFFICIENTS)
        std::printf("coefficients  Method %d  A %.15g  B %.15g  C %.15g  D %.15g  E %.15g  F %.15g\n",
                    int(georef.Method), georef.A, georef.B, georef.C, georef.D, georef.E, georef.F);
    if (flags & Geoxform::REF_READ_CONTROLS) {
        std::printf("control points  %d  Method %d\n", int(georef.nPoints), int(georef.Method));
        for (int i = 0; i < georef.nPoints; ++i)
            std::printf("  (%.15g, %.15g) -> (%.15g, %.15g)\n", georef.pSource[i].x, georef.pSource[i].y,
                        georef.pTarget[i].x, georef.pTarget[i].y);
    }
    // The control points belong to the caller after the read, so they are released here once they
    // have been printed.
    Geoxform::RefFreeControls(&georef);
}

// The first page as its file's header describes it (the codecs read no
// pixels for it); false for a later page or a header that cannot be read.
bool HeaderInfo(const std::string& file, int page, HVBitLib::_HVBITMAPINFO& info, int& pages,
                plat::ImageInfo& header) {
    // The page test comes first, so for a later page the header is not even opened and the caller
    // goes on to decode.
    if (page != 1 || !plat::ReadImageInfo(plat::ImageSource::FromPath(file), header))
        return false;
    // The height is widened to size_t before multiplying, because the byte count of a large image
    // exceeds an int.
    const size_t bytes = plat::Image::StrideOf(header.width, header.bitsPerPixel) * size_t(header.height);
    info.nWidth = header.width;
    info.nHeight = header.height;
    info.nBitsPerPixel = header.bitsPerPixel;
    // The header's resolution is fractional and the report wants whole dots, so 71.9836 becomes 72
    // where a plain cast would give 71.
    info.nXDpi = static_cast<int>(std::lround(header.xDpi));
    info.nYDpi = static_cast<int>(std::lround(header.yDpi));
    // The field is an int, so the size is capped: 40000 x 40000 pixels at 24 bits need about 4.8
    // billion bytes and are reported as 2147483647.
    info.nImageBytes = static_cast<int>(std::min<size_t>(bytes, 0x7FFFFFFF));
    pages = header.pages;
    return true;
}

// Parses the arguments and prints the report. args[0] is the subcommand itself, so the loop starts
// at 1.
int Info(const hvhost::Args& args) {
    const std::string* file = nullptr;
    int page = 1;
    bool tags = false;
    for (size_t i = 1; i < args.size(); ++i) {
        // A "--page" with nothing after it fails this test, and as it begins with "--" it is not
        // taken for the file either: it ends as an unexpected argument.
        if (args[i] == "--page" && i + 1 < args.size()) {
            if (!hvhost::ParseInt(args[++i], page) || page < 1)
                return hvhost::UsageError("image", "bad page number");
        } else if (args[i] == "--tags") {
            tags = true;
        } else if (file == nullptr && args[i].rfind("--", 0) != 0) {
            // Points into args, which outlives the call. Once it is set, a second file name falls
            // through to the error below.
            file = &args[i];
        } else {
            return hvhost::UsageError("image", "unexpected argument " + args[i]);
        }
    }
    if (file == nullptr)
        return hvhost::UsageError("image", "expected the image file");
    // Declared ahead of the bitmap, so that the library is up before the bitmap is used and goes
    // down after it.
    Toolbase toolbase;
    HVBitmap bitmap;
    const HVBitLib::FORMAT_TYPE format = bitmap.GetFormatType(file->c_str());
    HVBitLib::_HVBITMAPINFO info{};
    int pages = 0;
    plat::ImageInfo header;
    if (!HeaderInfo(*file, page, info, pages, header)) {
        // A later page, or a file whose header does not describe it: the
        // page is decoded, and the library reports what fails.
        pages = bitmap.GetLib().GetPageCount(file->c_str());
        const int result = bitmap.LoadFromFile(file->c_str(), page);
        if (result != HVBitLib::BL_OK)
            return Failed(result);
        bitmap.GetBitmapInfo(info);
        if (pages < page) {
            // The page reads, but the file is damaged further on: count
            // the pages known to be there rather than none.
            std::fprintf(stderr,
                         "hvhost image: the file is damaged after page %d; later pages are not counted\n",
                         page);
            // For instance, a count of 0 with page 3 successfully loaded is reported as 3 pages.
            pages = page;
        }
    }
    std::printf("format  %s (%d)\n", NameOf(format), int(format));
    std::printf("size  %dx%d\n", info.nWidth, info.nHeight);
    std::printf("bits  %d\n", info.nBitsPerPixel);
    if (!header.sampleKind.empty())
        std::printf("samples  %d of %s%s\n", header.samplesPerPixel, header.sampleKind.c_str(),
                    header.held ? "" : " (no bitmap holds them: the image cannot be converted)");
    std::printf("dpi  %dx%d\n", info.nXDpi, info.nYDpi);
    std::printf("image bytes  %d\n", info.nImageBytes);
    std::printf("pages  %d\n", pages);
    // For other formats --tags is accepted and adds nothing.
    if (tags && format == HVBitLib::FORMAT_TIF) {
        std::vector<plat::ImageTag> list;
        // Pages count from 1 on the command line and from 0 in this call.
        if (plat::ReadImageTags(plat::ImageSource::FromPath(*file), page - 1, list)) {
            for (const plat::ImageTag& t : list)
                PrintTag(t);
            PrintKeys(list);
        }
        PrintGeoreference(file->c_str());
    }
    // printf only fills a buffer, so a full disk or a closed pipe may not show until the flush;
    // without this test a truncated report could end with a success status.
    return std::fflush(stdout) == 0 ? hvhost::kOk : Fail("cannot write the report");
}

// ---- convert ----

struct Georeference {
    // Says which of the members below hold something read, as REF_READ bits; 0 means there is no
    // georeference at all.
    unsigned flags = 0;
    Geoxform::PROJDATA proj{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 params{};
    Geoxform::GEOREF georef{};
    // Releases the control points. The operations take this struct by reference, because a copy
    // would release the same points again.
    ~Georeference() { Geoxform::RefFreeControls(&georef); }
    // False when just a projection or datum is known. Then there is nothing to adjust after a
    // resize and nothing to put in a world file.
    bool HasTransform() const {
        return flags & (Geoxform::REF_READ_COEFFICIENTS | Geoxform::REF_READ_CONTROLS);
    }
};

bool ReadGeoreference(const std::string& mode, const std::string& in, Georeference& g) {
    // Leaves the flags at 0, which makes Convert write neither GeoTIFF tags nor a world file.
    if (mode == "none")
        return true;
    // The reference file beside IN (or the one named), else IN's own.
    const std::string& refFile = mode == "auto" ? in : mode;
    // In auto mode the image's own name is handed over and the reader looks for the reference file
    // that goes with it.
    if (!Geoxform::GeoxformRefFileReadEx(refFile.c_str(), &g.proj, &g.datum, &g.params, &g.georef, &g.flags))
        return false;
    // A reference file named by the user is final even if it yields nothing; only auto with empty
    // flags goes on to what the image itself carries.
    if (g.flags != 0 || mode != "auto")
        return true;
    return Geoxform::GeoxformGetBitmapGeoParams(in.c_str(), &g.flags, &g.proj, &g.datum, &g.params,
                                                &g.georef);
}

// Keeps the georeference on the pixels after a resize or a trim.
void ResizeGeoreference(Georeference& g, int oldWidth, int oldHeight, int width, int height) {
    // Takes both sizes because the scale between them is what moves the georeference. Without
    // coefficients or control points there is nothing to move.
    if (g.HasTransform())
        Geoxform::RefResize(&g.georef, oldWidth, oldHeight, width, height);
}

void TrimGeoreference(Georeference& g, int left, int top) {
    Geoxform::GEOREF& r = g.georef;
    if (g.flags & Geoxform::REF_READ_COEFFICIENTS) {
        // Pixel (x, y) of the trimmed image was (x + left, y + top) before, so in X = A*x + B*y +
        // C the shift goes into the constant. With A = 2, B = 0, C = 100 and left = 10, C becomes
        // 120, and new pixel 0 keeps the position old pixel 10 had.
        r.C += r.A * left + r.B * top;
        r.F += r.D * left + r.E * top;
    }
    // Control points tie a pixel to a position: the pixel side moves by the trimmed margin while
    // the target side stays. A pixel at x = 50 with left = 10 is now at x = 40.
    if (g.flags & Geoxform::REF_READ_CONTROLS)
        for (int i = 0; i < r.nPoints; ++i)
            r.pSource[i].x -= left, r.pSource[i].y -= top;
}

// Turns ID,TYPE,VALUE... into a tag and merges it into list. Text, rationals and plain numbers
// take separate paths because their count and layout differ. A rejected id, type or number is
// described in error, and list is left untouched in that case.
bool ParseTag(const std::string& text, HVBitmapTagList& list, std::string& error) {
    const std::vector<std::string> parts = hvhost::SplitList(text);
    int id = 0;
    if (parts.size() < 3 || !hvhost::ParseInt(parts[0], id) || id < 1 || id > 65535) {
        error = "bad tag " + text + " (ID,TYPE,VALUE...)";
        return false;
    }
    HVBitmapTag::TAG_DATA_TYPE type = HVBitmapTag::TAG_UNDEFINED;
    int number = 0;
    // A separate flag is needed because the start value, TAG_UNDEFINED, is also a type the user
    // may ask for.
    bool known = false;
    // Accepts a name in either case or the type's number. ParseInt fails on a name, so number is
    // compared only when the text really is numeric.
    for (const TagTypeName& t : kTagTypes)
        if (Lower(parts[1]) == t.name || (hvhost::ParseInt(parts[1], number) && number == t.type))
            type = t.type, known = true;
    if (!known) {
        error = "bad tag type " + parts[1];
        return false;
    }
    std::vector<std::string> values(parts.begin() + 2, parts.end());
    if (type == HVBitmapTag::TAG_ASCII) {
        std::string joined;
        // The split at commas also cut any commas inside the text, so the pieces are joined again:
        // "270,ascii,a,b" stores "a,b".
        for (size_t i = 0; i < values.size(); ++i)
            joined += (i ? "," : "") + values[i];
        // One more than the length, for the terminating NUL that an ASCII tag counts: "a,b" gives
        // a count of 4.
        HVBitmapTag tag(type, static_cast<unsigned>(joined.size() + 1));
        std::memcpy(tag.GetDataPtr(), joined.c_str(), joined.size() + 1);
        return list.MergeTag(tag, id) != 0;
    }
    // A fraction is given as its numerator and denominator.
    const bool rational = type == HVBitmapTag::TAG_RATIONAL || type == HVBitmapTag::TAG_SRATIONAL;
    if (rational) {
        if (values.size() % 2 != 0) {
            error = "tag " + text + ": a rational takes NUMERATOR,DENOMINATOR";
            return false;
        }
        // Two numbers make one item, so 72,1,300,1 gives a count of 2 and fills 16 bytes.
        HVBitmapTag tag(type, static_cast<unsigned>(values.size() / 2));
        auto* p = static_cast<uint8_t*>(tag.GetDataPtr());
        for (size_t i = 0; i < values.size(); ++i) {
            int64_t v = 0;
            // Parsed as 64 bits so that both ranges can be tested exactly: 0 to 4294967295 for the
            // unsigned kind, -2147483648 to 2147483647 for the signed one.
            const int64_t low = type == HVBitmapTag::TAG_RATIONAL ? 0 : INT32_MIN;
            const int64_t high = type == HVBitmapTag::TAG_RATIONAL ? int64_t(UINT32_MAX) : INT32_MAX;
            if (!plat::ParseInt(values[i], v) || v < low || v > high) {
                error = "bad tag value " + values[i];
                return false;
            }
            // The conversion keeps the low 32 bits, so a signed -1 is stored as 0xFFFFFFFF, its
            // two's complement form.
            const auto word = static_cast<uint32_t>(v);
            std::memcpy(p + 4 * i, &word, 4);
        }
        return list.MergeTag(tag, id) != 0;
    }
    HVBitmapTag tag(type, static_cast<unsigned>(values.size()));
    auto* p = static_cast<uint8_t*>(tag.GetDataPtr());
    const size_t size = HVBitmapTag::ItemSize(type);
    for (size_t i = 0; i < values.size(); ++i) {
        // One parser serves integers and fractions alike, since a double holds each 32-bit integer
        // exactly. For the integer types the casts below drop the fraction: 3.7 becomes 3.
        double v = 0;
        if (!hvhost::ParseDouble(values[i], v)) {
            error = "bad tag value " + values[i];
            return false;
        }
        uint8_t* q = p + i * size;
        // Writes as many bytes as the type of its argument has, so the cast in each case has to
        // match the item size used for the step between values.
        auto put = [&](auto x) { std::memcpy(q, &x, sizeof x); };
        switch (type) {
        case HVBitmapTag::TAG_BYTE:
        case HVBitmapTag::TAG_UNDEFINED:
            put(uint8_t(v));
            break;
        case HVBitmapTag::TAG_SBYTE:
            put(int8_t(v));
            break;
        case HVBitmapTag::TAG_SHORT:
            put(uint16_t(v));
            break;
        case HVBitmapTag::TAG_SSHORT:
            put(int16_t(v));
            break;
        case HVBitmapTag::TAG_LONG:
            put(uint32_t(v));
            break;
        case HVBitmapTag::TAG_SLONG:
            put(int32_t(v));
            break;
        case HVBitmapTag::TAG_FLOAT:
            put(float(v));
            break;
        default:
            put(v);
        }
    }
    return list.MergeTag(tag, id) != 0;
}

// A name accepted by --compress and the value it stands for in the TIFF Compression tag. The code
// is unsigned because 32773 does not fit a signed 16-bit number.
struct CompressionName {
    const char* name;
    uint16_t code;
};
const CompressionName kCompressions[] = {{"none", 1}, {"lzw", 5}, {"deflate", 8}, {"packbits", 32773},
                                         {"jpeg", 7}, {"g3", 3},  {"g4", 4}};

using Operation = std::function<int(HVBitmap&, Georeference&)>;

// Reads a comma-separated list of n integers, of which the last few may be absent: n = 3 with one
// optional takes "800,600" and "800,600,2". values gets as many entries as were given, so its size
// tells the caller whether the optional one came. optional must not exceed n, as the subtraction
// is unsigned.
bool TwoToFour(const std::string& text, size_t n, std::vector<int>& values, size_t optional = 0) {
    const std::vector<std::string> parts = hvhost::SplitList(text);
    if (parts.size() < n - optional || parts.size() > n)
        return false;
    values.assign(parts.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i)
        if (!hvhost::ParseInt(parts[i], values[i]))
            return false;
    return true;
}

// An adjustment of -1..1 through one of the bitmap's members.
bool AmountOperation(const std::string& text, HVBitmap::RETVAL (HVBitmap::*member)(double),
                     std::vector<Operation>& ops) {
    double amount = 0;
    if (!hvhost::ParseDouble(text, amount) || amount < -1 || amount > 1)
        return false;
    // The member pointer and the amount are captured by value, because the closure runs in Convert
    // long after this function has returned.
    ops.push_back([member, amount](HVBitmap& b, Georeference&) { return (b.*member)(amount); });
    return true;
}

// The operations and options of convert.
struct ConvertOptions {
    // Filled by ParseConvert and then used by Convert, which adds the GeoTIFF tags to the same tag
    // list that --tag and --compress write to.
    std::string in, out;
    int page = 1;
    // Set by --format, and makes ParseConvert leave the extension of OUT unexamined.
    bool formatGiven = false;
    HVBitLib::FORMAT_TYPE format = HVBitLib::FORMAT_UNKNOWN;
    int quality = -1;
    HVBitmapTagList tags;
    std::string georef = "auto";
    bool world = false;
    // Run front to back in Convert; the first result other than BL_OK ends the conversion.
    std::vector<Operation> ops;
};

// Checks the command line and queues the operations without opening the image. Options may stand
// before, between or after the two file names. A value that can be judged without the image is
// refused here, before the work starts.
int ParseConvert(const hvhost::Args& args, ConvertOptions& o) {
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has = i + 1 < args.size();
        const std::string v = has ? args[i + 1] : std::string();
        std::vector<int> n;
        auto bad = [&](const std::string& what) {
            return hvhost::UsageError("image", "bad " + what + ": " + v);
        };
        // Just a leading "--" marks an option. A value such as the -1 of "--quality -1" does not
        // get here, as it is skipped together with its option.
        if (a.rfind("--", 0) != 0) {
            files.push_back(a);
            continue;
        }
        // Options without a value are dealt with before the test for one, so that they may stand
        // last on the line.
        if (a == "--world") {
            o.world = true;
            continue;
        }
        if (a == "--grey" || a == "--gray") {
            o.ops.push_back([](HVBitmap& b, Georeference&) { return b.GrayScale(8); });
            continue;
        }
        if (!has)
            return hvhost::UsageError("image", a + " needs a value");
        // Steps over the value, which is already in v. From here on each option takes exactly one.
        ++i;
        if (a == "--page") {
            if (!hvhost::ParseInt(v, o.page) || o.page < 1)
                return bad("page");
        } else if (a == "--format") {
            int number = 0;
            // A number is taken as it is, without looking it up in the table; the test of export
            // depths at the end refuses one that cannot be written.
            if (hvhost::ParseInt(v, number))
                o.format = static_cast<HVBitLib::FORMAT_TYPE>(number);
            else if (!FormatOfExtension(v, o.format))
                return bad("format");
            o.formatGiven = true;
        } else if (a == "--quality") {
            if (!hvhost::ParseInt(v, o.quality) || o.quality < -1 || o.quality > 100)
                return bad("quality");
        } else if (a == "--compress") {
            const auto c = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                                        [&](const CompressionName& x) { return v == x.name; });
            if (c == std::end(kCompressions))
                return bad("compression");
            HVBitmapTag tag(HVBitmapTag::TAG_SHORT, 1);
            std::memcpy(tag.GetDataPtr(), &c->code, 2);
            // 259 is the TIFF Compression tag, whose value is a single short, hence the two bytes
            // copied above.
            o.tags.MergeTag(tag, 259);
        } else if (a == "--tag") {
            std::string error;
            if (!ParseTag(v, o.tags, error))
                return hvhost::UsageError("image", error);
        } else if (a == "--georef") {
            o.georef = v;
        } else if (a == "--resize") {
            // TwoToFour has to succeed first, since n[0] and n[1] exist only then. The third
            // number is looked at only if it was given.
            if (!TwoToFour(v, 3, n, 1) || n[0] < 1 || n[1] < 1 || (n.size() == 3 && n[2] != 1 && n[2] != 2))
                return bad("size");
            const int w = n[0], h = n[1];
            const auto option = static_cast<HVBitLib::RESIZE_OPTION>(n.size() == 3 ? n[2] : 1);
            // Captured by value: w, h and option are gone by the time the operation runs.
            o.ops.push_back([=](HVBitmap& b, Georeference& g) {
                HVBitLib::_HVBITMAPINFO info{};
                // The old size must be taken before ChangeSize, because the georeference is scaled
                // from old to new.
                b.GetBitmapInfo(info);
                const int r = b.ChangeSize(w, h, option);
                if (r == HVBitLib::BL_OK)
                    ResizeGeoreference(g, info.nWidth, info.nHeight, w, h);
                return r;
            });
        } else if (a == "--trim") {
            if (!TwoToFour(v, 4, n))
                return bad("rectangle");
            // The rectangle is not checked while parsing, as the image size is not known yet; Trim
            // judges it. The georeference moves only after Trim succeeded, so the two cannot drift
            // apart.
            o.ops.push_back([=](HVBitmap& b, Georeference& g) {
                const int r = b.Trim(n[0], n[1], n[2], n[3]);
                if (r == HVBitLib::BL_OK)
                    TrimGeoreference(g, n[0], n[1]);
                return r;
            });
        } else if (a == "--depth") {
            int bits = 0;
            if (!hvhost::ParseInt(v, bits) ||
                !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
                return bad("depth");
            o.ops.push_back(
                [=](HVBitmap& b, Georeference&) { return b.ConvertColorDepth(bits, nullptr, 0); });
        } else if (a == "--palette") {
            if (v != "fixed")
                return bad("palette");
            o.ops.push_back([](HVBitmap& b, Georeference&) {
                // The const_cast is there because ConvertColorDepth takes a non-const palette
                // pointer. 236 is the number of entries in the fixed palette.
                return b.ConvertColorDepth(8, const_cast<plat::RGBQUAD*>(HVBitLib::FixedPalette()), 236);
            });
        } else if (a == "--dither") {
            const int type = v == "none" ? 0 : v == "ordered" ? 1 : v == "diffusion" ? 2 : -1;
            if (type < 0)
                return bad("dither");
            // Changes a setting and no pixels. It is queued like an operation so that it affects
            // the depth changes after it and not those before it, and it reports BL_OK to let the
            // queue go on.
            o.ops.push_back([=](HVBitmap& b, Georeference&) {
                b.SetDitherType(static_cast<HVBitLib::DITHER_TYPE>(type));
                return int(HVBitLib::BL_OK);
            });
        } else if (a == "--filter") {
            int type = 0;
            if (!hvhost::ParseInt(v, type) || type < 1 || type > 17)
                return bad("filter");
            o.ops.push_back([=](HVBitmap& b, Georeference&) {
                return b.SpatialFilter(static_cast<HVBitLib::SPATIAL_FILTER_TYPE>(type));
            });
        } else if (a == "--median") {
            int size = 0;
            if (!hvhost::ParseInt(v, size) || size < 1 || size > 31)
                return bad("median size");
            o.ops.push_back([=](HVBitmap& b, Georeference&) { return b.MedianFilter(size); });
        } else if (a == "--sharpen") {
            if (!AmountOperation(v, &HVBitmap::Sharpen, o.ops))
                return bad("amount");
        } else if (a == "--brightness") {
            if (!AmountOperation(v, &HVBitmap::ChangeBrightness, o.ops))
                return bad("amount");
        } else if (a == "--contrast") {
            if (!AmountOperation(v, &HVBitmap::ChangeContrast, o.ops))
                return bad("amount");
        } else if (a == "--saturation") {
            if (!AmountOperation(v, &HVBitmap::ChangeSaturation, o.ops))
                return bad("amount");
        } else {
            return hvhost::UsageError("image", "unknown option " + a);
        }
    }
    if (files.size() != 2)
        return hvhost::UsageError("image", "expected IN and OUT");
    o.in = files[0];
    o.out = files[1];
    // The extension matters only without --format, so "--format png" may write to a name with an
    // unknown extension or none.
    if (!o.formatGiven && !FormatOfExtension(ExtensionOf(o.out), o.format))
        return hvhost::UsageError("image", "the extension of " + o.out + " names no format written");
    // No export depth means the format cannot be written. Testing it here stops the command before
    // the input is read.
    if (HVBitLib::GetExportColorDepths(o.format) == 0)
        return hvhost::UsageError("image", "format " + std::to_string(int(o.format)) + " is not written");
    return hvhost::kOk;
}

// The depth of the image as the format's mask bit, 0 when it holds none.
unsigned long DepthBit(int bits) {
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 4;
    case 24:
        return 8;
    // 16 and 32 bits have no bit in the mask, so the test in Convert fails for them and the image
    // is converted, unless its alpha is kept.
    default:
        return 0;
    }
}

// The world file the export writes beside path: the extension's first and
// last letters and "w" in the extension's case ("a.tif" and "a.tiff" both
// "a.tfw"), as the reference files name it.
std::string WorldFileOf(const std::string& path) {
    // This extension includes its dot, unlike the result of the local ExtensionOf, so its first
    // letter is ext[1] and the stem ends before the dot.
    const std::string_view ext = plat::ExtensionOf(path);
    const std::string stem = path.substr(0, path.size() - ext.size());
    // One capital letter is enough to make the whole new extension upper case: "a.Tif" gives
    // "a.TFW".
    const bool upper = std::any_of(ext.begin(), ext.end(),
                                   [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
    const auto cased = [&](std::string text) {
        for (char& c : text)
            c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // Four characters are the dot and three letters, the least the two indexes need. A shorter
    // extension, or none, takes the line below: "scan" gives "scanw".
    if (ext.size() >= 4)
        return stem + "." + cased({ext[1], ext[3], 'w'});
    return path + cased("w");
}

// What convert reads: the image, the world files beside it and a named
// reference file; what it writes: OUT and, with --world, OUT's world file.
int RefuseOverwritingInputs(const ConvertOptions& o) {
    std::vector<std::string> inputs{o.in};
    const std::string_view ext = plat::ExtensionOf(o.in);
    const std::string stem = o.in.substr(0, o.in.size() - ext.size());
    // For "a.tif" the candidates are "a.tfw", "a.tifw" and "a.wld". Those FindCompanion finds join
    // the inputs under the name it returns, which need not be spelled like the candidate.
    for (const std::string& name : {WorldFileOf(o.in), o.in + "w", stem + ".wld"})
        if (const auto found = plat::FindCompanion(name))
            inputs.push_back(*found);
    // Any other value of --georef is a file name, and that file is read as well.
    if (o.georef != "auto" && o.georef != "none")
        inputs.push_back(o.georef);
    std::vector<std::string> outputs{o.out};
    if (o.world)
        outputs.push_back(WorldFileOf(o.out));
    return hvhost::RefuseSameFiles("image", inputs, outputs);
}

// Runs the conversion in a fixed order: georeference, load, operations, depth, GeoTIFF tags, save,
// world file. The tags come after the operations because they must describe the pixels as they are
// finally written.
int Convert(const hvhost::Args& args) {
    ConvertOptions o;
    const int usage = ParseConvert(args, o);
    if (usage != hvhost::kOk)
        return usage;
    // Done before anything is loaded or written, so a refusal leaves the files as they were.
    if (const int refused = RefuseOverwritingInputs(o); refused != hvhost::kOk)
        return refused;
    Toolbase toolbase;
    hvhost::HostCallback callback;
    Georeference g;
    if (!ReadGeoreference(o.georef, o.in, g))
        return Fail("cannot read the georeference of " + (o.georef == "auto" ? o.in : o.georef));
    HVBitmap bitmap;
    int result = HVBitLib::BL_OK;
    {
        // The inner scope ends the "Reading" report before the next stage begins one.
        Stage stage("Reading");
        bitmap.SetProgressCallback(Progress, &stage);
        result = bitmap.LoadFromFile(o.in.c_str(), o.page);
        // The bitmap holds the address of stage, so the callback is removed before the stage goes
        // out of scope; later progress would otherwise write to a dead object.
        bitmap.SetProgressCallback(nullptr, nullptr);
    }
    if (result != HVBitLib::BL_OK)
        return Failed(result);
    for (const Operation& op : o.ops) {
        Stage stage("Processing");
        bitmap.SetProgressCallback(Progress, &stage);
        // The operation gets the georeference too, so that those which move pixels can move it
        // along.
        result = op(bitmap, g);
        bitmap.SetProgressCallback(nullptr, nullptr);
        if (result != HVBitLib::BL_OK)
            return Failed(result);
        // An operation that makes no progress calls can finish with BL_OK after a cancel, so the
        // request is checked once more between operations.
        if (hvhost::HostCallback::Cancelled())
            return Failed(HVBitLib::BL_CANCELLED);
    }
    HVBitLib::_HVBITMAPINFO info{};
    bitmap.GetBitmapInfo(info);
    // 32 bits have no bit in the export mask, so without this exception PNG, TIFF and TGA would
    // lose their alpha channel to the reduction below.
    const bool alphaKept =
        info.nBitsPerPixel == 32 && (o.format == HVBitLib::FORMAT_PNG || o.format == HVBitLib::FORMAT_TIF ||
                                     o.format == HVBitLib::FORMAT_TGA);
    if (!alphaKept && !(HVBitLib::GetExportColorDepths(o.format) & DepthBit(info.nBitsPerPixel))) {
        // The default comes as a mask bit and has to be turned into a number of bits before it can
        // be passed to ConvertColorDepth.
        const int bits = HVBitLib::BitsOfDepthMask(HVBitLib::GetDefaultExportColorDepth(o.format));
        if ((result = bitmap.ConvertColorDepth(bits, nullptr, 0)) != HVBitLib::BL_OK)
            return Failed(result);
    }
    if (o.format == HVBitLib::FORMAT_TIF && g.flags != 0) {
        // A georeference may consist of a projection or datum alone; a null pointer then says that
        // there is no transform to write. The projection is passed in the same way, according to
        // its flag.
        Geoxform::GEOREF* georef = g.HasTransform() ? &g.georef : nullptr;
        if (!Geoxform::GeoxformBuildGeoTIFFTags(
                o.tags, (g.flags & Geoxform::REF_READ_PROJECTION) ? &g.proj : nullptr,
                (g.flags & Geoxform::REF_READ_DATUM) ? g.datum : Geoxform::DATUM_TYPE_NONE, &g.params,
                georef))
            return Fail("cannot build the GeoTIFF tags");
    }
    {
        Stage stage("Writing");
        bitmap.SetProgressCallback(Progress, &stage);
        result = bitmap.SaveToFile(o.out.c_str(), o.format, o.quality, &o.tags);
        bitmap.SetProgressCallback(nullptr, nullptr);
    }
    if (result != HVBitLib::BL_OK)
        return Failed(result);
    // Written after the image has been saved successfully. Without a transform no world file is
    // written, and that does not count as an error.
    if (o.world && g.HasTransform() && !Geoxform::GeoxformWriteESRIWorld(o.out.c_str(), &g.georef))
        return Fail("cannot write the world file of " + o.out);
    // Read again because the depth may have been reduced since the last call, and the summary
    // should state what was written.
    bitmap.GetBitmapInfo(info);
    hvhost::PrintSummary("image convert", o.out,
                         std::to_string(info.nWidth) + "x" + std::to_string(info.nHeight) + ", " +
                             std::to_string(info.nBitsPerPixel) + " bits");
    return hvhost::kOk;
}

} // namespace

// The warp lives with the drawing core's commands.
namespace hvhost {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function local to this source file, and the link to the real one would fail.
int ImageWarp(const Args& args);
}

namespace {

int Run(const hvhost::Args& args) {
    if (args.empty())
        return hvhost::UsageError("image", "expected info, convert or warp");
    // Clears the count left by an earlier command in the same process, which would otherwise keep
    // Failed from printing.
    g_reported = 0;
    if (args[0] == "info")
        return Info(args);
    if (args[0] == "warp")
        return hvhost::ImageWarp(args);
    if (args[0] == "convert") {
        const int status = Convert(args);
        // A conversion ended by a signal returns 128 plus its number, as shells do, so Ctrl-C
        // (signal 2) gives 130. One that finished before the signal took effect still returns
        // success.
        if (status != hvhost::kOk && hvhost::HostCallback::TerminatingSignal() != 0)
            return 128 + hvhost::HostCallback::TerminatingSignal();
        return status;
    }
    return hvhost::UsageError("image", "unknown subcommand " + args[0]);
}

// A namespace-scope object, so the command is registered during static initialisation. kUsage is a
// constant pointer to a literal and therefore already set by then.
const hvhost::Registration reg{{"image", "describe and convert image files", kUsage, Run, "warp"}};

} // namespace
