// A scripted import filter for hosts' tests. Each line of the script
// delivers one object: a kind (a name or a number) followed by fields,
// "key=value" separated by blanks ("text=" takes the rest of the line):
//   flags=N  line=R,G,B,STYLE,WIDTH[,DASH...]  fill=R,G,B,BR,BG,BB,MODE,STYLE
//   pts=X,Y,...  contours=N,...  count=N  box=L,T,R,B  rot=A  radials=SX,SY,EX,EY
//   corner=W,H  at=X,Y  end=X,Y  height=H  aspect=A  angle=A  face=NAME
//   align=N  image=W,H,COLOUR  dest=L,T,R,B  result=N (the run ends with N)
// The script is the data when it starts with "HVTSCRIPT", else the file
// named by the key Script of the profile section "Options,HVTESTFILTER".
// Every run appends "options=... size=N" to the file named by its key Log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <hviframework/HviProtocol.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Profile.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>

// The handle the host holds between OpenInstance and CloseInstance. ImportMemory compares magic
// with HviInstanceMagic before doing any work and answers BadInstance when it differs.
struct HviInstance {
    uint16_t magic;
};

namespace {

constexpr const char* kSection = "Options,HVTESTFILTER";
constexpr const char* kScriptMagic = "HVTSCRIPT";

struct NamedKind {
    const char* name;
    HviObjectKind kind;
};
const NamedKind kKinds[] = {
    {"header", HviObjectKind::Header},
    {"point", HviObjectKind::Point},
    {"curve", HviObjectKind::Curve},
    {"area", HviObjectKind::Area},
    {"text", HviObjectKind::Text},
    {"ellipse", HviObjectKind::Ellipse},
    {"arc", HviObjectKind::Arc},
    {"pie", HviObjectKind::Pie},
    {"chord", HviObjectKind::Chord},
    {"rect", HviObjectKind::Rectangle},
    {"roundrect", HviObjectKind::RoundRect},
    {"bitmap", HviObjectKind::Bitmap},
    {"layer", HviObjectKind::LayerName},
    {"select", HviObjectKind::LayerSelect},
    {"metafile", HviObjectKind::Metafile},
    {"end", HviObjectKind::EndOfObjects},
};

// Splits at commas and keeps the place of an item that is not a number by reading it as 0: "1,,3"
// gives 1, 0, 3. An empty string gives an empty list, which callers must check before indexing.
std::vector<double> Numbers(const std::string& s) {
    std::vector<double> v;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        v.push_back(std::strtod(item.c_str(), nullptr));
    return v;
}

// Answers an empty string when there is no caller instance or the key is missing, so callers need
// only one test for "not set".
std::string Profile(const char* key) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller)
        return "";
    char value[512] = "";
    plat::GetPrivateProfileString(kSection, key, "", value, sizeof value, caller->GetProfilePtr());
    return value;
}

// What one line's object points at.
struct Line {
    // Points into the members below once ParseLine has finished, so the Line must stay in place
    // and alive until the object has been delivered. Zeroed at the start, so a field the script
    // leaves out arrives as 0 or null.
    HviObject object{};
    std::vector<double> points;
    std::vector<int32_t> contours;
    std::string text;
    std::unique_ptr<HVBitmap> image;
    // Any value but 0 ends the run, so a script cannot use this field to end early with 0.
    int32_t result = 0;
};

// A list of fewer than five numbers leaves the bundle untouched. Numbers after the fifth are
// dashes: "0,0,255,1,0.5,3,2" gives blue, style 1, width 0.5 and the two dashes 3 and 2.
void SetLine(HviLineBundle& b, const std::vector<double>& v) {
    if (v.size() < 5)
        return;
    b.red = uint8_t(v[0]);
    b.green = uint8_t(v[1]);
    b.blue = uint8_t(v[2]);
    b.style = int32_t(v[3]);
    b.width = v[4];
    b.dashCount = int32_t(v.size() - 5);
    for (size_t i = 5; i < v.size() && i - 5 < std::size(b.dashes); ++i)
        b.dashes[i - 5] = float(v[i]);
}

void SetFill(HviFillBundle& b, const std::vector<double>& v) {
    if (v.size() < 8)
        return;
    b.red = uint8_t(v[0]);
    b.green = uint8_t(v[1]);
    b.blue = uint8_t(v[2]);
    b.backRed = uint8_t(v[3]);
    b.backGreen = uint8_t(v[4]);
    b.backBlue = uint8_t(v[5]);
    b.backMode = int32_t(v[6]);
    b.style = int32_t(v[7]);
}

// Copies at most n numbers; a shorter list leaves the rest of out as it was, so box=1,2 sets only
// the first two sides.
void Copy(const std::vector<double>& v, double* out, size_t n) {
    for (size_t i = 0; i < n && i < v.size(); ++i)
        out[i] = v[i];
}

// Applies one field to the line's object. Unknown keys are ignored. A repeated key overwrites the
// earlier value, except contours, which appends.
void SetField(Line& l, const std::string& key, const std::string& value) {
    HviObject& o = l.object;
    std::vector<double> v = Numbers(value);
    // Text objects have line and fill bundles of their own, so the kind must be set before any
    // field is applied.
    bool text = o.kind == int32_t(HviObjectKind::Text);
    // Base 0 accepts hexadecimal here and for align: 0x10 and 16 are the same.
    if (key == "flags")
        o.flags = uint16_t(std::strtol(value.c_str(), nullptr, 0));
    else if (key == "line")
        SetLine(text ? o.textLineBundle : o.lineBundle, v);
    else if (key == "fill")
        SetFill(text ? o.textFillBundle : o.fillBundle, v);
    else if (key == "pts")
        l.points = v;
    else if (key == "contours")
        for (double c : v)
            l.contours.push_back(int32_t(c));
    else if (key == "count")
        o.count = int32_t(v.empty() ? 0 : v[0]);
    else if (key == "box")
        Copy(v, o.box, 4);
    else if (key == "rot")
        o.rotation = v.empty() ? 0 : v[0];
    else if (key == "radials")
        Copy(v, o.radials, 4);
    else if (key == "corner")
        Copy(v, o.corner, 2);
    else if (key == "at")
        Copy(v, o.position, 2);
    else if (key == "end") {
        Copy(v, o.textEnd, 2);
        // Set whenever the key appears, even if its value holds no numbers.
        o.headerFlags |= 0x01;
    } else if (key == "height")
        o.textHeight = v.empty() ? 0 : v[0];
    else if (key == "aspect")
        o.textAspect = v.empty() ? 0 : v[0];
    else if (key == "angle")
        o.textAngle = v.empty() ? 0 : v[0];
    else if (key == "face")
        std::snprintf(o.face, sizeof o.face, "%s", value.c_str());
    else if (key == "align")
        o.alignment = uint16_t(std::strtol(value.c_str(), nullptr, 0));
    else if (key == "dest")
        Copy(v, o.bitmapBox, 4);
    else if (key == "result")
        l.result = int32_t(v.empty() ? 0 : v[0]);
    else if (key == "image" && v.size() >= 3) {
        l.image = std::make_unique<HVBitmap>();
        // The left half gets the colour as given and the right half that value plus 0x80, so a
        // mirrored image can be told from the original. With image=5,1,16, columns 0 and 1 get 16
        // and columns 2 to 4 get 144.
        int w = int(v[0]), h = int(v[1]);
        if (l.image->Create(w, h, 24, nullptr) == HVBitLib::BL_OK)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    l.image->SetPixelColor(x, y, uint32_t(v[2]) + (x < w / 2 ? 0 : 0x80));
        o.bitmap = l.image.get();
    }
}

// Names match exactly, case included. Other words are read as decimal numbers, which lets a script
// send kinds the table lacks; a misspelt name becomes 0.
int32_t KindOf(const std::string& word) {
    for (const NamedKind& k : kKinds)
        if (word == k.name)
            return int32_t(k.kind);
    return int32_t(std::strtol(word.c_str(), nullptr, 10));
}

void ParseLine(const std::string& text, Line& l) {
    std::stringstream in(text);
    std::string word;
    in >> word;
    l.object.kind = KindOf(word);
    for (std::string field; in >> field;) {
        size_t eq = field.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = field.substr(0, eq);
        if (key == "text") {
            // The stream stops at the blank after the first word, so the remainder keeps its own
            // blanks: "text=a b" joins "a" and " b". Fields written after text= become part of the
            // text.
            std::string rest;
            std::getline(in, rest);
            l.text = field.substr(eq + 1) + rest;
            break;
        }
        SetField(l, key, field.substr(eq + 1));
    }
    HviObject& o = l.object;
    // Pointers are taken only now, since further fields could still move the vectors' storage. The
    // first point also replaces any position set by at=.
    if (!l.points.empty()) {
        o.points = l.points.data();
        o.position[0] = l.points[0];
        o.position[1] = l.points.size() > 1 ? l.points[1] : 0;
        // A count of 0 is derived: contours for an area, otherwise coordinate pairs, so
        // pts=0,0,10,0,10,5 gives 3.
        if (o.count == 0)
            o.count =
                int32_t(o.kind == int32_t(HviObjectKind::Area) ? l.contours.size() : l.points.size() / 2);
    }
    if (!l.contours.empty())
        o.contourCounts = l.contours.data();
    if (o.kind == int32_t(HviObjectKind::Text))
        o.text = l.text.c_str();
}

std::string ScriptOf(const void* data, uint32_t size) {
    std::string bytes(static_cast<const char*>(data), size);
    if (bytes.rfind(kScriptMagic, 0) == 0)
        return bytes.substr(std::strlen(kScriptMagic));
    // A file that cannot be read gives an empty script, and the run then delivers only the end
    // object.
    std::ifstream in(Profile("Script"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Called before the script is parsed, so runs that end early are logged too. The size is that of
// the host's data, even when the script comes from a file.
void LogRun(const HviImportRequest* request, uint32_t size) {
    std::string log = Profile("Log");
    if (log.empty())
        return;
    std::ofstream(log, std::ios::app)
        << "options=" << (request->options ? request->options : "") << " size=" << size << "\n";
}

HviInstance* OpenInstance(const int16_t* version) {
    if (!version || *version != HviProtocolVersion)
        return nullptr;
    return new HviInstance{HviInstanceMagic};
}

int32_t CloseInstance(HviInstance* instance) {
    delete instance;
    return 1;
}

// Without a receiver the object counts as accepted; a receiver that answers 0 aborts the run.
int32_t Deliver(const HviImportRequest* request, const HviObject& o) {
    auto receive = request->callbacks ? request->callbacks->ReceiveObject : nullptr;
    return receive && !receive(&o, request->hostContext) ? HviResult::AbortedByHost : HviResult::Ok;
}

int32_t ImportMemory(HviInstance* instance, const HviImportRequest* request, const void* data,
                     uint32_t size) {
    if (!instance || instance->magic != HviInstanceMagic || !request)
        return HviResult::BadInstance;
    LogRun(request, size);
    std::stringstream script(ScriptOf(data, size));
    for (std::string text; std::getline(script, text);) {
        if (text.empty() || text[0] == '#')
            continue;
        // A new Line for each script line, so nothing carries over; its points, text and image are
        // gone after this pass.
        Line line;
        ParseLine(text, line);
        // Tested before delivery: a line with a result is not delivered itself, and no end object
        // follows it.
        if (line.result)
            return line.result;
        if (Deliver(request, line.object) != HviResult::Ok)
            return HviResult::AbortedByHost;
    }
    // Sent even if the script had its own end line, and the host's answer to it decides the run's
    // result.
    HviObject end{};
    end.kind = int32_t(HviObjectKind::EndOfObjects);
    return Deliver(request, end);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t HVI_INFO(HvPluginInfo* info, void* table) {
    if (!info)
        return 0;
    // Written before the versions are compared, so a host that is turned away can still read which
    // version this module has.
    info->pluginVersion = HviProtocolVersion;
    if (info->hostVersion != HviProtocolVersion)
        return 0;
    info->moduleClass = HVPLUGIN_CLASS_IMPORT_FILTER;
    info->tableSize = sizeof(HviFunctionTable);
    // Without a table the call still reports the class and tableSize; with one, the buffer must
    // hold a whole HviFunctionTable. Slots not assigned here are null.
    if (table) {
        HviFunctionTable t{};
        t.OpenInstance = OpenInstance;
        t.CloseInstance = CloseInstance;
        t.ImportMemory = ImportMemory;
        std::memcpy(table, &t, sizeof t);
    }
    return 1;
}
