// A recording host callback for the gridding library: every message with its
// handle and a copy of its data, answered from a script.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <meshcore/Callback.h>

namespace testkit {

struct GrdMessageRecord {
    unsigned int message = 0;
    unsigned int handle = 0;
    // Messages 1 and 2.
    unsigned int code = 0;
    std::string sourceFile;
    int line = 0;
    // The error text (1, 2) or the caption (3, 4).
    std::string text;
    // Message 3.
    int flags = 0;
    int hostParam = 0;
    // Message 7.
    double fraction = 0;
};

// Installs itself as the callback for its lifetime (one at a time) and puts
// the previous callback back on destruction.
//   - message 3 answers with the next handle (1, 2, ...);
//   - messages 6 and 7 answer 1, or 0 from the Nth poll on when CancelAtPoll(N);
//   - message 2 answers QuestionAnswer (default 1);
//   - Script(message, answers) overrides the answers of a message, in order.
class GrdRecorder {
public:
    GrdRecorder();
    ~GrdRecorder();
    GrdRecorder(const GrdRecorder&) = delete;
    GrdRecorder& operator=(const GrdRecorder&) = delete;

    void CancelAtPoll(int n) { cancelAtPoll_ = n; }
    void QuestionAnswer(unsigned int answer) { questionAnswer_ = answer; }
    void Script(unsigned int message, std::vector<unsigned int> answers);

    const std::vector<GrdMessageRecord>& Messages() const { return messages_; }
    // The message numbers alone, in order.
    std::vector<unsigned int> Sequence() const;
    // The records of one message number.
    std::vector<GrdMessageRecord> Of(unsigned int message) const;
    void Clear() { messages_.clear(); }

private:
    static unsigned int Trampoline(unsigned int message, unsigned int handle, const void* data);
    unsigned int Receive(unsigned int message, unsigned int handle, const void* data);

    std::vector<GrdMessageRecord> messages_;
    std::map<unsigned int, std::vector<unsigned int>> scripts_;
    grd::GrdCallback previous_ = nullptr;
    unsigned int nextHandle_ = 1;
    int polls_ = 0;
    int cancelAtPoll_ = 0;
    unsigned int questionAnswer_ = 1;
};

} // namespace testkit
