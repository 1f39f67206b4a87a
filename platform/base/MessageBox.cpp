/*
 * Answers message boxes through a replaceable callback instead of a window. MessageBox packs its
 * arguments into a request and hands it to the installed responder; with none installed, the text
 * goes to stderr and the default button is the answer.
 */
#include <platform/base/MessageBox.h>

#include <cstdio>
#include <mutex>

namespace plat {

namespace {

std::mutex& ResponderLock() {
    static std::mutex lock;
    return lock;
}

MessageBoxResponder& Responder() {
    static MessageBoxResponder responder;
    return responder;
}

int DefaultResponder(const MessageBoxRequest& box) {
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
    return DefaultButtonAnswer(box.style);
}

} // namespace

int DefaultButtonAnswer(unsigned style) {
    // The buttons of each set, left to right.
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},            // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},    // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},           // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL}, // MB_RETRYCANCEL
    };
    unsigned set = style & MB_TYPEMASK;
    if (set >= sizeof kButtons / sizeof kButtons[0])
        set = 0;
    // Bits 8 and up give the button's column. MB_YESNO with MB_DEFBUTTON2 selects column 1 of its
    // row, IDNO. Shorter sets repeat their last button to fill three columns.
    unsigned button = (style & MB_DEFMASK) >> 8;
    if (button > 2)
        button = 0;
    return kButtons[set][button];
}

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard guard(ResponderLock());
    MessageBoxResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

int MessageBox(const void* owner, const char* text, const char* caption, unsigned style) {
    MessageBoxRequest box{owner, text ? text : "", caption ? caption : "", style};
    MessageBoxResponder responder;
    {
        // The responder is copied under the lock but called outside it, so it may itself show a
        // box or install another responder without deadlock.
        std::lock_guard guard(ResponderLock());
        responder = Responder();
    }
    return responder ? responder(box) : DefaultResponder(box);
}

} // namespace plat
