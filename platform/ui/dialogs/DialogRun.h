// The modal loop shared by dialogs, message boxes, property sheets and the
// common dialogs: it asks the responder, performs its actions one at a time
// between the messages they cause, and closes a window they leave open.
#pragma once

#include <platform/ui/Dialog.h>
#include <platform/ui/Responder.h>

#include <functional>

namespace plat::dlg {

bool IsDialog(HWND hwnd);
bool Ended(HWND dialog, intptr_t& result);
void SetModal(HWND dialog, HWND disabledOwner);
HFONT DialogFont(HWND dialog);
// The base units a template's font gives.
void BaseUnitsOf(const DialogTemplateModel& t, int& baseX, int& baseY);
// Routes the message boxes of platform/base through MessageBoxWindow and
// the popup menus to the responder (on), or back to their own defaults (off).
void BridgeMessageBoxes(bool on);

// What a window shows: its caption and each control's id, class, text,
// check state, items and selection.
Shown Snapshot(HWND window, ShownKind kind);

// Runs the window's messages until `done` says so, performing the
// responder's actions (asked once, with `shown`) whenever the queue is
// idle. When they run out with the window still open, `close` is called
// (a dialog: EndDialog IDCANCEL) and `shown.leftOpen` set. `done` defaults
// to the dialog's own end.
void RunLoop(HWND window, Shown& shown, std::function<bool()> done = {}, std::function<void()> close = {});

// Runs what is waiting in the queue (posted messages, input, painting),
// through IsDialogMessage for `window`. True when WM_QUIT came: `window`
// is ended with IDCANCEL and WM_QUIT posted again for the loop outside.
bool Pump(HWND window);

// One action; false (with the reason on stderr) when it names no control.
bool Perform(HWND window, const ResponderAction& action);

// The virtual key and INJECT_ modifiers of a key name; false for none.
bool KeyFromName(const std::string& name, int& vk, unsigned& modifiers);

} // namespace plat::dlg
