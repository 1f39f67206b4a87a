// The Save-As dialog of an export on the windowing layer: the platform's file
// dialog with drawcore's own part below it. Its check box exports the
// selected objects only, a change of file type gives the typed name that
// type's extension, Help opens the export's help topic, and Save runs the
// export's validation, which may keep the dialog open.
#include "SaveDialog.h"
#include "Internal.h"

#include <cctype>
#include <cstring>
#include <string>

#include <drawcore/ImaExport.h>
#include <platform/base/Resource.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/DialogHelp.h>

namespace drawcore {
namespace {

// RunExportSaveDialog fills the platform's open-file record and blocks until the dialog closes. A
// DialogState on its stack carries the instance, the export file record and the title to
// ExportExplorerHook, which receives the messages of the added child part. The hook finds that
// state through the part's user data once WM_INITDIALOG has stored it, and writes the check box
// straight into the file record. The typed name passes through ValidateExportFileName before the
// dialog may close. The template must be registered through RegisterSaveDialogs before the dialog
// is run, since it is looked up by name.
constexpr int kSelectedOnlyCheck = 1049;
// This field belongs to the platform's dialog, not to the template below, so it is looked up on
// the parent of the hook's window.
constexpr int kFileNameField = 1152;
constexpr unsigned kSaveAsHelpTopic = 10899;

const plat::DialogControl kExplorerExportControls[] = {
    {"BUTTON", "Export the selected objects only", kSelectedOnlyCheck,
     plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 6, 4, 200, 10},
};
// The platform inserts this part as a child of its own dialog, hence the child and control styles
// and the absence of a caption or buttons.
const plat::DialogResource kExplorerExportDialog{plat::kDialogResourceSignature,
                                                 plat::WS_CHILD | plat::WS_CLIPSIBLINGS | plat::DS_CONTROL,
                                                 0,
                                                 0,
                                                 212,
                                                 18,
                                                 "",
                                                 nullptr,
                                                 0,
                                                 kExplorerExportControls,
                                                 std::size(kExplorerExportControls)};
const plat::ResourceEntry kDialogs[] = {
    plat::DialogResourceEntry("IMAEXPLOREREXPORTDLG", kExplorerExportDialog)};

// Borrowed pointers only. The object lives on the stack of RunExportSaveDialog, which is long
// enough because GetSaveFileName returns only after the dialog has closed.
struct DialogState {
    ImaInstance* inst;
    _IMAEXPFILE* file;
    const char* title;
};

// Returns the name as it stands in the edit field, cut to 1023 characters; the buffer starts
// empty, so a failed read gives an empty string.
std::string FieldText(plat::HWND dialog) {
    char text[1024] = "";
    plat::GetDlgItemText(dialog, kFileNameField, text, sizeof text);
    return text;
}

bool BlankOrEmpty(const std::string& text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The typed name with the extension of the processor at file-type position
// `filterIndex`, unless it is blank or holds a quote.
void UpdateExportExtension(ImaInstance* inst, plat::HWND dialog, int filterIndex) {
    std::string text = FieldText(dialog);
    // A quoted entry may hold several names, and a blank one has no name to extend, so both stay
    // as typed.
    if (text.find('"') != std::string::npos || BlankOrEmpty(text))
        return;
    const int processor = ProcessorAtFileType(inst, filterIndex);
    if (processor < 0)
        return;
    const std::string ext = ExtensionOf(text.c_str());
    // The extension comes without its dot, so one more character is removed: "plan.bmp" has 8
    // characters, less 3 and 1 leaves "plan", and a processor with extension "PNG" makes it
    // "plan.png".
    if (!ext.empty())
        text.resize(text.size() - ext.size() - 1);
    text += "." + LowerCase(inst->processors[processor].pub.extension);
    plat::SetDlgItemText(dialog, kFileNameField, text.c_str());
}

// Without a selection the check box is disabled and the dialog ends above it.
void HideSelectionChoice(plat::HWND part) {
    plat::HWND check = plat::GetDlgItem(part, kSelectedOnlyCheck);
    RECT box{}, checkBox{};
    plat::GetWindowRect(part, &box);
    plat::GetWindowRect(check, &checkBox);
    // Both rectangles are in screen coordinates, so their difference is the distance from the
    // part's top edge to the check box; the frame height is added as a margin.
    const int height = checkBox.top - box.top + plat::GetSystemMetrics(plat::SM_CYDLGFRAME);
    plat::SetWindowPos(part, nullptr, 0, 0, box.right - box.left, height,
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    plat::EnableWindow(check, plat::FALSE);
}

uintptr_t ExportExplorerHook(plat::HWND part, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // This is null for messages that arrive before WM_INITDIALOG, which is why the later cases
    // test it.
    auto* state = reinterpret_cast<DialogState*>(plat::GetWindowLongPtr(part, plat::GWLP_USERDATA));
    switch (message) {
    case plat::WM_INITDIALOG: {
        const auto* ofn = reinterpret_cast<const plat::OPENFILENAME*>(lParam);
        // For the hook, lParam of WM_INITDIALOG is the open-file record, and lCustData in it holds
        // the DialogState address set by RunExportSaveDialog.
        state = reinterpret_cast<DialogState*>(ofn->lCustData);
        plat::SetWindowLongPtr(part, plat::GWLP_USERDATA, reinterpret_cast<intptr_t>(state));
        plat::CheckDlgButton(part, kSelectedOnlyCheck, state->file->selectedOnly ? plat::BST_CHECKED : 0);
        if (state->file->noSelection)
            HideSelectionChoice(part);
        // The part is only a child, so its parent, the actual file dialog, is the window to
        // position against the owner.
        PositionChildWindow(state->inst->ownerWindow, plat::GetParent(part), 1, 2, 1, 2);
        return 1;
    }
    case plat::WM_COMMAND:
        // The box toggles itself, so the flag is flipped along with it; the two agree because
        // WM_INITDIALOG set the box from the same flag.
        if (state && plat::LOWORD(wParam) == kSelectedOnlyCheck && plat::HIWORD(wParam) == plat::BN_CLICKED)
            state->file->selectedOnly = !state->file->selectedOnly;
        return 0;
    case plat::WM_NOTIFY: {
        if (!state)
            return 0;
        const auto* note = reinterpret_cast<const plat::OFNOTIFY*>(lParam);
        plat::HWND dialog = plat::GetParent(part);
        if (note->hdr.code == plat::CDN_HELP) {
            if (HVCallerInstance* caller = HVGetCallerInstancePtr())
                caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kSaveAsHelpTopic);
        } else if (note->hdr.code == plat::CDN_TYPECHANGE) {
            UpdateExportExtension(state->inst, dialog, static_cast<int>(note->lpOFN->nFilterIndex));
        } else if (note->hdr.code == plat::CDN_FILEOK) {
            // Validation gets both the raw text of the field and the full path the dialog made of
            // it.
            const std::string typed = FieldText(dialog);
            const bool accepted =
                ValidateExportFileName(state->inst, state->file, state->title, typed.c_str(),
                                       note->lpOFN->lpstrFile, static_cast<int>(note->lpOFN->nFilterIndex));
            // A dialog procedure hands its answer to a notification over in DWLP_MSGRESULT and
            // returns nonzero to make it count. A nonzero answer to CDN_FILEOK keeps the dialog
            // open, so a refused name can be corrected.
            plat::SetWindowLongPtr(part, plat::DWLP_MSGRESULT, accepted ? 0 : 1);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

void RegisterSaveDialogs(plat::ModuleHandle module) {
    plat::RegisterResources(module, kDialogs, std::size(kDialogs));
}

int RunExportSaveDialog(ImaInstance* inst, _IMAEXPFILE* file, const char* title, const std::string& filter,
                        int filterIndex, const std::string& folder, const std::string& extension) {
    DialogState state{inst, file, title};
    // The dialog's own buffer: the name the validation settles on goes into
    // the export file record, not what the dialog typed.
    char name[sizeof file->fileName];
    // Copying the whole array offers the record's current name as the initial entry.
    std::memcpy(name, file->fileName, sizeof name);
    plat::OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = inst->ownerWindow;
    ofn.hInstance = static_cast<plat::HINSTANCE>(LibraryModule());
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<plat::DWORD>(filterIndex);
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title;
    // A null default extension tells the dialog to append none.
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.Flags = plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST | plat::OFN_LONGNAMES | plat::OFN_SHOWHELP |
                plat::OFN_ENABLEHOOK | plat::OFN_ENABLETEMPLATE | plat::OFN_EXPLORER;
    ofn.lCustData = reinterpret_cast<plat::LPARAM>(&state);
    ofn.lpfnHook = ExportExplorerHook;
    ofn.lpTemplateName = "IMAEXPLOREREXPORTDLG";
    if (plat::GetSaveFileName(&ofn))
        return 1;
    // A false result means either cancel or failure, and only the extended error tells them apart:
    // 0 is a cancel and returns 0, while a code such as 2 returns -2.
    const plat::DWORD error = plat::CommDlgExtendedError();
    return error == 0 ? 0 : -static_cast<int>(error);
}

} // namespace drawcore
