/*
 * Takes one update run from a configuration path to an exit code. RunUpdate checks the
 * configuration, the transfer layer and the key before it registers the resources and opens the
 * wizard, so a refusal shows a box and no page. One UpdateApp carries the state of the run: the
 * wizard receives it by reference, and StartPackage afterwards takes the package path, the
 * description and the open file from it.
 */
#include "FetchPatch.h"

#include "Dialogs.h"
#include "Resources.h"
#include "Utility.h"

#include <platform/base/LastError.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Process.h>
#include <platform/net/Internet.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchpatch {

using namespace plat;

namespace {

// Message 103, shown when the transfer layer cannot start.
constexpr const char* kNetworkStartFailed = "Windows sockets 初始化失败。";

// stat follows symbolic links, so a link to a regular file passes; a folder or a missing path does
// not.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The start-up after the wizard, once it finished.
int StartPackage(UpdateApp& app) {
    if (app.packagePath.empty())
        FETCHPATCH_INTERNAL_ERROR();
    const UpdateDescription& d = app.description;
    // A file that nothing has opened since it was written and hashed needs
    // no second reading; closing comes first, as a file open for writing
    // cannot be started.
    bool untouched = app.packageFile.Untouched(app.packagePath, d.size);
    // Close stands first in the test so that it runs even when the file was touched. A failed
    // close also forces the second reading below.
    untouched = app.packageFile.Close() && untouched;
    if (!untouched && CheckPackageFile(app.packagePath, d.size, d.sha256) != PackageCheck::Ok) {
        WarningBox(nullptr, "The update %s failed verification and was not started.",
                   app.packagePath.c_str());
        return 1;
    }
    std::vector<std::string> argv{app.packagePath};
    for (std::string& a : SplitArguments(d.args))
        argv.push_back(std::move(a));
    if (!app.hooks.start || app.hooks.start(argv) < 0) {
        // Read before the box is shown, as the calls that show it may replace the thread's last
        // error.
        const DWORD code = GetLastError();
        WarningBox(nullptr, "Unable to start %s\n\nError 0x%08x", app.packagePath.c_str(), code);
        return 1;
    }
    app.outcome = Outcome::Started;
    return 0;
}

} // namespace

Hooks DefaultHooks() {
    Hooks hooks;
    hooks.isRunning = [](const std::string& name) { return IsProgramRunning(name); };
    hooks.start = [](const std::vector<std::string>& argv) { return StartProcess(argv); };
    return hooks;
}

std::string DefaultConfigPath() {
    char self[PATH_MAX];
    // readlink adds no terminating null, so the string is built from its length. /opt/fp/prog
    // gives /opt/fp/FetchPatch.ini, /prog gives /FetchPatch.ini through an empty folder, and a
    // failure keeps the current folder.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = ".";
    if (n > 0) {
        std::string path(self, size_t(n));
        const size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? "." : path.substr(0, slash);
    }
    return folder + "/FetchPatch.ini";
}

int RunUpdate(const std::string& configPath, Hooks hooks) {
    if (!IsRegularFile(configPath)) {
        WarningBox(nullptr, "Unable to find INI file: %s", configPath.c_str());
        return 1;
    }
    if (!InternetInitialize()) {
        MessageBox(nullptr, kNetworkStartFailed, AppName().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    UpdateApp app;
    app.settings = ReadSettings(configPath);
    app.hooks = std::move(hooks);
    const std::string keyPath = app.settings.PublicKeyPath();
    if (!InitialiseCrypto() || !ReadPublicKey(keyPath, app.key)) {
        WarningBox(nullptr, "Unable to read the update key %s", keyPath.c_str());
        return 1;
    }
    const std::string authorities = app.settings.TrustedAuthoritiesPath();
    if (!authorities.empty() && !IsRegularFile(authorities)) {
        WarningBox(nullptr, "Unable to read the trusted authorities %s", authorities.c_str());
        return 1;
    }
    HINSTANCE module = AfxGetInstanceHandle();
    // With no module handle set, the address of a static serves as one: it is not null, unique in
    // the process and valid until the end.
    if (module == nullptr) {
        static int moduleTag;
        module = reinterpret_cast<HINSTANCE>(&moduleTag);
        AfxSetInstanceHandle(module);
    }
    ResourceScope resources(module);
    INT_PTR result = IDCANCEL;
    {
        // The inner block destroys the wizard while its resources are still registered, and before
        // the package starts or the closing box appears.
        CUpdateWizard wizard(app);
        result = wizard.DoModal();
    }
    try {
        if (result == ID_WIZFINISH)
            return StartPackage(app);
    } catch (CUserException* e) {
        e->Delete();
        return 1;
    }
    // Reached when the wizard ended without Finish: a path here is a package that was verified but
    // not started.
    if (!app.packagePath.empty()) {
        // A quit on its way would close the box at once: it waits until
        // the box has been answered.
        MSG quit;
        const bool quitting = PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        const std::string text =
            Format(1024,
                   "The update has been saved in %s.\nThis can be run at a later time to "
                   "perform the update.",
                   app.packagePath.c_str());
        MessageBox(nullptr, text.c_str(), AppName().c_str(), MB_OK);
        if (quitting)
            PostQuitMessage(int(quit.wParam));
    }
    // A package that was only saved still gives 1.
    return app.outcome == Outcome::NoUpdates ? 0 : 1;
}

} // namespace fetchpatch
