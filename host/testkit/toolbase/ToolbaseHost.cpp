/*
 * Records the error reports of the toolbase library so that tests can look at them and choose the
 * answers. An error function gets no context pointer, so each ErrorRecorder takes one of four
 * global slots, and a separate function per slot finds its recorder there. CallerInstanceFixture
 * sets up a caller instance with such a function and ends it again.
 */
#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace testkit {

namespace {

constexpr int kSlots = 4;
std::array<ErrorRecorder*, kSlots> g_slots{};

template <int N> int Trampoline(const _HVERRINFO* info) {
    ErrorRecorder* recorder = g_slots[N];
    return recorder ? recorder->Receive(info) : 0;
}

// The position in this table must equal the template argument, as slot_ indexes both this and
// g_slots.
const std::array<HVErrorFunc, kSlots> kFunctions = {Trampoline<0>, Trampoline<1>, Trampoline<2>,
                                                    Trampoline<3>};

// Keeps a null pointer apart from an empty text.
std::optional<std::string> Copy(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

} // namespace

ErrorRecorder::ErrorRecorder() : slot_(-1) {
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i] == nullptr) {
            g_slots[i] = this;
            slot_ = i;
            return;
        }
    }
    // A constructor that throws gets no destructor call, so slot_ = -1 isn't used as an index.
    throw std::runtime_error("too many error recorders at once");
}

ErrorRecorder::~ErrorRecorder() {
    g_slots[slot_] = nullptr;
}

HVErrorFunc ErrorRecorder::Function() const {
    return kFunctions[slot_];
}

int ErrorRecorder::Receive(const _HVERRINFO* info) {
    ErrorCall call;
    call.flags = info->wFlags;
    call.messageId = info->wMessageID;
    call.moduleId = info->wModuleID;
    call.eventId = info->wEventID;
    call.instance = info->hInstance;
    call.module = Copy(info->pszModule);
    call.sourceFile = Copy(info->pszSourceFile);
    call.line = info->nSourceLine;
    call.message = Copy(info->pszMessage);
    call.helpFile = Copy(info->pszHelpFile);
    call.answer = defaultAnswer_;
    // Queued answers are used up in order, one per report; after that the default applies.
    if (!answers_.empty()) {
        call.answer = answers_.front();
        answers_.pop_front();
    }
    calls_.push_back(call);
    return call.answer;
}

CallerInstanceFixture::CallerInstanceFixture(const CallerOptions& options)
    : profile_(dir_ / options.profileName) {
    EXPECT_EQ(HVGetCallerInstancePtr(), nullptr) << "a caller instance is left from another test";
    std::string profile = profile_.string();
    _HVCALLERINFO info{options.instance, options.name.c_str(), profile.c_str(),
                       options.withErrorFunction ? errors_.Function() : nullptr, options.mainWindow};
    EXPECT_TRUE(TOOLBASEInitialize(info, options.helpType));
}

CallerInstanceFixture::~CallerInstanceFixture() {
    // Runs before the members are destroyed, so reports made while terminating still reach
    // errors_.
    TOOLBASETerminate();
}

} // namespace testkit
