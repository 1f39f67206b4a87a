// Progress of long operations: one record, _HVPROGRESS, reported to a
// routine at the start, at a new title, at each step and at the end.
// HVShowProgressGauge is the standard routine: a modeless dialog of the
// parent's module with a percent bar or an animation and a Cancel button,
// shown only once the operation proves slow. HVProgressReporter turns
// Start/Restart/ShowProgress/End calls into reports through one hook;
// HVCursor is a scoped cursor for such work.
#pragma once

#include <cstdint>

#include <platform/ui/Window.h>
#include <toolbase/toolbase_export.h>

// Report types.
inline constexpr uint16_t HVPROG_START = 1;
inline constexpr uint16_t HVPROG_RETITLE = 2;
inline constexpr uint16_t HVPROG_PROGRESS = 3;
inline constexpr uint16_t HVPROG_END = 4;
// Flags.
inline constexpr uint16_t HVPROG_NOCANCEL = 0x0001;
inline constexpr uint16_t HVPROG_ANIMATED = 0x0002;

// Dialog templates and controls, resources of the parent window's module.
inline constexpr const char* HVPROG_GAUGEDLG = "HVPROG_GAUGEDLG";
inline constexpr const char* HVPROG_ANIMATEDLG = "HVPROG_ANIMATEDLG";
inline constexpr const char* HVPROG_AVI = "HVPROG_AVI";
inline constexpr int HVPROG_IDGAUGE = 100;
inline constexpr int HVPROG_IDDESCRIPTION = 101;
inline constexpr int HVPROG_IDANIMATE = 102;

struct _HVPROGRESS {
    uint16_t wType;
    uint16_t wFlags;
    uint16_t wModuleID;
    uint16_t wEventID;
    plat::HWND hParentWnd; // disabled while the dialog exists
    uint32_t reserved;
    double dFraction; // 0 .. 1
    const char* pszTitle;
    const char* pszDescription;
    void* pInternal; // HVShowProgressGauge's; null until a start succeeded and after the end
    int32_t bCancelled;
};

// Handles one report: 1 on success, 0 when the dialog cannot be made or a
// retitle or progress report comes without a started dialog.
TOOLBASE_API int HVShowProgressGauge(_HVPROGRESS* progress);

TOOLBASE_API intptr_t HVProgGaugeDlgProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                                         plat::LPARAM lParam);
TOOLBASE_API intptr_t HVProgAnimateDlgProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                                           plat::LPARAM lParam);

class TOOLBASE_API HVProgressReporter {
public:
    HVProgressReporter(int enabled = 1, short moduleId = 0, short eventId = 0, const char* title = "",
                       const char* description = "");
    HVProgressReporter(const HVProgressReporter& other);
    HVProgressReporter& operator=(const HVProgressReporter& other);
    virtual ~HVProgressReporter();

    // Reports the start once (later calls answer 1 and do nothing); the
    // hook's answer says whether it started.
    virtual int Start(int allowCancel = 1, int animated = 0);
    virtual int Restart();
    // The fraction is cut to 1 from above.
    virtual int ShowProgress(double fraction);
    // Reports the embedded record.
    virtual int Report() = 0;

    // A text of 256 bytes or more leaves the field empty.
    void SetTitle(const char* title);
    void SetDescription(const char* description);

    // The embedded record while enabled, else null.
    operator _HVPROGRESS*();

protected:
    virtual void End();
    void SetModuleID(short id);
    void SetEventID(short id);
    void SetParentWnd(plat::HWND parent);
    int IsEnabled() const;

    _HVPROGRESS m_progress;
    char m_title[256];
    char m_description[256];
    int m_enabled;
    int m_allowCancel;
    int m_animated;
    int m_started;

private:
    void CopyFrom(const HVProgressReporter& other);
};

// Sets a cursor for its lifetime and puts the former one back.
class TOOLBASE_API HVCursor {
public:
    explicit HVCursor(plat::HCURSOR cursor);
    virtual ~HVCursor();

private:
    plat::HCURSOR m_previous;
};
