// drawcore's string table, and the registration of all its resources.
#include "Internal.h"

#include <platform/base/StringTable.h>

namespace drawcore {
namespace {

// Maps numeric ids to the library's English texts and registers them, together with its dialogs,
// for a module. Entries are named by constants, or by plain numbers from 14202 on. Some are no
// messages: STR_PROCESSOR_SECTION gives a section name and STR_CACHE_LIBRARY a file name, so
// rewording them is more than a change of display text. Several texts hold printf-style
// placeholders, and the arguments given with such an id must match them in order and type:
// MSG_BAD_ENTRY takes a string, then an integer.
const plat::StringEntry kDrawcoreStrings[] = {
    {STR_PROCESSOR_SECTION, "Output Processors"},
    {MSG_TABLE_FULL, "The drawing core cannot serve more client processes."},
    {MSG_NO_LOCAL_MEMORY, "Out of local memory."},
    {MSG_NO_GLOBAL_MEMORY, "Not enough global memory."},
    {MSG_INTERNAL, "Internal error in the drawing core."},
    {MSG_TOO_MANY_POINTS, "Too many points."},
    {MSG_CANNOT_FIND, "Cannot find %s."},
    {MSG_CANNOT_LOAD, "Cannot load %s."},
    {MSG_CANNOT_INIT, "Cannot initialize %s."},
    {MSG_INCOMPATIBLE, "Incompatible version of %s."},
    {MSG_NOT_NATIVE, "The native output processor is not native."},
    {MSG_NO_NATIVE, "No native output processor is listed; the first one is taken."},
    {MSG_TWO_NATIVE, "More than one native output processor is listed."},
    {MSG_BAD_ENTRY, "Bad output processor entry in %s at position %d."},
    {MSG_DIALOG_ERROR, "Common dialog error %X."},
    {MSG_TOO_MANY_STYLES, "Too many line styles."},
    {MSG_BAD_LINE_STYLE, "Illegal line style."},
    {MSG_NULL_SLOT, "Null output processor function called: %s."},
    {MSG_TOO_MANY_PROCESSORS, "More than %d output processors."},
    {MSG_NO_PROCESSORS, "No output processors in %s."},
    {MSG_BAD_FILL_STYLE, "Illegal fill style."},
    {MSG_SCREEN_COLOURS, "The video driver must support at least 256 colors."},
    {STR_FONT_ENGINE_SECTION, "Font Engines"},
    {STR_CACHE_LIBRARY, "HVCACH32.DLL"},
    {MSG_NO_FONT, "No font of the type manager is available."},
    {MSG_GLYPH_DRAWING, "Error drawing glyph %d of font %s."},
    {MSG_TM_NO_MEMORY, "Type manager: out of global memory."},
    {MSG_ENGINE_NOT_FOUND, "Cannot locate the font engine %s."},
    {MSG_ENGINE_LOAD, "Problem loading font engine\n"},
    {MSG_ENGINE_INCOMPATIBLE, "Font Engine not compatible with Type Manager\n"},
    {MSG_ENGINE_OPEN, "Cannot create a font engine instance."},
    {MSG_ENGINE_CLOSE, "Error closing a font engine instance."},
    {MSG_ENGINE_ENTRY, "GetProcAddress failure for VYR_INFO\n"},
    {MSG_CONTEXT_LEFT, "A font context was not closed properly."},
    {MSG_TM_BAD_PARAMETER, "The type manager was passed a bad parameter."},
    {MSG_CACHE_STRING, "Cannot load a string resource."},
    {MSG_CACHE_NOT_FOUND, "Cannot locate the glyph cache library."},
    {MSG_CACHE_LOAD, "Cannot load the glyph cache library."},
    {MSG_CACHE_ENTRY, "GetProcAddress failure for HVC_INFO\n"},
    {MSG_CACHE_INCOMPATIBLE, "Incompatible glyph cache library."},
    {14202, "HV Import Filters"},
    {14300, "Not enough global memory."},
    {14301, "Not enough local memory."},
    {14302, "Cannot load a string resource."},
    {14303, "Cannot locate the import filter DLL"},
    {14304, "Cannot load the import filter DLL"},
    {14305, "GetProcAddress failed for HVI_INFO"},
    {14306, "Incompatible import filter DLL."},
    {14307, "Cannot create an import filter instance."},
    {14308, "No import filter available."},
    {14309, "Common dialog error: %x"},
};

} // namespace

void RegisterLibraryResources(plat::ModuleHandle module) {
    // A function-local static is built on the first call only, so the strings go to the module
    // passed then; a later call with another module does not register them again. The object stays
    // until static destruction, and the table it is given has static storage too, so the entries
    // outlast every ordinary use.
    static const plat::StringTableRegistration strings(module, kDrawcoreStrings);
    // Unlike the strings, these two calls have no static guard here and run each time this
    // function is called; whether a repeat has an effect is decided inside them.
    RegisterLoaderDialogs(module);
    RegisterSaveDialogs(module);
}
} // namespace drawcore
