/*
 * Shows a failed assertion in a message box and ends the process only when Abort is chosen.
 */
#include <platform/base/Assert.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Text.h>

#include <cstdlib>

namespace plat {

void AssertionFailed(const char* sourceFile, int sourceLine, const char* expression) {
    std::string text = Format("Assertion failed!\n\nFile: %s\nLine: %d\n\nExpression: %s", sourceFile,
                              sourceLine, expression);
    // The third button, Ignore, is the default.
    int answer = MessageBox(nullptr, text.c_str(), "Assertion Failure",
                            MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_TASKMODAL | MB_DEFBUTTON3);
    // Retry and Ignore alike return to the caller.
    if (answer == IDABORT)
        std::abort();
}

} // namespace plat
