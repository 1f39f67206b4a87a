// The platform's own texts (the buttons of message boxes, property sheets
// and wizards, the common dialogs and their error boxes), given in the
// language of the system's resources, Chinese, or in English when the
// process's locale asks for English.
#pragma once

namespace plat {

// Whether the locale asks for English: the first of LC_ALL, LC_MESSAGES and
// LANG that is set names an English locale ("en", "en_US.UTF-8", ...).
bool EnglishSystemTexts();

// The platform text given by its English form, in the language above. A
// text the table does not hold stays as it is.
const char* SystemText(const char* english);

} // namespace plat
