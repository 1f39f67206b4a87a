// The text form of contour lists: a count of contours, then each contour's
// vertex count, its hole flag when asked for, and its vertices. Tokens are
// read by hand rather than with the scanf family, so that an out-of-range
// count is refused instead of being undefined, and the numbers do not depend
// on the locale.
#include "PolyClip.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace hvs {

namespace {

// After a complete token, Next has consumed just the one whitespace character behind it, so
// whatever follows the last number stays in the stream for the caller.
class TokenReader {
public:
    explicit TokenReader(std::FILE* fp_) : fp(fp_) {}

    // The next whitespace-separated token; false at the end of the stream or
    // for a token longer than any number needs.
    bool Next(std::string& token, bool& tooLong) {
        token.clear();
        tooLong = false;
        int ch;
        while ((ch = std::fgetc(fp)) != EOF && IsSpace(ch)) {
        }
        while (ch != EOF && !IsSpace(ch)) {
            // The test comes before the append, so 64 characters pass and the 65th stops the read,
            // with the stream left in the middle of the token.
            if (token.size() >= kMaxToken) {
                tooLong = true;
                return false;
            }
            token.push_back(static_cast<char>(ch));
            ch = std::fgetc(fp);
        }
        return !token.empty();
    }

private:
    // A fixed set of characters, since the answer of std::isspace can change with the locale.
    static bool IsSpace(int ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
    }
    static constexpr size_t kMaxToken = 64;
    std::FILE* fp;
};

// Turns tokens into checked numbers. Every failure goes through Fail, so a caller that gets false
// can simply return false: the message is already stored.
class ListReader {
public:
    ListReader(std::FILE* fp, std::string* error_) : tokens(fp), error(error_) {}

    bool Int(int& value, const std::string& what) {
        if (!Token(what))
            return false;
        const char* end = token.data() + token.size();
        auto [ptr, ec] = std::from_chars(token.data(), end, value);
        // from_chars stops at the first character it cannot use, so the test of ptr refuses
        // '12abc'. It takes no plus sign either, so '+5' is refused as a count.
        if (ec != std::errc() || ptr != end)
            return Fail(what + ": '" + token + "' is not an integer in range");
        return true;
    }

    bool Double(double& value, const std::string& what) {
        if (!Token(what))
            return false;
        const char* begin = token.data();
        const char* end = begin + token.size();
        // Token succeeds only with at least one character, so *begin can be read. A lone '+'
        // leaves an empty range, which from_chars reports as an error.
        if (*begin == '+')
            ++begin; // from_chars takes no plus sign
        auto [ptr, ec] = std::from_chars(begin, end, value);
        // from_chars parses 'inf' and 'nan' without an error, hence the separate isfinite test.
        if (ec != std::errc() || ptr != end || !std::isfinite(value))
            return Fail(what + ": '" + token + "' is not a finite number");
        return true;
    }

    // Returns false in every case, so that a caller can report and leave in one statement. Without
    // an error string the message is dropped.
    bool Fail(const std::string& message) {
        if (error)
            *error = message;
        return false;
    }

private:
    bool Token(const std::string& what) {
        bool tooLong = false;
        if (tokens.Next(token, tooLong))
            return true;
        return Fail(tooLong ? what + ": token too long" : what + ": unexpected end of input");
    }

    TokenReader tokens;
    std::string token;
    std::string* error;
};

struct ReadContour {
    int hole = 0;
    std::vector<tagGPOINT> vertices;
};

// Moves what was read into C heap blocks.
bool ToContourList(const std::vector<ReadContour>& read, tagGCONTOURLIST& list) {
    // The list must be zeroed on entry. When an allocation fails, the blocks made so far stay in
    // it and the caller has to free them.
    size_t n = read.size();
    // At least one element is requested, because malloc(0) may return null and the test below
    // would take that for a failure.
    list.holeFlags = static_cast<int*>(std::malloc(sizeof(int) * std::max<size_t>(n, 1)));
    list.contours = static_cast<tagGCONTOUR*>(std::malloc(sizeof(tagGCONTOUR) * std::max<size_t>(n, 1)));
    if (list.holeFlags == nullptr || list.contours == nullptr)
        return false;
    for (size_t i = 0; i < n; ++i) {
        size_t count = read[i].vertices.size();
        tagGPOINT* vertices = nullptr;
        if (count > 0) {
            vertices = static_cast<tagGPOINT*>(std::malloc(sizeof(tagGPOINT) * count));
            if (vertices == nullptr)
                return false;
            std::memcpy(vertices, read[i].vertices.data(), sizeof(tagGPOINT) * count);
        }
        list.holeFlags[i] = read[i].hole;
        list.contours[i] = tagGCONTOUR{static_cast<int>(count), vertices};
        // The count rises only once entry i is filled, so if a later contour fails it covers just
        // the entries whose pointers are initialised.
        list.numContours = static_cast<int>(i + 1);
    }
    // An empty list is handed out with null pointers; numContours is still 0 from the reset in
    // GReadContourList.
    if (n == 0) {
        std::free(list.holeFlags);
        std::free(list.contours);
        list.holeFlags = nullptr;
        list.contours = nullptr;
    }
    return true;
}

// Everything is read into vectors first, so a syntax error part way leaves the list untouched.
// Without hole flags, '1 3 0 0 4 0 4 3' is one contour with the vertices (0,0), (4,0) and (4,3).
bool ReadList(std::FILE* fp, int readHoleFlags, tagGCONTOURLIST& list, std::string* error) {
    ListReader in(fp, error);
    int contours = 0;
    if (!in.Int(contours, "contour count"))
        return false;
    if (contours < 0)
        return in.Fail("contour count: " + std::to_string(contours) + " is negative");
    // Storage grows with what the stream really holds, never with a count.
    std::vector<ReadContour> read;
    for (int c = 0; c < contours; ++c) {
        std::string where = "contour " + std::to_string(c + 1);
        int vertices = 0;
        if (!in.Int(vertices, where + " vertex count"))
            return false;
        if (vertices < 0)
            return in.Fail(where + " vertex count: " + std::to_string(vertices) + " is negative");
        ReadContour contour;
        if (readHoleFlags && !in.Int(contour.hole, where + " hole flag"))
            return false;
        for (int v = 0; v < vertices; ++v) {
            tagGPOINT p;
            std::string vertex = where + " vertex " + std::to_string(v + 1);
            if (!in.Double(p.x, vertex + " x") || !in.Double(p.y, vertex + " y"))
                return false;
            contour.vertices.push_back(p);
        }
        read.push_back(std::move(contour));
    }
    if (!ToContourList(read, list)) {
        GFreeContourList(&list);
        return in.Fail("out of memory");
    }
    return true;
}

void WriteValue(std::FILE* fp, double v, char after) {
    // "% .15f" without the locale: a space stands where a minus sign would.
    char buffer[400];
    // The largest double has 309 digits before the point; with sign, point and 15 decimals that
    // makes 326 characters, so the buffer holds any value.
    char* at = buffer;
    if (!std::signbit(v) || std::isnan(v))
        *at++ = ' ';
    // One byte is held back for the character in after, which is added without a further check.
    // 1.5 is written as a space and 1.500000000000000.
    auto [end, ec] = std::to_chars(at, buffer + sizeof buffer - 1, v, std::chars_format::fixed, 15);
    if (ec != std::errc())
        end = at;
    *end++ = after;
    std::fwrite(buffer, 1, static_cast<size_t>(end - buffer), fp);
}

} // namespace

// The old content of the list is overwritten, not freed, so it must not own blocks on entry.
// Failed allocations in the vectors and strings arrive as exceptions and end in the same false
// return as a syntax error.
bool GReadContourList(std::FILE* fp, int readHoleFlags, tagGCONTOURLIST* list, std::string* error) {
    *list = tagGCONTOURLIST{0, nullptr, nullptr};
    if (fp == nullptr) {
        if (error)
            *error = "no input stream";
        return false;
    }
    try {
        if (ReadList(fp, readHoleFlags, *list, error))
            return true;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "out of memory";
    } catch (const std::length_error&) {
        if (error)
            *error = "out of memory";
    }
    // Reached both when ReadList returns false and after a caught exception. The reset at the top
    // gives this call valid fields even if nothing was allocated.
    GFreeContourList(list);
    return false;
}

// GReadContourList can read this back only if told the same about hole flags, as the text does not
// say whether they are present. With 15 decimals, magnitudes below 5e-16 come out as zero.
void GWriteContourList(std::FILE* fp, int writeHoleFlags, const tagGCONTOURLIST* list) {
    std::fprintf(fp, "%d\n", list->numContours);
    for (int c = 0; c < list->numContours; ++c) {
        const tagGCONTOUR& contour = list->contours[c];
        std::fprintf(fp, "%d\n", contour.numVertices);
        // A list without a holeFlags array still gets its flag line, written as 0, so the layout
        // stays the one the reader expects.
        if (writeHoleFlags)
            std::fprintf(fp, "%d\n", list->holeFlags ? list->holeFlags[c] : 0);
        for (int v = 0; v < contour.numVertices; ++v) {
            WriteValue(fp, contour.vertices[v].x, ' ');
            WriteValue(fp, contour.vertices[v].y, '\n');
        }
    }
}

} // namespace hvs
