// The SDTS vector filter over a fixed transfer with one or more of its
// module files replaced by the input: a raw input becomes the catalogue, a
// line, point, polygon or attribute module (picked by the input's hash);
// a container names the files it replaces or adds. The options vary with
// the input too, so that selections, attribute lists, areas as curves and
// the conversion to longitude and latitude all see the damaged records.
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <hviframework/HviProtocol.h>
#include <platform/base/Library.h>
#include <platform/base/Module.h>
#include <toolbase/CallerInstance.h>

namespace {

int Quiet(const _HVERRINFO*) {
    return 0;
}

// Volatile, so the compiler can't drop the sums in Take, and with them the reads of the filter's
// arrays.
volatile double g_sink = 0;

// Receives each object from the filter and adds up its coordinates, so that a count larger than
// the array behind it shows up as a bad read here. Points are x, y pairs, hence two doubles for
// each point.
int32_t Take(const HviObject* o, void*) {
    double sum = 0;
    const auto kind = HviObjectKind(o->kind);
    if ((kind == HviObjectKind::Curve || kind == HviObjectKind::Point) && o->points)
        for (int32_t i = 0; i < 2 * o->count; ++i)
            sum += o->points[i];
    if (kind == HviObjectKind::Area && o->points && o->contourCounts) {
        // For an area, count is the number of contours and contourCounts holds the points of each,
        // all stored in one run: contours of 4 and 3 points give a total of 7 and 14 doubles to
        // read. The sum is 64 bits wide because several 32-bit counts can exceed 32 bits together.
        int64_t total = 0;
        for (int32_t i = 0; i < o->count; ++i)
            total += o->contourCounts[i];
        for (int64_t i = 0; i < 2 * total; ++i)
            sum += o->points[i];
    }
    g_sink = g_sink + sum;
    return 1;
}

struct Filter {
    Filter() {
        // Toolbase is initialized once, before the filter module is loaded.
        static const bool ready = [] {
            _HVCALLERINFO info{nullptr, "fuzz", "/dev/null", Quiet, nullptr};
            return TOOLBASEInitialize(info, HVCallerInstance::HELPTYPE_WINHELP);
        }();
        (void)ready;
        module = plat::LoadModule(
            "tvpimport", plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
        // An early return here or below leaves instance null, which the entry point tests before
        // it does any work.
        if (module == nullptr)
            return;
        auto info = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module, HVI_INFO_NAME));
        HvPluginInfo block{};
        block.hostVersion = HviProtocolVersion;
        if (info == nullptr || !info(&block, &table))
            return;
        const int16_t version = HviProtocolVersion;
        instance = table.OpenInstance(&version);
        // The request gets this copy with Take as receiver, while table keeps the entries as the
        // filter filled them in.
        callbacks = table;
        callbacks.ReceiveObject = Take;
        // Contents are kept in the order of kFiles, since the entry point pairs the two by index.
        // A file that can't be opened leaves an empty string, so the indexes still match.
        for (const char* name : kFiles) {
            std::ifstream in(std::filesystem::path(FUZZ_TRANSFER_DIR) / name, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            transfer.push_back(bytes.str());
        }
    }
    static constexpr const char* kFiles[] = {"TR01CATD.DDF", "TR01CATS.DDF", "TR01IDEN.DDF",
                                             "TR01IREF.DDF", "TR01XREF.DDF", "TR01LE01.DDF",
                                             "TR01NO01.DDF", "TR01PC01.DDF", "TR01AP01.DDF"};
    plat::ModuleHandle module = nullptr;
    HviFunctionTable table{};
    HviFunctionTable callbacks{};
    HviInstance* instance = nullptr;
    std::vector<std::string> transfer;
};

constexpr const char* kReplaced[] = {"TR01CATS.DDF", "TR01LE01.DDF", "TR01NO01.DDF", "TR01PC01.DDF",
                                     "TR01AP01.DDF"};
constexpr const char* kOptions[] = {
    "ForgetOptions=1,节点=0,线条=0",
    "ForgetOptions=1,AreasToCurves=1,SynthesizeIDs=1",
    "ForgetOptions=1,ForceLatLon=1,节点=0,线条=0,区域=1",
    "ForgetOptions=1,模块=LE01,PrimaryType=NAME,PrimaryValue=spring,MinRecordID=1,MaxRecordID=5",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Filter filter;
    if (filter.instance == nullptr)
        return 0;
    // One hash settles every choice, so the same input repeats the same run. With h = 0x123 (291),
    // 291 % 5 = 1 picks TR01LE01.DDF, 0x12 % 4 = 2 picks the ForceLatLon options, and bit 8 is
    // set, which adds AttributeIds.
    const uint32_t h = fuzz::InputHash(data, size);
    fuzz::TempFolder folder;
    // The intact transfer goes in first and the input's files after it; in the other order the
    // fixed modules would overwrite the damaged ones.
    for (size_t i = 0; i < std::size(Filter::kFiles); ++i)
        folder.Write({Filter::kFiles[i], filter.transfer[i]});
    for (const fuzz::InputFile& f : fuzz::SplitInput(data, size, kReplaced[h % std::size(kReplaced)]))
        folder.Write(f);
    const std::string path = (std::filesystem::path(folder.Path()) / "TR01CATD.DDF").string();
    const uint16_t flags = uint16_t(HviRequestFlag::Test | HviRequestFlag::Import |
                                    ((h >> 8) & 1 ? HviRequestFlag::AttributeIds : 0));
    HviImportRequest request{
        flags, 0, path.c_str(), &filter.callbacks, nullptr, kOptions[(h >> 4) % std::size(kOptions)]};
    filter.table.ImportFile(filter.instance, &request);
    return 0;
}
