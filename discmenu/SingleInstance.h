// One menu a user and display: the first copy listens on a socket of the
// user's own; a later copy asks it to bring its window forward and ends.
#pragma once

#include <string>

namespace discmenu {

// The folder the socket lives in: $XDG_RUNTIME_DIR when it is an absolute
// folder of the user's, else a 0700 folder "discmenu-UID" of the user's in
// $TMPDIR (else /tmp), made when missing. Empty (with the reason) when
// neither is safe to use: the folder of the fallback must be a real folder,
// owned by the user and open to nobody else.
std::string SocketFolder(std::string& error);

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Outcome {
        First,      // this copy listens; go on
        HandedOver, // another copy took the request; end
        Alone,      // no socket could be made; go on without one
    };
    // Claims the name `key` (the display's name, say) in `folder`.
    Outcome Claim(const std::string& folder, const std::string& key, std::string& error);

    // Answers waiting requests without blocking; true when one asked the
    // window forward.
    bool TakeRequests();

    const std::string& Path() const { return path_; }

private:
    int listener_ = -1;
    std::string path_;
};

} // namespace discmenu
