/*
 * Reads option values and writes a command's finished text. The parsers return false on malformed
 * text instead of throwing, and the column list is built from the splitter and the integer parser.
 * File output goes through a temporary file that takes the final name only once all bytes are
 * written and the file is closed.
 */
#include "CommandLine.h"

#include "PointReader.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace hvhost {

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Empty items are kept: "1,,3" gives three and an empty text gives one, so callers can test
    // the count.
    while (true) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// from_chars takes no leading plus, hence the skip. "12x" fails because ptr stops before the end,
// yet value is already 12 by then.
bool ParseInt(const std::string& text, int& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end;
}

bool ParseDouble(const std::string& text, double& value) {
    return ParseNumber(text, value);
}

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The mask can be read only by setting it, so it is put back at once; a mask of 022 gives 0644.
mode_t CreationMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
    if (path.empty() || path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            error = std::string("cannot write the output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp creates the file for its owner alone, so the mode is set here. errno is saved before
    // close can change it.
    bool ok = ::fchmod(fd, CreationMode()) == 0 && WriteAll(fd, text);
    int writeError = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        writeError = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        writeError = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(writeError);
    }
    return ok;
}

bool ParseColumnList(const std::string& text, XyzColumns& columns, std::string& error) {
    std::vector<std::string> items = SplitList(text);
    // Filled apart, so that columns stays as it was on failure.
    XyzColumns parsed{};
    bool ok = items.size() == 3;
    for (size_t k = 0; ok && k < 3; ++k)
        ok = ParseInt(items[k], parsed[k]) && parsed[k] >= 1;
    if (!ok) {
        error = "--columns takes three column numbers from 1 on, as X,Y,Z, not '" + text + "'";
        return false;
    }
    columns = parsed;
    return true;
}

} // namespace hvhost
