// The process's recent-file list: up to six paths, most recent first, read
// from and written back to a section of a profile file (the key "MaxRFL"
// holds the length, "File1" the most recent entry, then "File2" on), and
// shown as numbered items of a menu. Paths compare exactly and come back as
// they were stored.
#pragma once

#include <platform/base/Handles.h>
#include <toolbase/toolbase_export.h>

// Reads the list; always 1.
TOOLBASE_API int rflInitialize(char* profilePath, char* section);
// Writes the list back and empties it; always 1.
TOOLBASE_API int rflTerminate(char* profilePath, char* section);
// Puts a path on top (moving it there when listed); 0 for an empty path or
// when memory runs out.
TOOLBASE_API int rflSetFile(char* path);
// The path of entry `index` (0 = most recent) in out[size]; its length, 0 and
// an empty text when the index is out of range.
TOOLBASE_API int rflGetFile(int index, char* out, int size);
// Replaces the list's items in a menu (after a separator), commands
// firstCommandId on; always 1.
TOOLBASE_API int rflAddToMenu(plat::HMENU menu, int position, int firstCommandId);
