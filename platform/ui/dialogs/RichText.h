// The document behind the rich edit control: characters (code points; every
// position counts characters), runs of character formats and paragraphs with
// their formats. Formats are interned, equal neighbouring runs merge, and an
// append at the end touches only the last run and paragraph, so writing a
// long report piece by piece costs amortised constant time per character.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::rich {

inline constexpr size_t kMostTabStops = 32;

struct CharStyle {
    uint32_t effects = 0x40000000; // automatic colour
    int32_t height = 200;          // twips
    int32_t offset = 0;            // twips, positive raises
    uint32_t color = 0;
    uint8_t charSet = 0;
    uint8_t pitchAndFamily = 0;
    uint16_t weight = 0;
    std::string face = "Arial";

    bool operator==(const CharStyle&) const = default;
};

struct ParaStyle {
    uint16_t numbering = 0;
    int32_t startIndent = 0;
    int32_t rightIndent = 0;
    int32_t offset = 0;
    uint16_t alignment = 1; // left
    std::vector<int32_t> tabs;

    bool operator==(const ParaStyle&) const = default;
};

// The characters as code points, held one byte each while every one is
// below 256, two while below 65,536 and four beyond, widened when a wider one
// arrives: a long report of plain text holds about its length, not four
// times it.
class CodePoints {
public:
    size_t size() const { return width_ == 1 ? narrow_.size() : width_ == 2 ? middle_.size() : wide_.size(); }
    bool empty() const { return size() == 0; }
    char32_t operator[](size_t i) const {
        return width_ == 1 ? narrow_[i] : width_ == 2 ? char32_t(middle_[i]) : wide_[i];
    }
    // pos <= size(); at size() the text is appended.
    void Insert(size_t pos, const std::u32string& text);
    void Erase(size_t pos, size_t count);
    void Clear();
    // How many of [from, to) are c.
    size_t Count(char32_t c, size_t from, size_t to) const;

private:
    template <class F> decltype(auto) Visit(F f) const {
        return width_ == 1 ? f(narrow_) : width_ == 2 ? f(middle_) : f(wide_);
    }
    template <class F> void Change(F f) {
        if (width_ == 1)
            f(narrow_);
        else if (width_ == 2)
            f(middle_);
        else
            f(wide_);
    }
    void Widen(int width);

    int width_ = 1;
    std::vector<uint8_t> narrow_;
    std::vector<char16_t> middle_;
    std::vector<char32_t> wide_;
};

// A stretch of characters in one style.
struct Run {
    size_t length;
    uint32_t style; // index into the document's styles
};

class RichText {
public:
    RichText();

    size_t Length() const { return text_.size(); }
    const CodePoints& Text() const { return text_; }
    const std::vector<Run>& CharRuns() const { return runs_; }
    const std::vector<Run>& Paragraphs() const { return paras_; }
    const CharStyle& CharStyleOf(uint32_t index) const { return charStyles_[index]; }
    const ParaStyle& ParaStyleOf(uint32_t index) const { return paraStyles_[index]; }

    // Replaces [from, to) (clamped) by `text` (UTF-8; CR LF and LF become
    // the paragraph mark CR) in `style`. Returns the characters inserted.
    size_t Replace(size_t from, size_t to, std::string_view text, const CharStyle& style);
    void Clear();

    // Applies the fields of `style` chosen by `apply` to [from, to).
    template <class Apply> void ChangeChars(size_t from, size_t to, Apply apply) {
        ClampRange(from, to);
        if (from == to)
            return;
        SplitRunsAt(from);
        SplitRunsAt(to);
        RunsChanged();
        LayoutChangedFrom(0);
        size_t pos = 0;
        for (auto& run : runs_) {
            if (pos >= from && pos < to) {
                CharStyle s = charStyles_[run.style];
                apply(s);
                run.style = InternChar(s);
            }
            pos += run.length;
        }
        MergeRuns(runs_);
    }
    // The same for the paragraphs that [from, to] touches.
    template <class Apply> void ChangeParas(size_t from, size_t to, Apply apply) {
        ClampRange(from, to);
        LayoutChangedFrom(0);
        size_t pos = 0;
        for (size_t i = 0; i < paras_.size(); ++i) {
            const size_t end = pos + paras_[i].length;
            const bool last = i + 1 == paras_.size();
            if ((end > from || last) && (pos <= to)) {
                ParaStyle s = paraStyles_[paras_[i].style];
                apply(s);
                paras_[i].style = InternPara(s);
            }
            pos = end;
            if (pos > to)
                break;
        }
    }

    // The style of the character at pos (the one before it at the end).
    const CharStyle& CharStyleAt(size_t pos) const;
    const ParaStyle& ParaStyleAt(size_t pos) const;

    // [from, to) as UTF-8 text, paragraph marks as CR LF.
    std::string PlainText(size_t from, size_t to) const;
    // [from, to) as RTF.
    std::string Rtf(size_t from, size_t to) const;
    // Reads RTF (groups, the font and colour tables, character effects,
    // sizes, colours, offsets, paragraph alignment, indents and tab stops,
    // \uN and \'hh characters) into an empty document, character formats
    // starting from `base`. False for text that is not RTF; unknown control
    // words and destinations are skipped.
    bool ReadRtf(std::string_view rtf, const CharStyle& base);
    // Copies `other` in at `pos` with its formats.
    void Insert(size_t pos, const RichText& other);

    // The first and one-past-last character of the paragraph holding pos.
    void ParagraphAround(size_t pos, size_t& start, size_t& end) const;
    // The index of that paragraph, and the span of paragraph `index`.
    size_t ParagraphIndexAt(size_t pos) const;
    void ParagraphSpan(size_t index, size_t& start, size_t& end) const;
    // The index of the run holding pos (the last one at the end; 0 without
    // runs) and where that run starts.
    size_t RunAt(size_t pos, size_t& start) const;

    // The first paragraph whose characters or formats changed since the
    // last TakeChangedParagraphs (every paragraph from it on may lay out
    // differently); SIZE_MAX when none did. A view keeping the heights of
    // laid-out paragraphs asks this before it trusts them.
    size_t TakeChangedParagraphs() {
        const size_t from = changedFrom_;
        changedFrom_ = SIZE_MAX;
        return from;
    }

private:
    void ClampRange(size_t& from, size_t& to) const;
    uint32_t InternChar(const CharStyle& style);
    uint32_t InternPara(const ParaStyle& style);
    void SplitRunsAt(size_t pos);
    static void MergeRuns(std::vector<Run>& runs);
    void EraseRange(size_t from, size_t to);
    void InsertAt(size_t pos, const std::u32string& text, uint32_t style);
    void RunsChanged() { runIndexValid_ = false; }
    void ParasChanged() { paraIndexValid_ = false; }
    void LayoutChangedFrom(size_t paragraph) { changedFrom_ = std::min(changedFrom_, paragraph); }
    const std::vector<size_t>& RunStarts() const;
    const std::vector<size_t>& ParaStarts() const;

    CodePoints text_;
    std::vector<Run> runs_;  // sums to Length()
    std::vector<Run> paras_; // sums to Length(); every one but the last ends with CR
    std::vector<CharStyle> charStyles_;
    std::vector<ParaStyle> paraStyles_;
    uint32_t lastChar_ = 0; // the style interned last, tried first
    // Where each run and paragraph starts, so a position finds its run or
    // paragraph by a binary search: kept up by appends, rebuilt on demand
    // after any other change.
    mutable std::vector<size_t> runStarts_, paraStarts_;
    mutable bool runIndexValid_ = true, paraIndexValid_ = true;
    size_t changedFrom_ = 0;
};

// UTF-8 to code points (a malformed byte becomes U+FFFD) and back.
std::u32string DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);

} // namespace plat::rich
