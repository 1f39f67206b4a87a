// hvhost's answers to questions: `--script FILE` follows a responder script,
// `--ask` asks on the terminal, and without either the defaults are taken
// and what was asked is said on stderr.
#pragma once

namespace hvhost {

// Takes --ask and --script FILE from the front of the arguments (after the
// program name), installs the responder they ask for and removes them from
// argv. Returns false, with the message on stderr, for a bad option or a
// script that cannot be read or parsed.
bool TakeResponderOptions(int& argc, char** argv);

} // namespace hvhost
