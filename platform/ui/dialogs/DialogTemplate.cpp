/*
 * Converts dialog templates between their packed binary layout, classic or extended, and a
 * DialogTemplateModel. Reading runs through a TemplateCursor whose position and first error are
 * shared by the Read functions, so these have to be called in the layout's field order: header,
 * menu, class, caption, font, items. Writing goes through a TemplateWriter in that same order, and
 * a change to one side needs its match on the other. LoadDialogTemplate finds a dialog resource
 * and accepts either a DialogResource structure, recognised by size and signature, or a binary
 * block. Strings are UTF-8 in the model and UTF-16 in the block.
 */
#include <platform/ui/DialogTemplate.h>

#include <platform/base/Endian.h>

#include <cstring>

namespace plat {

namespace {

// Pairs a class atom with its name. The table is used both ways: atom to name when reading, name
// to atom when writing.
struct PredefinedClass {
    unsigned atom;
    const char* name;
};

constexpr PredefinedClass kPredefinedClasses[] = {
    {0x80, "BUTTON"},  {0x81, "EDIT"},      {0x82, "STATIC"},
    {0x83, "LISTBOX"}, {0x84, "SCROLLBAR"}, {0x85, "COMBOBOX"},
};

// Folds ASCII letters only, so the result does not depend on the locale. Both strings have to end
// together; otherwise "EDIT" would match "EDITOR".
bool SameClassName(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        const auto x = char(a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : a[i]);
        const auto y = char(b[i] >= 'a' && b[i] <= 'z' ? b[i] - 32 : b[i]);
        if (x != y)
            return false;
    }
    return a[i] == 0 && i == b.size();
}

// Picks the shortest form for the code point: 0x20AC falls in the three-byte range and becomes E2
// 82 AC. String has already replaced lone surrogates, so none arrive from there.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Next code point of a UTF-8 string; a malformed byte stands for itself as
// U+FFFD so that writing never loops.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // The caller guarantees i < s.size(). At least this byte is consumed whatever follows, which
    // is what lets the loop in TemplateWriter::String end.
    const auto b = uint8_t(s[i++]);
    if (b < 0x80)
        return b;
    // The lead byte tells how many continuation bytes follow; -1 marks a continuation byte
    // standing where a lead byte should be.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + size_t(extra) > s.size())
        return 0xFFFD;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three extra bytes.
    uint32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto t = uint8_t(s[i]);
        // i stays on the offending byte, so it is read again as the start of the next character:
        // C3 41 gives U+FFFD and then "A".
        if ((t & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (t & 0x3F);
        ++i;
    }
    return c;
}

// Reads the block front to back; every read checks the room left, so the
// first short field fails the whole template.
class TemplateCursor {
public:
    // Borrows the block without copying it, so the data has to outlive the cursor.
    TemplateCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Keeps the first reason and ignores later ones, since a failure deep in a field is often
    // reported again by its callers. Returns false so that a reader can fail in one statement.
    bool Fail(const char* why) {
        if (error_.empty())
            error_ = why;
        return false;
    }
    const std::string& Error() const { return error_; }
    size_t Offset() const { return pos_; }

    bool Word(uint16_t& v) {
        // pos_ never passes size_, so the subtraction cannot wrap. Comparing the room left also
        // avoids an overflow that adding to the position could bring.
        if (size_ - pos_ < 2)
            return Fail("the template ends inside a field");
        v = ReadLE16(data_ + pos_);
        pos_ += 2;
        return true;
    }
    bool Short(int16_t& v) {
        uint16_t w;
        if (!Word(w))
            return false;
        v = int16_t(w);
        return true;
    }
    bool Dword(uint32_t& v) {
        if (size_ - pos_ < 4)
            return Fail("the template ends inside a field");
        v = ReadLE32(data_ + pos_);
        pos_ += 4;
        return true;
    }
    bool Byte(uint8_t& v) {
        if (pos_ >= size_)
            return Fail("the template ends inside a field");
        v = data_[pos_++];
        return true;
    }
    // A length of 0 succeeds and leaves out empty.
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        if (size_ - pos_ < n)
            return Fail("creation data runs past the end of the template");
        out.assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return true;
    }
    // A terminated UTF-16 string, converted to UTF-8 (a lone surrogate
    // becomes U+FFFD).
    bool String(std::string& out) {
        out.clear();
        for (;;) {
            uint16_t u;
            if (!Word(u))
                return Fail("a string runs past the end of the template");
            if (u == 0)
                return true;
            uint32_t c = u;
            // A high surrogate is joined with the unit after it if that is a low one: D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The room is checked first because
            // this peek bypasses Word.
            if (u >= 0xD800 && u < 0xDC00 && size_ - pos_ >= 2) {
                const uint16_t low = ReadLE16(data_ + pos_);
                if (low >= 0xDC00 && low < 0xE000) {
                    pos_ += 2;
                    c = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    // The unit after the lone surrogate has not been consumed, so the next round
                    // reads it as a character of its own.
                    c = 0xFFFD;
                }
            } else if (u >= 0xD800 && u < 0xE000) {
                c = 0xFFFD;
            }
            AppendUtf8(out, c);
        }
    }
    // 0x0000: none; 0xFFFF and a word: an ordinal; else a string.
    bool Name(TemplateName& out) {
        out = {};
        if (size_ - pos_ < 2)
            return Fail("the template ends inside a name");
        // Peeks without moving, because in the string case this word is already the first
        // character and String has to read it again.
        const uint16_t first = ReadLE16(data_ + pos_);
        if (first == 0) {
            pos_ += 2;
            return true;
        }
        if (first == 0xFFFF) {
            pos_ += 2;
            uint16_t ordinal;
            if (!Word(ordinal))
                return false;
            out.ordinal = ordinal;
            return true;
        }
        return String(out.text);
    }
    bool AlignDword() {
        // Rounds the offset from the start of the template, not the memory address, up to a
        // multiple of 4: 18 becomes 20, and 20 stays.
        const size_t aligned = (pos_ + 3) & ~size_t(3);
        if (aligned > size_)
            return Fail("the template ends before an item");
        pos_ = aligned;
        return true;
    }
    bool AlignWord() {
        if (pos_ & 1) {
            if (pos_ >= size_)
                return Fail("the template ends inside a field");
            ++pos_;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    // Invariant: pos_ <= size_. The room checks rely on it, so a new reader has to test before it
    // advances.
    size_t pos_ = 0;
    std::string error_;
};

// Turns an atom into its class name, so the model holds classes by name however the template
// stored them. An atom outside the table fails the template.
bool ReadItemClass(TemplateCursor& in, std::string& className) {
    TemplateName name;
    if (!in.Name(name))
        return false;
    if (name.IsOrdinal()) {
        className = PredefinedClassName(unsigned(name.ordinal));
        if (className.empty())
            return in.Fail("an item names an unknown predefined class");
    } else {
        className = name.text;
    }
    return true;
}

// The part both layouts share: class, text, then a word giving the number of creation data bytes
// that follow.
bool ReadItemTail(TemplateCursor& in, DialogItemModel& item) {
    if (!ReadItemClass(in, item.className) || !in.Name(item.text))
        return false;
    uint16_t extra;
    if (!in.Word(extra))
        return false;
    return in.Bytes(extra, item.creationData);
}

// Classic order: style before extended style, and a 16-bit id, read into a local because the
// model's id is 32 bits wide.
bool ReadClassicItem(TemplateCursor& in, DialogItemModel& item) {
    uint16_t id;
    if (!in.AlignDword() || !in.Dword(item.style) || !in.Dword(item.exStyle) || !in.Short(item.x) ||
        !in.Short(item.y) || !in.Short(item.cx) || !in.Short(item.cy) || !in.Word(id))
        return false;
    item.id = id;
    return ReadItemTail(in, item);
}

// The extended layout puts the help id first, swaps the two style fields and has a 32-bit id.
// Swapping the reads would still succeed, but with the styles exchanged.
bool ReadExtendedItem(TemplateCursor& in, DialogItemModel& item) {
    if (!in.AlignDword() || !in.Dword(item.helpId) || !in.Dword(item.exStyle) || !in.Dword(item.style) ||
        !in.Short(item.x) || !in.Short(item.y) || !in.Short(item.cx) || !in.Short(item.cy) ||
        !in.Dword(item.id))
        return false;
    return ReadItemTail(in, item);
}

// The && chain runs left to right, so its order is the order of the fields in the block, and it
// stops at the first short one.
bool ReadClassicHeader(TemplateCursor& in, DialogTemplateModel& out, uint16_t& count) {
    return in.Dword(out.style) && in.Dword(out.exStyle) && in.Word(count) && in.Short(out.x) &&
           in.Short(out.y) && in.Short(out.cx) && in.Short(out.cy);
}

bool ReadExtendedHeader(TemplateCursor& in, DialogTemplateModel& out, uint16_t& count) {
    uint16_t version, signature;
    // The signature is read just to move past it; ReadDialogTemplate has already tested it to
    // choose this layout.
    if (!in.Word(version) || !in.Word(signature))
        return false;
    if (version != 1)
        return in.Fail("the extended template has a version other than 1");
    return in.Dword(out.helpId) && in.Dword(out.exStyle) && in.Dword(out.style) && in.Word(count) &&
           in.Short(out.x) && in.Short(out.y) && in.Short(out.cx) && in.Short(out.cy);
}

// The font fields exist only when the style has DS_SETFONT, so the header has to be read first.
// Without the flag nothing is consumed and the items follow directly. Weight, italic and character
// set are present in the extended layout alone.
bool ReadFont(TemplateCursor& in, DialogTemplateModel& out) {
    if (!(out.style & DS_SETFONT))
        return true;
    if (!in.Word(out.pointSize))
        return false;
    if (out.extended) {
        uint8_t italic;
        if (!in.Word(out.weight) || !in.Byte(italic) || !in.Byte(out.charSet))
            return false;
        out.italic = italic != 0;
    }
    return in.String(out.face);
}

// Writes the published layout little-endian.
class TemplateWriter {
public:
    void Word(uint16_t v) {
        const size_t at = bytes_.size();
        // The address is taken after the resize, which may move the buffer.
        bytes_.resize(at + 2);
        WriteLE16(&bytes_[at], v);
    }
    void Dword(uint32_t v) {
        const size_t at = bytes_.size();
        bytes_.resize(at + 4);
        WriteLE32(&bytes_[at], v);
    }
    void String(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            uint32_t c = NextCodePoint(s, i);
            if (c >= 0x10000) {
                // Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is
                // 0xF600, whose high bits 0x3D give D83D and whose low bits 0x200 give DE00.
                c -= 0x10000;
                Word(uint16_t(0xD800 + (c >> 10)));
                Word(uint16_t(0xDC00 + (c & 0x3FF)));
            } else {
                Word(uint16_t(c));
            }
        }
        Word(0);
    }
    // Writes the three forms that TemplateCursor::Name tells apart: an ordinal after 0xFFFF, a
    // single 0 for nothing, or a terminated string.
    void Name(const TemplateName& name) {
        if (name.IsOrdinal()) {
            Word(0xFFFF);
            Word(uint16_t(name.ordinal));
        } else if (name.text.empty()) {
            Word(0);
        } else {
            String(name.text);
        }
    }
    // A predefined class is written as its atom whatever its case, so "button" comes back as
    // "BUTTON" when the template is read. Other names are written as strings.
    void ClassName(const std::string& name) {
        for (const auto& c : kPredefinedClasses)
            if (SameClassName(c.name, name)) {
                Word(0xFFFF);
                Word(uint16_t(c.atom));
                return;
            }
        String(name);
    }
    void Bytes(const std::vector<uint8_t>& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Pads relative to the start of the output, matching the reader, which skips these bytes
    // without looking at them.
    void AlignDword() {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
    }
    // Moves the bytes out, so this has to be the last call on the writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Has to keep the field order of ReadClassicItem and ReadExtendedItem. The padding comes before
// the item, so none is added after the last one.
void WriteItem(TemplateWriter& w, const DialogItemModel& item, bool extended) {
    w.AlignDword();
    if (extended) {
        w.Dword(item.helpId);
        w.Dword(item.exStyle);
        w.Dword(item.style);
    } else {
        w.Dword(item.style);
        w.Dword(item.exStyle);
    }
    // The cast keeps the bit pattern, so a negative coordinate survives: -1 is stored as 0xFFFF,
    // and Short turns it back into -1.
    for (int16_t v : {item.x, item.y, item.cx, item.cy})
        w.Word(uint16_t(v));
    if (extended)
        w.Dword(item.id);
    else
        w.Word(uint16_t(item.id));
    w.ClassName(item.className);
    w.Name(item.text);
    w.Word(uint16_t(item.creationData.size()));
    w.Bytes(item.creationData);
}

} // namespace

// An unknown atom gives an empty string, not null; ReadItemClass relies on that to detect it.
const char* PredefinedClassName(unsigned atom) {
    for (const auto& c : kPredefinedClasses)
        if (c.atom == atom)
            return c.name;
    return "";
}

// Parses into a local model and moves it to out at the end, so a failure leaves out unchanged.
// error may be null and is written only on failure. Bytes after the last item are ignored.
bool ReadDialogTemplate(const void* data, size_t size, DialogTemplateModel& out, std::string* error) {
    DialogTemplateModel model;
    if (data == nullptr) {
        if (error)
            *error = "no template";
        return false;
    }
    TemplateCursor in(static_cast<const uint8_t*>(data), size);
    // A second word of 0xFFFF marks the extended layout; in a classic template the same place
    // holds the upper half of the style. The size test keeps this early read inside the block.
    model.extended = size >= 4 && ReadLE16(static_cast<const uint8_t*>(data) + 2) == 0xFFFF;
    uint16_t count = 0;
    bool ok = (model.extended ? ReadExtendedHeader(in, model, count) : ReadClassicHeader(in, model, count)) &&
              in.Name(model.menu) && in.Name(model.className) && in.String(model.caption) &&
              ReadFont(in, model);
    // Each item takes at least 24 bytes, so a count the block cannot hold
    // fails before anything is reserved for it.
    if (ok && size_t(count) * 24 > size - in.Offset())
        ok = in.Fail("the template claims more items than it holds");
    // ok is part of the condition, so the first item that fails ends the loop and its error is the
    // one returned.
    for (uint16_t i = 0; ok && i < count; ++i) {
        DialogItemModel item;
        ok = model.extended ? ReadExtendedItem(in, item) : ReadClassicItem(in, item);
        if (ok)
            model.items.push_back(std::move(item));
    }
    if (!ok) {
        if (error)
            *error = in.Error();
        return false;
    }
    out = std::move(model);
    return true;
}

std::vector<uint8_t> WriteDialogTemplate(const DialogTemplateModel& model) {
    TemplateWriter w;
    if (model.extended) {
        // The version comes before the 0xFFFF signature, which puts the signature in the second
        // word, where ReadDialogTemplate looks for it.
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(model.helpId);
        w.Dword(model.exStyle);
        w.Dword(model.style);
    } else {
        w.Dword(model.style);
        w.Dword(model.exStyle);
    }
    w.Word(uint16_t(model.items.size()));
    for (int16_t v : {model.x, model.y, model.cx, model.cy})
        w.Word(uint16_t(v));
    w.Name(model.menu);
    w.Name(model.className);
    w.String(model.caption);
    // Tests the same flag as ReadFont. A face in the model without DS_SETFONT is not written,
    // since the reader would take it for the start of the items.
    if (model.style & DS_SETFONT) {
        w.Word(model.pointSize);
        if (model.extended) {
            w.Word(model.weight);
            // Italic and character set are two single bytes, written as one little-endian word
            // with italic first: italic with character set 0x80 is 0x8001, stored as 01 80.
            w.Word(uint16_t((model.italic ? 1 : 0) | (model.charSet << 8)));
        }
        w.String(model.face);
    }
    for (const auto& item : model.items)
        WriteItem(w, item, model.extended);
    return w.Take();
}

// Copies the strings into the model, with null pointers becoming empty ones, so the model does not
// depend on the resource afterwards.
DialogTemplateModel ModelFromResource(const DialogResource& dialog) {
    constexpr uint32_t kVisible = 0x10000000; // as a resource compiler makes every control
    DialogTemplateModel model;
    model.style = dialog.style;
    model.exStyle = dialog.exStyle;
    model.x = dialog.x;
    model.y = dialog.y;
    model.cx = dialog.cx;
    model.cy = dialog.cy;
    model.caption = dialog.caption ? dialog.caption : "";
    if (dialog.className)
        model.className.text = dialog.className;
    if (dialog.face) {
        // Naming a face implies the flag; without it WriteDialogTemplate would leave the font out.
        model.style |= DS_SETFONT;
        model.face = dialog.face;
        model.pointSize = dialog.pointSize;
    }
    // A null control array gives a dialog without items, whatever count says.
    for (size_t i = 0; dialog.controls && i < dialog.count; ++i) {
        const DialogControl& c = dialog.controls[i];
        DialogItemModel item;
        item.className = c.className ? c.className : "";
        item.text.text = c.text ? c.text : "";
        item.id = uint32_t(c.id);
        item.style = c.style | kVisible;
        item.exStyle = c.exStyle;
        item.x = c.x;
        item.y = c.y;
        item.cx = c.cx;
        item.cy = c.cy;
        model.items.push_back(std::move(item));
    }
    return model;
}

bool LoadDialogTemplate(ModuleHandle module, const char* name, DialogTemplateModel& out) {
    // A name whose pointer value is below 0x10000 is an integer id in disguise and must not be
    // read as a string.
    const uintptr_t asId = reinterpret_cast<uintptr_t>(name);
    const ResourceEntry* entry = asId < 0x10000 ? FindResource(module, ResourceType::Dialog, unsigned(asId))
                                                : FindResource(module, ResourceType::Dialog, name);
    if (entry == nullptr || entry->data == nullptr)
        return false;
    // The size alone proves nothing, since a binary template may happen to be just as long; the
    // signature settles it. Checking the size first keeps the signature read within the entry.
    if (entry->size == sizeof(DialogResource)) {
        uint32_t signature;
        std::memcpy(&signature, entry->data, sizeof signature);
        if (signature == kDialogResourceSignature) {
            out = ModelFromResource(*static_cast<const DialogResource*>(entry->data));
            return true;
        }
    }
    // Anything else is parsed as a binary template. The caller learns that it failed, but not the
    // reason.
    return ReadDialogTemplate(entry->data, entry->size, out);
}

} // namespace plat
