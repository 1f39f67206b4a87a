/*
 * Takes over the gridding library's callback for the recorder's lifetime, keeps a record of each
 * message and supplies the answer. A message travels from the static Trampoline through g_current
 * to Receive, which unpacks the payload by message kind and stores the record before choosing an
 * answer: first from the script for that message, then from built-in defaults. The destructor puts
 * the previous callback back.
 */
#include <testkit/GrdRecorder.h>

#include <stdexcept>

namespace testkit {

namespace {
GrdRecorder* g_current = nullptr;
}

GrdRecorder::GrdRecorder() {
    // Tested before any state changes, so the throw leaves the first recorder installed; no
    // destructor runs for the object that failed.
    if (g_current != nullptr)
        throw std::logic_error("only one GrdRecorder at a time");
    g_current = this;
    previous_ = grd::SetGrdCallback(&GrdRecorder::Trampoline);
}

GrdRecorder::~GrdRecorder() {
    grd::SetGrdCallback(previous_);
    g_current = nullptr;
}

void GrdRecorder::Script(unsigned int message, std::vector<unsigned int> answers) {
    scripts_[message] = std::move(answers);
}

std::vector<unsigned int> GrdRecorder::Sequence() const {
    std::vector<unsigned int> out;
    for (const auto& m : messages_)
        out.push_back(m.message);
    return out;
}

std::vector<GrdMessageRecord> GrdRecorder::Of(unsigned int message) const {
    std::vector<GrdMessageRecord> out;
    for (const auto& m : messages_)
        if (m.message == message)
            out.push_back(m);
    return out;
}

unsigned int GrdRecorder::Trampoline(unsigned int message, unsigned int handle, const void* data) {
    return g_current ? g_current->Receive(message, handle, data) : 0;
}

unsigned int GrdRecorder::Receive(unsigned int message, unsigned int handle, const void* data) {
    GrdMessageRecord r;
    r.message = message;
    r.handle = handle;
    switch (message) {
    case grd::kGrdError:
    case grd::kGrdQuestion: {
        const auto* info = static_cast<const grd::GrdErrorInfo*>(data);
        r.code = info->code;
        r.sourceFile = info->sourceFile ? info->sourceFile : "";
        r.line = info->line;
        r.text = info->text ? info->text : "";
        break;
    }
    case grd::kGrdBegin: {
        const auto* info = static_cast<const grd::GrdProgressInfo*>(data);
        r.text = info->caption ? info->caption : "";
        r.flags = info->flags;
        r.hostParam = info->hostParam;
        break;
    }
    case grd::kGrdText:
        r.text = data ? static_cast<const char*>(data) : "";
        break;
    case grd::kGrdFraction:
        r.fraction = *static_cast<const double*>(data);
        break;
    default:
        break;
    }
    messages_.push_back(r);

    auto script = scripts_.find(message);
    // Scripted answers are used up front to back and bypass the defaults: a scripted kGrdBegin
    // takes no number from nextHandle_, and a scripted poll is not counted in polls_.
    if (script != scripts_.end() && !script->second.empty()) {
        unsigned int answer = script->second.front();
        script->second.erase(script->second.begin());
        return answer;
    }
    switch (message) {
    case grd::kGrdQuestion:
        return questionAnswer_;
    case grd::kGrdBegin:
        return nextHandle_++;
    case grd::kGrdPoll:
    case grd::kGrdFraction:
        ++polls_;
        // Polls and fractions share one counter, and a cancel stays in force: with cancelAtPoll_
        // at 3, calls 1 and 2 answer 1, call 3 and later ones 0.
        return (cancelAtPoll_ > 0 && polls_ >= cancelAtPoll_) ? 0u : 1u;
    default:
        return 0;
    }
}

} // namespace testkit
