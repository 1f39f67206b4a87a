// The group layer of the drawing-exchange files and their fixed structure:
// one group is a code and a value, in ASCII lines or in binary (two-byte
// codes in the Release 14 layout, one byte in the old one); the header, the
// line-type table, and in the Release 14 layout the fixed tables, blocks
// and objects that readers expect.
#include "dxfexport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include <unistd.h>

#include <platform/base/Numbers.h>
#include <platform/base/StringTable.h>

namespace {

// The type follows from the group code alone: ASCII shows it just in the padding, while the binary
// layouts store a zero-terminated string, an 8-byte real or a 2- or 4-byte integer.
enum class ValueType { String, Double, Int16, Int32 };

// Codes outside the listed ranges count as strings, which takes in names (2), handles (5, 105),
// subclass markers (100) and references to other handles (330 to 360). TextGroup relies on this;
// DxfDouble, DxfInt16 and DxfInt32 do not ask, so their callers must pick a code of the matching
// type.
ValueType TypeOfCode(int code) {
    if ((code >= 10 && code <= 59) || (code >= 140 && code <= 147) || (code >= 210 && code <= 239))
        return ValueType::Double;
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 178) || (code >= 270 && code <= 289))
        return ValueType::Int16;
    if (code >= 90 && code <= 99)
        return ValueType::Int32;
    return ValueType::String;
}

// Shifts the low byte out first, so the file is little-endian whatever the byte order of the
// machine: 330 in two bytes becomes 4A 01.
void AppendLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Starts a group in odc->group; the caller adds the value and then calls Flush. The old binary
// layout has room for one byte, so codes there must stay within 0 to 255: 330 would be cut to 74.
void AppendCode(DxfOdc* odc, int code) {
    std::string& g = odc->group;
    if (odc->Ascii()) {
        // "%3d\n" without the formatter: a code line precedes every value.
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        const auto length = static_cast<size_t>(end - digits);
        // Right-aligns to three columns: code 0 becomes two blanks and "0", 70 gets one blank, and
        // 100 gets none.
        if (length < 3)
            g.append(3 - length, ' ');
        g.append(digits, length);
        g += '\n';
    } else if (odc->R14()) {
        AppendLittle(g, static_cast<uint16_t>(code), 2);
    } else {
        g += static_cast<char>(code & 0xFF);
    }
}

// Sends the finished group to the held entities file while its stream is set, and straight to the
// output otherwise. DxfFileStart, DxfFileEnd and CopyEntities steer the output by setting or
// clearing that pointer.
bool Flush(DxfOdc* odc) {
    std::FILE* held = odc->entities ? odc->entities->stream : nullptr;
    bool ok = held ? std::fwrite(odc->group.data(), 1, odc->group.size(), held) == odc->group.size()
                   : HvoWriteBytes(odc, odc->group.data(), odc->group.size());
    // Emptied after a failure too, so that the next group does not begin with the remains of this
    // one.
    odc->group.clear();
    if (!ok)
        HvoReportWriteFailure(odc, "dxfio");
    return ok;
}

// A group whose value is given as text: written as it stands in ASCII,
// converted to its code's binary type otherwise. `pad` right-aligns
// integers as the fixed templates spell them.
bool TextGroup(DxfOdc* odc, int code, const char* text, bool pad) {
    // The text is not cleaned here as DxfString does it, so this function is for the built-in
    // templates and for numbers formatted in this file, not for text from a drawing.
    AppendCode(odc, code);
    std::string& g = odc->group;
    const ValueType type = TypeOfCode(code);
    if (odc->Ascii()) {
        char padded[32];
        if (pad && type == ValueType::Int16)
            std::snprintf(padded, sizeof padded, "%6s", text);
        else if (pad && type == ValueType::Int32)
            std::snprintf(padded, sizeof padded, "%9s", text);
        // Strings and reals go out as the template spells them; just the two integer types take
        // the padded copy, so "3" under code 70 becomes five blanks and "3".
        g += (pad && (type == ValueType::Int16 || type == ValueType::Int32)) ? padded : text;
        g += '\n';
        return Flush(odc);
    }
    switch (type) {
    case ValueType::String:
        g += text;
        // The zero byte ends the value in both binary layouts; without it a reader would run on
        // into the next group's code.
        g += '\0';
        break;
    case ValueType::Double: {
        std::string_view rest(text);
        double v = 0;
        plat::ScanDouble(rest, v);
        uint64_t bits;
        // Copies the bit pattern into an integer so that AppendLittle can order its bytes.
        std::memcpy(&bits, &v, sizeof bits);
        AppendLittle(g, bits, 8);
        break;
    }
    case ValueType::Int16:
        AppendLittle(g, static_cast<uint16_t>(std::atoi(text)), 2);
        break;
    case ValueType::Int32:
        AppendLittle(g, static_cast<uint32_t>(std::atoi(text)), 4);
        break;
    }
    return Flush(odc);
}

// ---- the fixed templates of the Release 14 layout ----

struct TemplateGroup {
    int code;
    const char* value;
};

// Stops inside the layer table, just before its count, because LayerTable must write that from the
// layers the entities used. The layer table's handle 2 is the owner that kLayerZero and
// LayerRecord name under code 330.
const TemplateGroup kTables[] = {
    {0, "TABLE"},
    {2, "VPORT"},
    {5, "8"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "3"},
    {0, "VPORT"},
    {5, "2F"},
    {330, "8"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbViewportTableRecord"},
    {2, "*ACTIVE"},
    {70, "0"},
    {10, "0.0"},
    {20, "0.0"},
    {11, "1.0"},
    {21, "1.0"},
    {12, "9.22892441860465"},
    {22, "4.5"},
    {13, "0.0"},
    {23, "0.0"},
    {14, "0.5"},
    {24, "0.5"},
    {15, "0.5"},
    {25, "0.5"},
    {16, "0.0"},
    {26, "0.0"},
    {36, "1.0"},
    {17, "0.0"},
    {27, "0.0"},
    {37, "0.0"},
    {40, "9.0"},
    {41, "2.050872093023255"},
    {42, "50.0"},
    {43, "0.0"},
    {44, "0.0"},
    {50, "0.0"},
    {51, "0.0"},
    {71, "0"},
    {72, "100"},
    {73, "1"},
    {74, "3"},
    {75, "0"},
    {76, "0"},
    {77, "0"},
    {78, "0"},
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "LAYER"},
    {5, "2"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
};

// After the layer table's count: layer 0, then the entities' layers.
const TemplateGroup kLayerZero[] = {
    {0, "LAYER"},
    {5, "10"},
    {330, "2"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbLayerTableRecord"},
    {2, "0"},
    {70, "0"},
    {62, "7"},
    {6, "CONTINUOUS"},
};

// Its first group closes the layer table, which LayerTable leaves open in this layout. The
// dimension style carries its handle under 105, since 5 is an ordinary value in that record. The
// block records 1F and 1B own the blocks in kBlocks, and their 360 groups name the dictionaries 52
// and 50 in kObjectsHead, so these handles must change together.
const TemplateGroup kTablesAfterLayers[] = {
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "STYLE"},
    {5, "3"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "1"},
    {0, "STYLE"},
    {5, "11"},
    {330, "3"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbTextStyleTableRecord"},
    {2, "STANDARD"},
    {70, "0"},
    {40, "0.0"},
    {41, "1.0"},
    {50, "0.0"},
    {71, "0"},
    {42, "0.2"},
    {3, "txt"},
    {4, ""},
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "VIEW"},
    {5, "6"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "0"},
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "UCS"},
    {5, "7"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "0"},
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "APPID"},
    {5, "9"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "1"},
    {0, "APPID"},
    {5, "12"},
    {330, "9"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbRegAppTableRecord"},
    {2, "ACAD"},
    {70, "0"},
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "DIMSTYLE"},
    {5, "A"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "1"},
    {0, "DIMSTYLE"},
    {105, "27"},
    {330, "A"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbDimStyleTableRecord"},
    {2, "STANDARD"},
    {70, "0"},
    {3, ""},
    {4, ""},
    {5, ""},
    {6, ""},
    {7, ""},
    {40, "1.0"},
    {41, "0.18"},
    {42, "0.0625"},
    {43, "0.38"},
    {44, "0.18"},
    {45, "0.0"},
    {46, "0.0"},
    {47, "0.0"},
    {48, "0.0"},
    {140, "0.18"},
    {141, "0.09"},
    {142, "0.0"},
    {143, "25.4"},
    {144, "1.0"},
    {145, "0.0"},
    {146, "1.0"},
    {147, "0.09"},
    {71, "0"},
    {72, "0"},
    {73, "1"},
    {74, "1"},
    {75, "0"},
    {76, "0"},
    {77, "0"},
    {78, "0"},
    {170, "0"},
    {171, "2"},
    {172, "0"},
    {173, "0"},
    {174, "0"},
    {175, "0"},
    {176, "0"},
    {177, "0"},
    {178, "0"},
    {270, "2"},
    {271, "4"},
    {272, "4"},
    {273, "2"},
    {274, "2"},
    {340, "11"},
    {275, "0"},
    {280, "0"},
    {281, "0"},
    {282, "0"},
    {283, "1"},
    {284, "0"},
    {285, "0"},
    {286, "0"},
    {287, "3"},
    {288, "0"},
    {0, "ENDTAB"},
    {0, "TABLE"},
    {2, "BLOCK_RECORD"},
    {5, "1"},
    {330, "0"},
    {100, "AcDbSymbolTable"},
    {70, "1"},
    {0, "BLOCK_RECORD"},
    {5, "1F"},
    {102, "{ACAD_XDICTIONARY"},
    {360, "52"},
    {102, "}"},
    {330, "1"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbBlockTableRecord"},
    {2, "*MODEL_SPACE"},
    {0, "BLOCK_RECORD"},
    {5, "1B"},
    {102, "{ACAD_XDICTIONARY"},
    {360, "50"},
    {102, "}"},
    {330, "1"},
    {100, "AcDbSymbolTableRecord"},
    {100, "AcDbBlockTableRecord"},
    {2, "*PAPER_SPACE"},
    {0, "ENDTAB"},
};

// Model space (20 and 21, owner 1F) and paper space (1C and 1D, owner 1B) each have a begin and an
// end record; the paper space ones also carry 67 with 1. Both blocks are empty, as the drawing
// itself goes into the entities section.
const TemplateGroup kBlocks[] = {
    {0, "SECTION"},
    {2, "BLOCKS"},
    {0, "BLOCK"},
    {5, "20"},
    {330, "1F"},
    {100, "AcDbEntity"},
    {8, "0"},
    {100, "AcDbBlockBegin"},
    {2, "*MODEL_SPACE"},
    {70, "0"},
    {10, "0.0"},
    {20, "0.0"},
    {30, "0.0"},
    {3, "*MODEL_SPACE"},
    {1, ""},
    {0, "ENDBLK"},
    {5, "21"},
    {330, "1F"},
    {100, "AcDbEntity"},
    {8, "0"},
    {100, "AcDbBlockEnd"},
    {0, "BLOCK"},
    {5, "1C"},
    {330, "1B"},
    {100, "AcDbEntity"},
    {67, "1"},
    {8, "0"},
    {100, "AcDbBlockBegin"},
    {2, "*PAPER_SPACE"},
    {70, "0"},
    {10, "0.0"},
    {20, "0.0"},
    {30, "0.0"},
    {3, "*PAPER_SPACE"},
    {1, ""},
    {0, "ENDBLK"},
    {5, "1D"},
    {330, "1B"},
    {100, "AcDbEntity"},
    {67, "1"},
    {8, "0"},
    {100, "AcDbBlockEnd"},
    {0, "ENDSEC"},
};

// Opens the objects section with the root dictionary C, which pairs names (3) with the handles of
// its children (350). Dictionaries 52 and 50 follow; their entries 53 and 51 are the first two
// records of kObjectsMiddle.
const TemplateGroup kObjectsHead[] = {
    {0, "SECTION"},
    {2, "OBJECTS"},
    {0, "DICTIONARY"},
    {5, "C"},
    {330, "0"},
    {100, "AcDbDictionary"},
    {3, "ACAD_GROUP"},
    {350, "D"},
    {3, "ACAD_MLINESTYLE"},
    {350, "17"},
    {3, "ACAD_PLOTSETTINGS"},
    {350, "19"},
    {3, "ACAD_LAYOUT"},
    {350, "1A"},
    {3, "ACDBVARIABLEDICTIONARY"},
    {350, "2C"},
    {3, "ACDBHEADERROUNDTRIPXREC"},
    {350, "30"},
    {0, "DICTIONARY"},
    {5, "52"},
    {330, "1F"},
    {100, "AcDbDictionary"},
    {280, "1"},
    {3, "ACAD_LAYOUTSELFREF"},
    {360, "53"},
    {0, "DICTIONARY"},
    {5, "50"},
    {330, "1B"},
    {100, "AcDbDictionary"},
    {280, "1"},
    {3, "ACAD_LAYOUTSELFREF"},
    {360, "51"},
};

// The children of root dictionary C, in the order in which kObjectsHead lists them. A handle added
// to one list needs its counterpart in the other, or the root would point to an object that is not
// written.
const char* const kOwnedDictionaries[] = {"D", "17", "19", "1A", "2C", "30"};

// One entry of dictionary 30. It is used twice: OwnedDictionary writes the name with the handle,
// and ObjectsTemplate later writes a record under the same handle with the values as its body.
struct RoundTripRecord {
    const char* handle;
    const char* name;
    const TemplateGroup* values;
    size_t valueCount;
};

const TemplateGroup kAlign[] = {{90, "1"}};
const TemplateGroup kStackSize[] = {{90, "70"}};
const TemplateGroup kEmptyText[] = {{1, ""}};
// 1A and 19 are the handles of two dictionaries that OwnedDictionary writes.
const TemplateGroup kLayoutDict[] = {{340, "1A"}};
const TemplateGroup kPlotSetDict[] = {{340, "19"}};
const TemplateGroup kPlotStyle[] = {{340, "E"}};
const TemplateGroup kLwetc[] = {{90, "10781"}};
const TemplateGroup kOne[] = {{90, "1"}};
const TemplateGroup kZero32[] = {{90, "0"}};
const TemplateGroup kFingerprint[] = {{1, "{05DB923C-A77A-4D98-BEAE-5B8B8A44788A}"}};
const TemplateGroup kVersionGuid[] = {{1, "{D64795F3-22EB-40D3-A2F7-433F47AAFA2C}"}};
const TemplateGroup kReal0[] = {{40, "0.0"}};
const TemplateGroup kNoHandle[] = {{340, "0"}};
const TemplateGroup kZero16[] = {{70, "0"}};
const TemplateGroup kOrigin[] = {{10, "0.0"}, {20, "0.0"}, {30, "0.0"}};

// Passes an array with its length, so valueCount cannot drift from the values. It needs a real
// array, as std::size does not take a pointer.
#define HV_VALUES(a) a, std::size(a)
// The handles run without a gap from 31 to 4F and end just below 50, which a dictionary in
// kObjectsHead holds. A further record needs a handle that no template uses yet.
const RoundTripRecord kRoundTrip[] = {
    {"31", "TSTACKALIGN", HV_VALUES(kAlign)},
    {"32", "TSTACKSIZE", HV_VALUES(kStackSize)},
    {"33", "HYPERLINKBASE", HV_VALUES(kEmptyText)},
    {"34", "STYLESHEET", HV_VALUES(kEmptyText)},
    {"35", "LAYOUTDICT", HV_VALUES(kLayoutDict)},
    {"36", "PLOTSETDICT", HV_VALUES(kPlotSetDict)},
    {"37", "PLOTSTYLNAMDICT", HV_VALUES(kPlotStyle)},
    {"38", "LWETCUNION", HV_VALUES(kLwetc)},
    {"39", "INSUNITS", HV_VALUES(kOne)},
    {"3A", "CEPSNTYPE", HV_VALUES(kZero32)},
    {"3B", "FINGERPRINTGUID", HV_VALUES(kFingerprint)},
    {"3C", "VERSIONGUID", HV_VALUES(kVersionGuid)},
    {"3D", "PSVPSCALE", HV_VALUES(kReal0)},
    {"3E", "PUCSORTHOREF", HV_VALUES(kNoHandle)},
    {"3F", "PUCSORTHOVIEW", HV_VALUES(kZero16)},
    {"40", "PUCSBASE", HV_VALUES(kNoHandle)},
    {"41", "PUCSORGTOP", HV_VALUES(kOrigin)},
    {"42", "PUCSORGBOTTOM", HV_VALUES(kOrigin)},
    {"43", "PUCSORGLEFT", HV_VALUES(kOrigin)},
    {"44", "PUCSORGRIGHT", HV_VALUES(kOrigin)},
    {"45", "PUCSORGFRONT", HV_VALUES(kOrigin)},
    {"46", "PUCSORGBACK", HV_VALUES(kOrigin)},
    {"47", "UCSORTHOREF", HV_VALUES(kNoHandle)},
    {"48", "UCSORTHOVIEW", HV_VALUES(kZero16)},
    {"49", "UCSBASE", HV_VALUES(kNoHandle)},
    {"4A", "UCSORGTOP", HV_VALUES(kOrigin)},
    {"4B", "UCSORGBOTTOM", HV_VALUES(kOrigin)},
    {"4C", "UCSORGLEFT", HV_VALUES(kOrigin)},
    {"4D", "UCSORGRIGHT", HV_VALUES(kOrigin)},
    {"4E", "UCSORGFRONT", HV_VALUES(kOrigin)},
    {"4F", "UCSORGBACK", HV_VALUES(kOrigin)},
};
#undef HV_VALUES

// The objects that the dictionaries before them promised: 53 in 52, 51 in 50, 18 in 17 and 2D in
// 2C. Every one names its dictionary twice, as reactor and as owner. In the multiline style the 71
// group announces two elements, and two runs of 49, 62 and 6 follow, so that count must match the
// runs.
const TemplateGroup kObjectsMiddle[] = {
    {0, "XRECORD"},
    {5, "53"},
    {102, "{ACAD_REACTORS"},
    {330, "52"},
    {102, "}"},
    {330, "52"},
    {100, "AcDbXrecord"},
    {340, "1F"},
    {0, "XRECORD"},
    {5, "51"},
    {102, "{ACAD_REACTORS"},
    {330, "50"},
    {102, "}"},
    {330, "50"},
    {100, "AcDbXrecord"},
    {340, "1B"},
    {0, "MLINESTYLE"},
    {5, "18"},
    {102, "{ACAD_REACTORS"},
    {330, "17"},
    {102, "}"},
    {330, "17"},
    {100, "AcDbMlineStyle"},
    {2, "STANDARD"},
    {70, "0"},
    {3, ""},
    {62, "256"},
    {51, "90.0"},
    {52, "90.0"},
    {71, "2"},
    {49, "0.5"},
    {62, "256"},
    {6, "BYLAYER"},
    {49, "-0.5"},
    {62, "256"},
    {6, "BYLAYER"},
    {0, "DICTIONARYVAR"},
    {5, "2D"},
    {102, "{ACAD_REACTORS"},
    {330, "2C"},
    {102, "}"},
    {330, "2C"},
    {100, "DictionaryVariables"},
    {280, "0"},
    {1, "127"},
};

// Stops at the first group that fails; Flush has reported the failure by then, so callers just
// pass the result on.
bool Groups(DxfOdc* odc, const TemplateGroup* groups, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!TextGroup(odc, groups[i].code, groups[i].value, true))
            return false;
    return true;
}

// Takes the length from the array type, so the fixed templates need no count. The pointer form
// above serves RoundTripRecord, whose values are reached through a pointer.
template <size_t N> bool Groups(DxfOdc* odc, const TemplateGroup (&groups)[N]) {
    return Groups(odc, groups, N);
}

// Writes the head shared by the children of root C, then the entries of the three that have some.
// The others (D, 19 and 1A) stay empty dictionaries. The handles are compared by content, since
// equal literals need not share an address.
bool OwnedDictionary(DxfOdc* odc, const char* handle) {
    const TemplateGroup head[] = {{0, "DICTIONARY"}, {5, handle}, {102, "{ACAD_REACTORS"}, {330, "C"},
                                  {102, "}"},        {330, "C"},  {100, "AcDbDictionary"}};
    if (!Groups(odc, head))
        return false;
    if (std::strcmp(handle, "17") == 0)
        return TextGroup(odc, 3, "STANDARD", true) && TextGroup(odc, 350, "18", true);
    if (std::strcmp(handle, "2C") == 0)
        return TextGroup(odc, 3, "SORTENTS", true) && TextGroup(odc, 350, "2D", true);
    // Lists the records by name here; ObjectsTemplate writes their bodies from the same table, so
    // the two cannot disagree.
    if (std::strcmp(handle, "30") == 0) {
        for (const RoundTripRecord& r : kRoundTrip)
            if (!TextGroup(odc, 3, r.name, true) || !TextGroup(odc, 350, r.handle, true))
                return false;
    }
    return true;
}

// Writes the objects section from its opening in kObjectsHead to the ENDSEC here. The dictionaries
// come first and the objects they point to afterwards, tied together by handle.
bool ObjectsTemplate(DxfOdc* odc) {
    if (!Groups(odc, kObjectsHead))
        return false;
    for (const char* handle : kOwnedDictionaries)
        if (!OwnedDictionary(odc, handle))
            return false;
    if (!Groups(odc, kObjectsMiddle))
        return false;
    for (const RoundTripRecord& r : kRoundTrip) {
        const TemplateGroup head[] = {{0, "XRECORD"}, {5, r.handle}, {102, "{ACAD_REACTORS"}, {330, "30"},
                                      {102, "}"},     {330, "30"},   {100, "AcDbXrecord"}};
        if (!Groups(odc, head) || !Groups(odc, r.values, r.valueCount))
            return false;
    }
    return TextGroup(odc, 0, "ENDSEC", true);
}

// ---- the line-type table ----

struct StandardLinetype {
    unsigned name;
    unsigned description;
    double total;
    int count;
    double lengths[6];
};

const StandardLinetype kLinetypes[] = {
    {15114, 15119, 0, 0, {}},
    {15115, 15120, 0.75, 2, {0.5, -0.25}},
    {15116, 15121, 0.25, 2, {0, -0.25}},
    {15117, 15122, 1.0, 4, {0.5, -0.25, 0, -0.25}},
    {15118, 15123, 1.0, 6, {0.25, -0.25, 0, -0.25, 0, -0.25}},
};

// Writes one pattern for a standard or a user style. `total` and `lengths` are unscaled;
// DxfPatternLength applies the factor to both, so they must come in the same unit.
bool LinetypeRecord(DxfOdc* odc, const char* name, const char* description, double total,
                    const std::vector<double>& lengths, double factor) {
    if (!DxfKeyword(odc, 0, DXF_KW_LTYPE))
        return false;
    if (odc->R14() && !(DxfHandle(odc) && DxfKeyword(odc, 100, DXF_KW_SYMBOL_TABLE_RECORD) &&
                        DxfKeyword(odc, 100, DXF_KW_LINETYPE_RECORD)))
        return false;
    if (!(DxfString(odc, 2, name) && DxfInt16(odc, 70, 64) && DxfString(odc, 3, description) &&
          DxfInt16(odc, 72, 65) && DxfInt16(odc, 73, static_cast<int>(lengths.size())) &&
          DxfDouble(odc, 40, DxfPatternLength(odc, total, factor))))
        return false;
    for (double length : lengths) {
        if (!DxfDouble(odc, 49, DxfPatternLength(odc, length, factor)))
            return false;
        // In the Release 14 layout a 74 group goes with each pattern element, here with 0.
        if (odc->R14() && !DxfInt16(odc, 74, 0))
            return false;
    }
    return true;
}

// Writes a line type without a pattern. The handle and the subclass markers are written without a
// check of the layout, so this is for Release 14 output, as LinetypeTable calls it.
bool ByRecord(DxfOdc* odc, unsigned name) {
    return DxfKeyword(odc, 0, DXF_KW_LTYPE) && DxfHandle(odc) &&
           DxfKeyword(odc, 100, DXF_KW_SYMBOL_TABLE_RECORD) && DxfKeyword(odc, 100, DXF_KW_LINETYPE_RECORD) &&
           DxfKeyword(odc, 2, name) && DxfInt16(odc, 70, 0) && DxfString(odc, 3, "") &&
           DxfInt16(odc, 72, 65) && DxfInt16(odc, 73, 0) && DxfDouble(odc, 40, 0.0);
}

// A null record asks the service for the number of styles. A missing service or a negative answer
// counts as no styles, so UserLinetype is not reached and may call the service without testing it.
int UserStyleCount(const DxfOdc* odc) {
    if (!odc->services->GetLineStyleInfo)
        return 0;
    int n = odc->services->GetLineStyleInfo(nullptr, 0);
    return n > 0 ? n : 0;
}

bool UserLinetype(DxfOdc* odc, int i) {
    ImaLineStyleRecord record{};
    // The service numbers user styles from 1000, so index 2 asks for 1002 and is written as
    // HVCUSTOM2. The record starts zeroed, so one left unfilled fails the test on its count. A
    // refused style ends the whole export, as the table has already announced its number of
    // entries.
    if (!odc->services->GetLineStyleInfo(&record, 1000 + i) || record.count < 1 || record.count > 10) {
        HvoReport(odc, DXF_MSG_UNKNOWN_LINE_STYLE, HVO_FLAGS_ERROR, "dxfio");
        return false;
    }
    std::vector<double> lengths;
    double total = 0;
    // A single length means a dash and a gap of that size: 3 becomes 3 and -3 with a total of 6.
    if (record.count == 1) {
        lengths = {record.lengths[0], -record.lengths[0]};
        total = 2 * record.lengths[0];
    } else {
        // The service gives plain lengths that alternate between dash and gap, so odd places turn
        // negative: 4, 2, 1, 2 becomes 4, -2, 1, -2. The total adds the lengths before the sign is
        // set, which makes 9 here.
        for (int k = 0; k < record.count; ++k) {
            lengths.push_back(k % 2 ? -record.lengths[k] : record.lengths[k]);
            total += record.lengths[k];
        }
    }
    const double scale = odc->services->GetLineScale ? odc->services->GetLineScale(odc->gdc) : 1.0;
    const std::string name = "HVCUSTOM" + std::to_string(i);
    return LinetypeRecord(odc, name.c_str(), name.c_str(), total, lengths, scale);
}

// The user styles are counted once at the top, so the announced count and the loop that writes
// them use the same number.
bool LinetypeTable(DxfOdc* odc) {
    const int n = UserStyleCount(odc);
    if (!(DxfKeyword(odc, 0, DXF_KW_TABLE) && DxfKeyword(odc, 2, DXF_KW_LTYPE)))
        return false;
    if (odc->R14() && !(DxfHandle(odc) && DxfKeyword(odc, 100, DXF_KW_SYMBOL_TABLE)))
        return false;
    if (!DxfInt16(odc, 70, 5 + n))
        return false;
    if (odc->R14() && !(ByRecord(odc, DXF_KW_BYBLOCK) && ByRecord(odc, DXF_KW_BYLAYER)))
        return false;
    for (const StandardLinetype& t : kLinetypes) {
        const char* name = plat::FindString(HvoModule(), t.name);
        const char* description = plat::FindString(HvoModule(), t.description);
        if (!name || !description)
            return false;
        // The standard patterns are scaled by the logical resolution, whereas user styles take the
        // scale from the line service.
        if (!LinetypeRecord(odc, name, description, t.total,
                            std::vector<double>(t.lengths, t.lengths + t.count), odc->logicalResolution))
            return false;
    }
    for (int i = 0; i < n; ++i)
        if (!UserLinetype(odc, i))
            return false;
    return DxfKeyword(odc, 0, DXF_KW_ENDTAB);
}

// One layer of the table. Each has the colour and line type that layer 0
// has; the entities carry their own.
bool LayerRecord(DxfOdc* odc, const std::string& name) {
    if (!DxfString(odc, 0, "LAYER"))
        return false;
    if (odc->R14() &&
        !(DxfHandle(odc) && DxfString(odc, 330, "2") && DxfString(odc, 100, "AcDbSymbolTableRecord") &&
          DxfString(odc, 100, "AcDbLayerTableRecord")))
        return false;
    return DxfString(odc, 2, name.c_str()) && DxfInt16(odc, 70, 0) && DxfInt16(odc, 62, 7) &&
           DxfString(odc, 6, "CONTINUOUS");
}

// Returns a reference, so a context without held entities needs a lasting empty list to refer to.
const std::vector<std::string>& EntityLayers(const DxfOdc* odc) {
    static const std::vector<std::string> kNone;
    return odc->entities ? odc->entities->layers : kNone;
}

// The Release 14 layout's layer table holds layer 0 and the entities'
// layers; the old layout has one only when an entity names a layer.
bool LayerTable(DxfOdc* odc) {
    const std::vector<std::string>& layers = EntityLayers(odc);
    if (odc->R14()) {
        // Layer 0 is counted besides the entities' layers: with two of those the count is 3.
        const std::string count = std::to_string(1 + layers.size());
        if (!(TextGroup(odc, 70, count.c_str(), true) && Groups(odc, kLayerZero)))
            return false;
    } else {
        // With no named layer the old layout gets no layer table, and that is a success.
        if (layers.empty())
            return true;
        if (!(DxfKeyword(odc, 0, DXF_KW_TABLE) && DxfString(odc, 2, "LAYER") &&
              DxfInt16(odc, 70, static_cast<int>(layers.size()))))
            return false;
    }
    for (const std::string& name : layers)
        if (!LayerRecord(odc, name))
            return false;
    // In the Release 14 layout the closing group is the first one of kTablesAfterLayers; writing
    // it here as well would end the table twice.
    return odc->R14() || DxfKeyword(odc, 0, DXF_KW_ENDTAB);
}

// Moves the held entities section into the output.
bool CopyEntities(DxfOdc* odc) {
    DxfEntities& held = *odc->entities;
    std::FILE* in = held.stream;
    // The stream leaves the shared state before copying starts. From here on Flush writes to the
    // output, and the destructor of DxfEntities cannot close the file a second time. The caller
    // must have made sure that the stream is set.
    held.stream = nullptr;
    // Turning from writing to reading on one stream needs a flush or a seek in between, and the
    // copy has to begin at the first byte.
    bool ok = std::fflush(in) == 0 && std::fseek(in, 0, SEEK_SET) == 0;
    char buffer[1 << 16];
    while (ok) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, in);
        // A read of 0 bytes means either the end or an error, and ferror tells them apart;
        // otherwise a read error would pass for a complete section.
        if (n == 0) {
            ok = !std::ferror(in);
            break;
        }
        ok = HvoWriteBytes(odc, buffer, n);
    }
    std::fclose(in);
    if (!ok)
        HvoReportWriteFailure(odc, "dxfio");
    return ok;
}

// Writes the drawing's limits in drawing units, then those on paper. The transform may turn an
// axis round, so the smaller and the larger of the two corners are sorted out for x and y
// separately.
bool Extents(DxfOdc* odc) {
    const hvs::tagGRECT& b = odc->drawingBox;
    const hvs::tagGPOINT corners[2] = {{b.left, b.top}, {b.right, b.bottom}};
    std::vector<hvs::tagGPOINT> t;
    if (!HvoTransformPoints(odc, corners, 2, t))
        return false;
    // A resolution of 0 is replaced by 1 to keep the divisions below defined.
    const double r = odc->logicalResolution ? odc->logicalResolution : 1;
    // Paper y runs against device y, so the lower limit comes from the bottom edge. With originY
    // 1000, top 200, bottom 700 and r 1000, py is 0.3; the height adds 0.5, which gives the upper
    // limit 0.8.
    const double px = (b.left - odc->originX) / r, py = (odc->originY - b.bottom) / r;
    return DxfKeyword(odc, 9, DXF_KW_EXTMIN) && DxfDouble(odc, 10, std::fmin(t[0].x, t[1].x)) &&
           DxfDouble(odc, 20, std::fmin(t[0].y, t[1].y)) && DxfDouble(odc, 30, 0.0) &&
           DxfKeyword(odc, 9, DXF_KW_EXTMAX) && DxfDouble(odc, 10, std::fmax(t[0].x, t[1].x)) &&
           DxfDouble(odc, 20, std::fmax(t[0].y, t[1].y)) && DxfDouble(odc, 30, 0.0) &&
           DxfKeyword(odc, 9, DXF_KW_PEXTMIN) && DxfDouble(odc, 10, px) && DxfDouble(odc, 20, py) &&
           DxfDouble(odc, 30, 0.0) && DxfKeyword(odc, 9, DXF_KW_PEXTMAX) &&
           DxfDouble(odc, 10, std::fabs(b.right - b.left) / r + px) &&
           DxfDouble(odc, 20, std::fabs(b.bottom - b.top) / r + py) && DxfDouble(odc, 30, 0.0);
}

// Binary files must begin with these 22 bytes, and the zero at the end of the literal is the last
// of them, hence sizeof and not the text length. It is not a group, so it goes to the output
// without Flush.
bool Sentinel(DxfOdc* odc) {
    static const char kSentinel[22] = "AutoCAD Binary DXF\r\n\x1A";
    if (HvoWriteBytes(odc, kSentinel, sizeof kSentinel))
        return true;
    HvoReportWriteFailure(odc, "dxfio");
    return false;
}

// Writes everything that precedes the entities and ends by opening their section. It has to run
// after the last entity, when the layers are known, and with the held stream set aside, or these
// groups would land behind the entities in the temporary file.
bool WriteStart(DxfOdc* odc) {
    if (!odc->Ascii() && !Sentinel(odc))
        return false;
    if (!(DxfKeyword(odc, 0, DXF_KW_SECTION) && DxfKeyword(odc, 2, DXF_KW_HEADER) &&
          DxfKeyword(odc, 9, DXF_KW_ACADVER) &&
          DxfKeyword(odc, 1, odc->R14() ? DXF_KW_AC1014 : DXF_KW_AC1006)))
        return false;
    // The seed is the next free handle for a program that edits the file, so it must lie above
    // those used here. DxfHandle counts up from hexadecimal 2000000, which leaves 2000000
    // (hexadecimal) handles before it reaches 4000000.
    if (odc->R14() && !(DxfKeyword(odc, 9, DXF_KW_HANDSEED) && DxfString(odc, 5, "4000000") && Extents(odc)))
        return false;
    if (!(DxfKeyword(odc, 0, DXF_KW_ENDSEC) && DxfKeyword(odc, 0, DXF_KW_SECTION) &&
          DxfKeyword(odc, 2, DXF_KW_TABLES)))
        return false;
    // The three calls form one run: kTables opens the layer table, LayerTable fills it and
    // kTablesAfterLayers closes it. Nothing may be written in between.
    if (odc->R14() && !(Groups(odc, kTables) && LayerTable(odc) && Groups(odc, kTablesAfterLayers)))
        return false;
    // The old layout has none of the fixed tables, so its layer table stands on its own after the
    // line types.
    if (!LinetypeTable(odc) || (!odc->R14() && !LayerTable(odc)) || !DxfKeyword(odc, 0, DXF_KW_ENDSEC))
        return false;
    if (odc->R14() && !Groups(odc, kBlocks))
        return false;
    return DxfKeyword(odc, 0, DXF_KW_SECTION) && DxfKeyword(odc, 2, DXF_KW_ENTITIES);
}

} // namespace

// As a name, "Größe 1" in UTF-8 becomes "Gr__e_1": one mark for each two-byte letter and one for
// the blank. As a value it stays unchanged, since bytes from 0x80 pass there and just control
// characters are replaced, one for one.
std::string DxfCleanText(std::string_view text, DxfText kind) {
    static constexpr std::string_view kNotInNames = "<>/\\\":;?*|=`";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 could be negative and pass
        // for control characters.
        const auto ch = static_cast<unsigned char>(c);
        const bool control = ch < 0x20 || ch == 0x7F;
        if (kind == DxfText::Value) {
            out += control ? ' ' : c;
            continue;
        }
        // The first byte of a sequence has already given the '_'. A continuation byte with no
        // first byte before it is dropped without a mark.
        if (ch >= 0x80 && (ch & 0xC0) == 0x80)
            continue; // one replacement for the whole sequence
        const bool bad = control || ch == ' ' || ch >= 0x80 || kNotInNames.find(c) != std::string_view::npos;
        out += bad ? '_' : c;
    }
    return out;
}

// The text must not be null. It is cleaned as a value, so a line break cannot end the value early
// in ASCII; the stricter rules for names are left to the caller.
bool DxfString(DxfOdc* odc, int code, const char* text) {
    AppendCode(odc, code);
    odc->group += DxfCleanText(text, DxfText::Value);
    odc->group += odc->Ascii() ? '\n' : '\0';
    return Flush(odc);
}

bool DxfDouble(DxfOdc* odc, int code, double value) {
    AppendCode(odc, code);
    if (odc->Ascii()) {
        char text[40];
        // HvoFormatReal returns the length, and that many characters are appended from the buffer.
        odc->group.append(text, static_cast<size_t>(HvoFormatReal(value, text, sizeof text)));
        odc->group += '\n';
    } else {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        AppendLittle(odc->group, bits, 8);
    }
    return Flush(odc);
}

// Both forms keep the low 16 bits, so ASCII and binary agree even out of range: 40000 is written
// as -25536.
bool DxfInt16(DxfOdc* odc, int code, int value) {
    AppendCode(odc, code);
    if (odc->Ascii()) {
        odc->group += std::to_string(static_cast<int16_t>(value));
        odc->group += '\n';
    } else {
        AppendLittle(odc->group, static_cast<uint16_t>(value), 2);
    }
    return Flush(odc);
}

bool DxfInt32(DxfOdc* odc, int code, int32_t value) {
    AppendCode(odc, code);
    if (odc->Ascii()) {
        odc->group += std::to_string(value);
        odc->group += '\n';
    } else {
        AppendLittle(odc->group, static_cast<uint32_t>(value), 4);
    }
    return Flush(odc);
}

// Gives out the next handle as upper-case hexadecimal under code 5. Entities and table records
// draw on the same counter, so their handles differ. It moves on before the write, so a failed
// write uses its number up.
bool DxfHandle(DxfOdc* odc) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(odc->nextHandle));
    ++odc->nextHandle;
    return DxfString(odc, 5, text);
}

// The texts come from the string table of the module, and a missing one is reported and stops the
// export.
bool DxfKeyword(DxfOdc* odc, int code, unsigned id) {
    const char* text = plat::FindString(HvoModule(), id);
    if (!text) {
        HvoReport(odc, HVO_MSG_NO_RESOURCE, HVO_FLAGS_ERROR, "dxfio");
        return false;
    }
    if (!DxfString(odc, code, text))
        return false;
    // The group has been flushed by now, so odc->group is empty while messages are handled.
    HvoPumpMessages(odc);
    HvoUpdateStatus(odc);
    return true;
}

// In the old layout an entity starts with the code 0 group alone; in Release 14 one handle is used
// up per call.
bool DxfEntityStart(DxfOdc* odc, unsigned keywordId) {
    if (!DxfKeyword(odc, 0, keywordId))
        return false;
    return !odc->R14() || (DxfHandle(odc) && DxfKeyword(odc, 100, DXF_KW_ENTITY));
}

// Measures a length by transforming two points on the x axis and taking their distance, which
// cancels any shift in the transform. The magnitude goes in with half a unit added, so 0.25 at a
// factor of 1000 is measured as 250.5. The sign, which marks a gap, is put back at the end. The
// TransformPoints service must be present.
double DxfPatternLength(const DxfOdc* odc, double length, double factor) {
    const hvs::tagGPOINT in[2] = {{0, 0}, {std::fabs(length) * factor + 0.5, 0}};
    hvs::tagGPOINT out[2];
    odc->services->TransformPoints(&odc->transform, in, out, 2, 17);
    const double d = std::fabs(out[1].x - out[0].x);
    return length < 0 ? -d : d;
}

bool DxfLayerGroup(DxfOdc* odc) {
    // Layer "0" stays out of the list because kLayerZero declares it in the Release 14 layout.
    if (odc->entities && std::strcmp(odc->layer, "0") != 0) {
        std::vector<std::string>& layers = odc->entities->layers;
        // Entities mostly keep the layer of the one before.
        if (layers.empty() || layers.back() != odc->layer) {
            bool known = false;
            for (const std::string& name : layers)
                known = known || name == odc->layer;
            if (!known)
                layers.emplace_back(odc->layer);
        }
    }
    return DxfString(odc, 8, odc->layer);
}

// Sets up the temporary file and writes nothing to the output yet. Once odc->entities is set,
// groups go into the held file until DxfFileEnd.
bool DxfFileStart(DxfOdc* odc) {
    auto held = std::make_shared<DxfEntities>();
    std::string error;
    if (held->file.Create(error, "hvdxf")) {
        // The stream gets a descriptor of its own, so that fclose does not close the one the
        // temporary file object holds. If fdopen fails, the copy has no owner yet and is closed by
        // hand.
        const int fd = ::dup(held->file.Descriptor());
        // Opened for reading as well, since CopyEntities reads the section back through the same
        // stream.
        held->stream = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
        if (!held->stream && fd >= 0)
            ::close(fd);
    }
    if (!held->stream) {
        HvoReport(odc, HVO_MSG_OPEN_FAILED, HVO_FLAGS_ERROR, "dxfio");
        return false;
    }
    // Assigned after the stream has been opened, so a failed start leaves the context as it was.
    odc->entities = std::move(held);
    return true;
}

// Puts the file together: the start, the held entities, their ENDSEC, the objects in the Release
// 14 layout, and EOF. It needs a successful DxfFileStart; after the copy the stream is gone, so a
// second call returns false.
bool DxfFileEnd(DxfOdc* odc) {
    if (!odc->entities || !odc->entities->stream)
        return false;
    // What comes before the entities, now that their layers are known.
    std::FILE* held = odc->entities->stream;
    // With the stream set aside, Flush writes the header and tables to the output. It is put back
    // whether or not that worked, so that CopyEntities finds it or the destructor closes it.
    odc->entities->stream = nullptr;
    const bool start = WriteStart(odc);
    odc->entities->stream = held;
    if (!start || !CopyEntities(odc))
        return false;
    if (!DxfKeyword(odc, 0, DXF_KW_ENDSEC))
        return false;
    if (odc->R14() && !ObjectsTemplate(odc))
        return false;
    return DxfKeyword(odc, 0, DXF_KW_EOF);
}
