// Metafiles: DCs that record drawing calls as standard Windows metafile
// (WMF) and enhanced metafile (EMF) records, the handles that own the bytes,
// and playback into any DC.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/gdi/GdiTypes.h>
#include <platform_gdi/platform_gdi_export.h>

namespace plat {

struct HMETAFILE__;
struct HENHMETAFILE__;
using HMETAFILE = HMETAFILE__*;
using HENHMETAFILE = HENHMETAFILE__*;

// The enhanced metafile header record, as stored.
struct ENHMETAHEADER {
    DWORD iType;
    DWORD nSize;
    RECT rclBounds; // device pixels of the reference device, inclusive
    RECT rclFrame;  // .01 mm, inclusive
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZE szlDevice;
    SIZE szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZE szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108, "ENHMETAHEADER is the 108-byte header");

inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;
// The key of the 22-byte header that .wmf files carry before the metafile.
inline constexpr DWORD PLACEABLE_KEY = 0x9AC6CDD7;

struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

// Recording. A file name writes the bytes there when the DC closes; null
// keeps them in memory only. The metafile DC measures text as the screen
// (WMF) or as `reference` (EMF; null for the screen) does. `frame` is in
// .01 mm; null takes it from what was drawn. `description` is the
// application and picture names, each ended by a NUL, then a second NUL.
PLATFORM_GDI_API HDC CreateMetaFile(const char* file);
PLATFORM_GDI_API HMETAFILE CloseMetaFile(HDC hdc);
PLATFORM_GDI_API HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame,
                                       const char* description);
PLATFORM_GDI_API HENHMETAFILE CloseEnhMetaFile(HDC hdc);

// Handles own a copy of the bytes. The Set calls check the bytes' structure
// and answer null for what is not a metafile; SetMetaFileBitsEx also takes a
// file that starts with the placeable header.
PLATFORM_GDI_API HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
// The byte length of the Windows metafile whose 18-byte header starts
// `data`: the size the header gives when the data holds that much, else the
// end of its end-of-file record (writers that count a placeable header into
// the size, or leave it 0, are read as the other readers read them); 0 for
// data that holds no whole metafile.
PLATFORM_GDI_API size_t WinMetafileLength(const BYTE* data, size_t size);
PLATFORM_GDI_API UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data);
PLATFORM_GDI_API HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
PLATFORM_GDI_API UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data);
PLATFORM_GDI_API UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// An enhanced metafile as WMF records, in `mapMode` (MM_ANISOTROPIC: the
// window is the frame in .01 mm).
PLATFORM_GDI_API UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data, int mapMode,
                                         HDC reference);
// A WMF as an enhanced metafile; `picture` gives its map mode and size in
// .01 mm (null: as drawn on `reference`).
PLATFORM_GDI_API HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference,
                                                 const METAFILEPICT* picture);
PLATFORM_GDI_API HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file);
PLATFORM_GDI_API HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* file);
PLATFORM_GDI_API HMETAFILE GetMetaFile(const char* file);
PLATFORM_GDI_API HENHMETAFILE GetEnhMetaFile(const char* file);
PLATFORM_GDI_API BOOL DeleteMetaFile(HMETAFILE metafile);
PLATFORM_GDI_API BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// The bytes of a .wmf file: the placeable header with `box` in logical units
// and `unitsPerInch`, then the metafile. Answers the size (with `data` null,
// the size needed), or 0.
PLATFORM_GDI_API UINT GetPlaceableMetaFileBits(HMETAFILE metafile, const RECT* box, int unitsPerInch,
                                               UINT size, BYTE* data);

// Playback. PlayMetaFile draws in the DC's current mapping; PlayEnhMetaFile
// maps the frame onto `rect` (logical units of `hdc`). Both restore the DC's
// state afterwards. Records they do not know are skipped and counted; a
// record that does not fit the bytes ends the play with FALSE.
PLATFORM_GDI_API BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile);
PLATFORM_GDI_API BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect);

// Record by record. EnumMetaFile hands `proc` each record of a WMF up to its
// end record (a copy, aligned, in the file's layout: size in words, function,
// parameters) with a handle table of the metafile's object count; the
// callback plays a record with PlayMetaFileRecord, whose objects go into the
// table. Enumeration stops when `proc` answers 0. The DC's state is restored
// and every object in the table deleted at the end. Answers FALSE when
// `proc` stopped it, a record does not fit the bytes, or an argument is
// missing.
struct HANDLETABLE {
    HGDIOBJ objectHandle[1]; // as many as the metafile has objects
};
struct METARECORD {
    DWORD rdSize; // in 16-bit words, this header included
    WORD rdFunction;
    WORD rdParm[1]; // rdSize - 3 words
};
static_assert(sizeof(METARECORD) == 8, "METARECORD is a 6-byte header and its words");
using LPARAM = intptr_t;
using MFENUMPROC = int (*)(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);
PLATFORM_GDI_API BOOL EnumMetaFile(HDC hdc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data);
// Plays one record as PlayMetaFile would, its objects taking the lowest free
// slots of `table` (`objects` of them). Within EnumMetaFile, with its table,
// the record plays in the enumeration's state (its saved DC levels, objects
// still selected when deleted).
PLATFORM_GDI_API BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* record, UINT objects);

struct MetaFilePlayStats {
    UINT played = 0;
    UINT skipped = 0; // unknown record types
};
// What the last play on this thread did.
PLATFORM_GDI_API MetaFilePlayStats GetLastMetaFilePlayStats();

// Béziers: a start point then three points per segment, flattened into
// lines; PolyBezierTo starts at the current position and moves it to the
// last point.
PLATFORM_GDI_API BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count);
PLATFORM_GDI_API BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count);

} // namespace plat
