// formulet's module state: its module handle, the markup vocabulary read
// from its string table at load, and its raise step.
#pragma once

#include <platform/base/Module.h>
#include <toolbase/Error.h>

namespace formulet {

plat::ModuleHandle LibraryModule();

inline constexpr const char* kModuleName = "FORMULET";
inline constexpr unsigned short kModuleId = 150;
inline constexpr unsigned short kEventId = 2;

// Message ids of the parse errors.
inline constexpr unsigned IDS_MTX_UNBALANCED_BRACES = 24600;
inline constexpr unsigned IDS_MTX_UNKNOWN_DIRECTIVE = 24601;
inline constexpr unsigned IDS_MTX_BAD_TERMINATOR = 24602;
inline constexpr unsigned IDS_MTX_NUMBER_RANGE = 24603;
inline constexpr unsigned IDS_MTX_NOT_QUOTED = 24604;

inline constexpr int kDirectiveCount = 26;
inline constexpr int kDirectiveSlot = 20; // 19 characters and the terminator
inline constexpr int kMathSetSize = 256;  // 255 characters and the terminator

// Directive ids, the slot numbers of the words.
enum DirectiveId : int {
    DIR_BOLD = 1,
    DIR_ITALIC,
    DIR_STRIKE,
    DIR_UNDERLINE,
    DIR_PLAIN,
    DIR_SIZE,
    DIR_RED_BYTE,
    DIR_GREEN_BYTE,
    DIR_BLUE_BYTE,
    DIR_UP,
    DIR_DOWN,
    DIR_FACE,
    DIR_CHAR,
    DIR_DATE,
    DIR_TIME,
    DIR_BLACK,
    DIR_BLUE,
    DIR_GREEN,
    DIR_CYAN,
    DIR_RED,
    DIR_MAGENTA,
    DIR_YELLOW,
    DIR_WHITE,
    DIR_GRAY,
    DIR_SAVE_POS,
    DIR_RESTORE_POS
};

// The vocabulary, filled once when the library is loaded.
struct Vocabulary {
    char mathSet[kMathSetSize];
    char groupOpen;
    char groupClose;
    char introducer;
    char terminator;
    char quote;
    char ignored;
    char lineSeparator;
    char tab;
    char words[kDirectiveCount + 1][kDirectiveSlot]; // slot 0 is the empty word
};

const Vocabulary& TheVocabulary();

} // namespace formulet

// Records where and raises an HVException of formulet.
#define FORMULET_RAISE(type)                                                                                 \
    (HVLockErrorSourceInfo(__FILE_NAME__, __LINE__),                                                         \
     HVRaiseLockedException((type), ::formulet::kModuleName, ::formulet::kModuleId, ::formulet::kEventId))
