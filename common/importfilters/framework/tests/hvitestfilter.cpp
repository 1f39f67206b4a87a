// A small importer that exercises the framework the way every importer
// does: it reads a text file of one object a line ("point X Y" or
// "curve X Y X Y ...") after a first line "HVITEST", with a descriptor and
// steps as every importer has. Its string table drops the short name when the
// environment asks for it, so that a refused load can be tested.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <hviframework/HviFramework.h>
#include <platform/base/Numbers.h>

namespace {

const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},           {HVI_STR_DESCRIPTION, "Framework test filter"},
    {HVI_STR_SHORT_NAME, "HVITEST"},      {HVI_STR_EXTENSION, "HVT"},
    {HVI_STR_SECTION, "Options,HVITEST"}, {HVI_STR_VERSION, "1.00"},
};
const plat::StringEntry kStringsWithoutShortName[] = {
    {HVI_STR_DESCRIPTION, "Framework test filter"},
    {HVI_STR_SECTION, "Options,HVITEST"},
};

struct TestContext : HviImportContext {
    bool ours;
};

bool ReadPoints(std::string_view text, std::vector<double>& out) {
    double v = 0;
    while (plat::ScanDouble(text, v))
        out.push_back(v);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    return text.empty() && out.size() % 2 == 0;
}

int32_t DeliverLine(TestContext* context, const char* line) {
    std::string_view text = line;
    HviObject object{};
    std::vector<double> xy;
    if (text.rfind("point ", 0) == 0) {
        if (!ReadPoints(text.substr(6), xy) || xy.size() != 2)
            return HVI_MSG_BAD_FORMAT;
        object.kind = int32_t(HviObjectKind::Point);
        object.position[0] = object.symbol[0] = xy[0];
        object.position[1] = object.symbol[1] = xy[1];
    } else if (text.rfind("curve ", 0) == 0) {
        if (!ReadPoints(text.substr(6), xy) || xy.size() < 4)
            return HVI_MSG_BAD_FORMAT;
        object.kind = int32_t(HviObjectKind::Curve);
        object.count = int32_t(xy.size() / 2);
        object.points = xy.data();
    } else {
        return HviResult::Ok; // blank lines and comments
    }
    return HviDeliverObject(context, &object);
}

int32_t ObjectPass(TestContext* context) {
    HviObject header{};
    header.kind = int32_t(HviObjectKind::Header);
    header.moduleId = 1;
    header.context = context;
    header.inputSize = context->inputSize;
    if (!HviReadReference(context, &header))
        return HviResult::Cancelled;
    int32_t result = HviDeliverObject(context, &header);
    HviFreeHeaderGeoref(&header.georef);
    char line[512];
    while (result == HviResult::Ok && HviStreamGetLine(context, line, sizeof line) > 0) {
        result = DeliverLine(context, line);
        HviReportProgress(context);
        HviPumpMessages(context);
    }
    if (result != HviResult::Ok)
        return result;
    HviReportProgress(context);
    return HviSendEndMarker(context);
}

int32_t Open(TestContext* context) {
    if (!HviStreamOpen(context, "rt")) {
        HVI_REPORT(context, HVI_MSG_CANNOT_OPEN, HVI_REPORT_ERROR);
        return HVI_MSG_CANNOT_OPEN;
    }
    char line[64];
    context->ours = HviStreamGetLine(context, line, sizeof line) > 0 && std::strncmp(line, "HVITEST", 7) == 0;
    return HviResult::Ok;
}

bool Test(TestContext* context) {
    return context->ours;
}

void Close(TestContext* context) {
    HviStreamClose(context);
}

// The strings are chosen when the module is loaded.
HviFilterResources Resources() {
    if (std::getenv("HVITEST_NO_SHORT_NAME") != nullptr)
        return {kStringsWithoutShortName, std::size(kStringsWithoutShortName), nullptr, 0};
    return {kStrings, std::size(kStrings), nullptr, 0};
}

} // namespace

const HviFilterDescriptor kHviFilter = {
    .moduleId = 1,
    .capabilities = 0x0FFF,
    .version = "1.00",
    .context = HviContextOf<TestContext>,
    .steps = {.prepare = HviStep<Open>,
              .test = HviStep<Test>,
              .import = HviStep<ObjectPass>,
              .release = HviStep<Close>},
    .resources = Resources(),
};
