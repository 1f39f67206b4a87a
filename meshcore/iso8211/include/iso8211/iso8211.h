/* Reader of ISO/IEC 8211 data descriptive files: the data descriptive record
 * with its field descriptions, then the data records one at a time, with
 * access to each field and subfield of the current record.
 *
 * Nothing is reported here: every operation returns a code, a count or a
 * pointer, and a failure records a file offset in errorOffset for the
 * caller's message. Every directory entry, field and subfield is checked
 * against the bytes actually read, so a damaged file gives -6 rather than a
 * read outside the record. */
#ifndef ISO8211_ISO8211_H
#define ISO8211_ISO8211_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    ISO8211_OK = 1,
    ISO8211_SHORT_LEADER = 0, /* Open: the file is shorter than a leader */
    ISO8211_CANNOT_OPEN = -1,
    ISO8211_SHORT_READ = -2, /* also at the end of the file */
    ISO8211_NO_MEMORY = -3,
    ISO8211_BAD_INDEX = -4,
    ISO8211_NOT_OPEN = -5,
    ISO8211_BAD_FORMAT = -6, /* invalid leader, empty file, unparsable field */
    ISO8211_NO_RECORD = -7
};

/* Terminators: unit terminator ends a subfield or a label list, field terminator a field. */
#define ISO8211_UT 0x1F
#define ISO8211_FT 0x1E

#define ISO8211_NAME_SIZE 32 /* tags, labels and formats: at most 31 characters */
#define ISO8211_PATH_SIZE 512

typedef struct Iso8211Leader {
    int32_t recordLength;
    int32_t leaderId;
    int32_t fieldAreaStart;
    int32_t sizeFieldLength;
    int32_t sizeFieldPos;
    int32_t sizeFieldTag;
    int32_t entryCount;
    int32_t entrySize;
} Iso8211Leader;

typedef struct Iso8211Subfield {
    char name[ISO8211_NAME_SIZE];
    char format[ISO8211_NAME_SIZE];
    int32_t offset; /* from the field's first byte; data records only */
    int32_t length; /* bytes of the value without its terminator; data records only */
} Iso8211Subfield;

typedef struct Iso8211Field {
    char tag[ISO8211_NAME_SIZE];
    int32_t position; /* offset of the first byte in the record buffer */
    int32_t length;   /* bytes, terminator included */
    int32_t subfieldCount;
    Iso8211Subfield* subfields;
} Iso8211Field;

/* The state of one file. The caller zero-fills it before first use and
 * writes the path into it before Iso8211Open. */
typedef struct Iso8211Reader {
    char path[ISO8211_PATH_SIZE];
    FILE* file;
    int32_t fileSize;
    int32_t errorOffset;
    Iso8211Leader ddrLeader;
    char* ddrBuffer;
    Iso8211Field* ddrFields;
    int32_t recordCount;
    int32_t recordOffset;
    Iso8211Leader drLeader;
    char* drBuffer;
    Iso8211Field* drFields;
} Iso8211Reader;

int Iso8211Open(Iso8211Reader* reader);
void Iso8211Close(Iso8211Reader* reader);
int Iso8211ReadRecord(Iso8211Reader* reader);

/* Parses a 24-character leader; 1 when it is valid, else ISO8211_BAD_FORMAT. */
int Iso8211ParseLeader(const char* text, Iso8211Leader* leader);

int32_t Iso8211GetFileSize(Iso8211Reader* reader);
int32_t Iso8211GetFilePos(Iso8211Reader* reader);
int Iso8211GetRecordLeader(Iso8211Reader* reader, Iso8211Leader* out);
int32_t Iso8211GetRecordLength(Iso8211Reader* reader);
const char* Iso8211GetRecordBuffer(Iso8211Reader* reader);

int Iso8211GetFieldDefCount(Iso8211Reader* reader);
const Iso8211Field* Iso8211GetFieldDef(Iso8211Reader* reader, int i);
int32_t Iso8211GetFieldDefLength(Iso8211Reader* reader, int i);
const char* Iso8211GetFieldDefData(Iso8211Reader* reader, int i);
int Iso8211GetSubfieldDefCount(Iso8211Reader* reader, int i);
const Iso8211Subfield* Iso8211GetSubfieldDef(Iso8211Reader* reader, int i, int j);
const char* Iso8211GetSubfieldDefFormat(Iso8211Reader* reader, int i, int j);

int Iso8211GetFieldCount(Iso8211Reader* reader);
const Iso8211Field* Iso8211GetField(Iso8211Reader* reader, int i);
const char* Iso8211GetFieldData(Iso8211Reader* reader, int i);
/* Bytes of field i of the current record, its terminator included;
 * ISO8211_NOT_OPEN, ISO8211_NO_RECORD before the first record, or
 * ISO8211_BAD_INDEX. */
int32_t Iso8211GetFieldLength(Iso8211Reader* reader, int i);
int Iso8211GetSubfieldCount(Iso8211Reader* reader, int i);
const Iso8211Subfield* Iso8211GetSubfield(Iso8211Reader* reader, int i, int j);
const char* Iso8211GetSubfieldFormat(Iso8211Reader* reader, int i, int j);
int32_t Iso8211GetSubfieldLength(Iso8211Reader* reader, int i, int j);
const char* Iso8211GetSubfieldData(Iso8211Reader* reader, int i, int j);

/* Finds the first field of the current record with the tag and its first
 * subfield with the name (both ignoring case); 1 when found, else 0. The
 * field index is stored even when the subfield is then not found. */
int Iso8211FindSubfield(Iso8211Reader* reader, const char* tag, const char* name, int* fieldIndex,
                        int* subfieldIndex);

/* Copies the subfield text at source up to its UT or FT, at most n - 1
 * characters, and always terminates dest (n <= 1 copies nothing). end, when
 * not null, is the end of the field: nothing at or past it is read. Returns
 * the pointer just past the terminator (or end, when the field ends first),
 * so that successive calls walk the subfields of a variable-length field. */
const char* Iso8211CopySubfield(const char* source, const char* end, char* dest, int n);

/* Reverses the order of the n bytes in place. */
void Iso8211SwapBytes(void* buffer, int n);

#ifdef __cplusplus
}
#endif

#endif
