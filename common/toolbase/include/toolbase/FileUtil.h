// Finding the files the system needs at run time, and taking paths apart.
//
// The path helpers take both '/' and '\' as separators, and ':' only at index
// 1, where it ends a drive ("C:map.grd"). Their output buffers must hold the
// result (never longer than the path plus one byte); `out` may be the
// path's own buffer.
#pragma once

#include <platform/base/Handles.h>
#include <toolbase/toolbase_export.h>

// The full path of `fileName` in the folder of `module` (null: the host
// program) when it is there, else as found on the search path; 1 when found,
// 0 otherwise (also when the path does not fit outSize). A module name
// ("NAME.DLL") finds the module file. The last two arguments have no effect.
TOOLBASE_API int LocateSharedFile(plat::HINSTANCE module, const char* fileName, char* out, int outSize,
                                  unsigned int, unsigned int);

// Finds a file of another installed application: in the folder named by the
// WIN.INI key (sectionId not 0) or by the registry value that string keyId of
// `module` names ("HKEY_LOCAL_MACHINE\path\value" or "HKEY_CURRENT_USER\..."),
// else on the search path, else in the parent folder of the module's folder.
TOOLBASE_API int LocateAppFile(plat::HINSTANCE module, unsigned int sectionId, unsigned int keyId,
                               const char* fileName, char* out, int outSize);

// The folder part, up to and including the last separator; its length.
TOOLBASE_API int HVGetFilePath(const char* path, char* out);
// The part after the last separator (the whole path when there is none).
TOOLBASE_API int HVGetFileName(const char* path, char* out);
// The extension of the file-name part without its dot; empty and 0 when
// there is none.
TOOLBASE_API int HVGetFileExt(const char* path, char* out);
// Cuts the path in place at the last "." of its file-name part; the new
// length.
TOOLBASE_API int HVDropFileExt(char* path);
// Inserts "d" before the last "." of the file-name part, in place (the buffer
// needs one byte more); 1 when done, 0 when the name has no dot.
TOOLBASE_API int Release2Debug(char* fileName);

// Whether the new-style file dialogs can be used: 0 on an NT-class system
// before version 4 or when the version cannot be had, else 1.
TOOLBASE_API int HVExplorerDlgsPossible();
