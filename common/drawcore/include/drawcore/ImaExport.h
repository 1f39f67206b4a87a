// The records of an export through an output processor: the georeference
// pair, the export description a host fills, the Save-As record and the
// bitmap processor's export data.
#pragma once

#include <cstdint>

#include <drawcore/HvoProcessor.h>
#include <drawcore/drawcore_export.h>
#include <shapemath/Geometry.h>

class DRAWCORE_API CImaLogToWorld {
public:
    CImaLogToWorld();
    CImaLogToWorld(const hvs::tagGRECT& scLog, const hvs::tagGRECT& scWorld);
    CImaLogToWorld(const CImaLogToWorld& other) = default;
    CImaLogToWorld& operator=(const CImaLogToWorld& other) = default;

    void SetSCLog(const hvs::tagGRECT& r) { SCLog = r; }
    void SetSCLog(double x1, double y1, double x2, double y2) { SCLog = {x1, y1, x2, y2}; }
    void GetSCLog(hvs::tagGRECT& r) const { r = SCLog; }
    void SetSCWorld(const hvs::tagGRECT& r) { SCWorld = r; }
    void SetSCWorld(double x1, double y1, double x2, double y2) { SCWorld = {x1, y1, x2, y2}; }
    void GetSCWorld(hvs::tagGRECT& r) const { r = SCWorld; }

    hvs::tagGRECT SCLog;
    hvs::tagGRECT SCWorld;
};

class DRAWCORE_API CImaExportInfo {
public:
    CImaExportInfo(int ctlOptions, const hvs::tagGRECT& logBBox, const hvs::tagGRECT& pageBBox,
                   const CImaLogToWorld& logToWorld, const char* options, void* appExportData = nullptr,
                   HvoInitDialogCallback initDialog = nullptr, HvoExportNotifyCallback notify = nullptr,
                   void* opExportData = nullptr);
    CImaExportInfo(const CImaExportInfo& other);
    CImaExportInfo& operator=(const CImaExportInfo& other);
    virtual ~CImaExportInfo();

    void SetCtlOptions(int v) { ctlOptions = v; }
    int GetCtlOptions() const { return ctlOptions; }
    void SetLogBBox(const hvs::tagGRECT& r) { logBBox = r; }
    hvs::tagGRECT GetLogBBox() const { return logBBox; }
    void GetLogBBox(hvs::tagGRECT& r) const { r = logBBox; }
    void SetPageBBox(const hvs::tagGRECT& r) { pageBBox = r; }
    hvs::tagGRECT GetPageBBox() const { return pageBBox; }
    void GetPageBBox(hvs::tagGRECT& r) const { r = pageBBox; }
    void SetLogToWorld(const CImaLogToWorld& v) { logToWorld = v; }
    CImaLogToWorld GetLogToWorld() const { return logToWorld; }
    void GetLogToWorld(CImaLogToWorld& v) const { v = logToWorld; }
    bool SetOptionsString(const char* text);
    const char* GetOptionsStringPtr() const { return options; }
    void SetInitDialogCallback(HvoInitDialogCallback f) { initDialogCallback = f; }
    HvoInitDialogCallback GetInitDialogCallback() const { return initDialogCallback; }
    void SetExportNotifyCallback(HvoExportNotifyCallback f) { exportNotifyCallback = f; }
    HvoExportNotifyCallback GetExportNotifyCallback() const { return exportNotifyCallback; }
    void SetAppExportDataPtr(void* p) { appExportData = p; }
    void* GetAppExportDataPtr() const { return appExportData; }
    void SetOPExportDataPtr(void* p) { opExportData = p; }
    void* GetOPExportDataPtr() const { return opExportData; }
    void SetOPCancelCheckFunction(HvoCancelCheck f) { opCancelCheck = f; }
    HvoCancelCheck GetOPCancelCheckFunction() const { return opCancelCheck; }
    void SetOPCommonContextHandle(_HVOCOM* c) { opCommonContext = c; }
    _HVOCOM* GetOPCommonContextHandle() const { return opCommonContext; }

protected:
    bool Initialize(int ctlOptions, const hvs::tagGRECT& logBBox, const hvs::tagGRECT& pageBBox,
                    const char* options, void* appExportData, HvoInitDialogCallback initDialog,
                    HvoExportNotifyCallback notify, void* opExportData);
    void FreeAll();
    void FreeOptionsStr();

private:
    hvs::tagGRECT logBBox;
    hvs::tagGRECT pageBBox;
    CImaLogToWorld logToWorld;
    char* options = nullptr;
    HvoInitDialogCallback initDialogCallback = nullptr;
    HvoExportNotifyCallback exportNotifyCallback = nullptr;
    HvoCancelCheck opCancelCheck = nullptr;
    _HVOCOM* opCommonContext = nullptr;
    void* appExportData = nullptr;
    void* opExportData = nullptr;
    int ctlOptions = 0;
};

// The argument of the Save-As dialog (304 bytes).
struct DRAWCORE_API _IMAEXPFILE {
    _IMAEXPFILE();
    char fileName[256];
    int32_t selectedOnly;
    int32_t processorIndex;
    int32_t reserved264;
    int32_t noSelection;
    uint8_t reserved272[32];
};
static_assert(sizeof(_IMAEXPFILE) == 304);

struct DRAWCORE_API _HVOBITEXPDATA {
    _HVOBITEXPDATA();
    uint8_t bytes[140];
};
static_assert(sizeof(_HVOBITEXPDATA) == 140);

// A host's own Save-As dialog in place of the windowing layer's: what it
// needs to show and validate. Without one ExportDialog shows the windowing
// layer's file dialog.
struct ImaSaveDialogRequest {
    plat::HWND owner;
    const char* filter; // pairs of NUL-ended texts, ended by one more NUL
    int filterIndex;    // 1-based
    char* fileBuffer;   // 256 bytes, in and out
    const char* initialFolder;
    const char* title;
    const char* defaultExtension;
    // Called when the user accepts a name; false keeps the dialog open.
    bool (*validate)(void* context, const char* typedName, const char* fullPath, int filterIndex);
    void* context;
};
// 1 accepted, 0 cancelled, any other value: the dialog's error code (negated).
using ImaSaveDialogFunction = int (*)(ImaSaveDialogRequest* request);
DRAWCORE_API void ImaSetSaveDialogFunction(ImaSaveDialogFunction function);
