/*
 * Checks reading, writing and loading of dialog templates in their classic and extended binary
 * forms. A classic template laid out byte by byte is the base: it is read into a model and written
 * back to the same bytes, cut short at each length, and damaged in chosen places. The extended
 * form goes from model to bytes and back. The last test loads templates by number or name from a
 * registered module, both from C++ tables and from raw bytes.
 */
#include <platform/ui/DialogTemplate.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace plat {
namespace {

// A classic template written out by hand in the published layout: a
// captioned dialog with an 8-point font and two items, an EDIT by atom and a
// custom class by name with two bytes of creation data.
std::vector<uint8_t> HandMadeClassic() {
    std::vector<uint8_t> b;
    auto word = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto dword = [&](uint32_t v) {
        word(uint16_t(v));
        word(uint16_t(v >> 16));
    };
    auto str = [&](const char16_t* s) {
        for (; *s; ++s)
            word(*s);
        word(0);
    };
    auto align = [&] {
        while (b.size() % 4)
            b.push_back(0);
    };
    dword(0x80C800C0); // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
    dword(0);
    // The item count, at byte offset 8, where a later test overwrites it.
    word(2);
    for (uint16_t v : {10, 20, 200, 100})
        word(v);
    word(0);                      // no menu
    word(0);                      // the dialog class
    str(u"Caf\u00e9 \U0001F600"); // caption with a two-byte and a four-byte character
    // Size and face are present because the style has DS_SETFONT.
    word(8);
    str(u"MS Shell Dlg");
    // The header ends at byte 66, so two zeros are added and the first item starts at 68.
    align();
    dword(0x50810080); // the edit
    dword(0x200);
    for (uint16_t v : {7, 9, 100, 14})
        word(v);
    word(1001);
    // 0xFFFF says that an atom or ordinal follows in place of a string.
    word(0xFFFF);
    word(0x81);
    str(u"start");
    word(0);
    // Adds nothing here: the edit ends at byte 104, already a multiple of 4.
    align();
    dword(0x50000000);
    dword(0);
    for (uint16_t v : {7, 30, 50, 12})
        word(v);
    word(0xFFFF); // id -1 as the classic form keeps it
    str(u"HV_Gauge");
    word(0xFFFF);
    word(300); // an ordinal text
    // Length of the creation data, not counting this word. Nothing follows the two bytes, so a cut
    // at the end loses data the template has promised.
    word(2);
    b.push_back(0xAB);
    b.push_back(0xCD);
    return b;
}

TEST(DialogTemplate, ReadsTheClassicLayout) {
    const std::vector<uint8_t> bytes = HandMadeClassic();
    DialogTemplateModel t;
    std::string error;
    ASSERT_TRUE(ReadDialogTemplate(bytes.data(), bytes.size(), t, &error)) << error;
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.style, 0x80C800C0u);
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.cy, 100);
    EXPECT_TRUE(t.menu.Empty());
    EXPECT_TRUE(t.className.Empty());
    // The model holds UTF-8: the accented letter takes two bytes, and the surrogate pair becomes
    // one four-byte character.
    EXPECT_EQ(t.caption, "Caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.face, "MS Shell Dlg");
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].className, "EDIT");
    EXPECT_EQ(t.items[0].id, 1001u);
    EXPECT_EQ(t.items[0].exStyle, 0x200u);
    EXPECT_EQ(t.items[0].text.text, "start");
    EXPECT_EQ(t.items[1].className, "HV_Gauge");
    EXPECT_EQ(t.items[1].id, 0xFFFFu);
    EXPECT_EQ(t.items[1].text.ordinal, 300);
    EXPECT_EQ(t.items[1].creationData, (std::vector<uint8_t>{0xAB, 0xCD}));
    // The writer gives the same bytes back.
    EXPECT_EQ(WriteDialogTemplate(t), bytes);
}

TEST(DialogTemplate, ExtendedFormRoundTrips) {
    DialogTemplateModel t;
    t.extended = true;
    t.helpId = 77;
    t.style = DS_SETFONT | DS_MODALFRAME;
    t.cx = 120;
    t.cy = 60;
    t.menu.ordinal = 5;
    t.className.text = "MyDialogClass";
    t.caption = "Odd";
    t.pointSize = 9;
    t.weight = 700;
    t.italic = true;
    t.charSet = 134;
    t.face = "宋体";
    for (int i = 0; i < 3; ++i) {
        DialogItemModel item;
        item.className = i ? "button" : "ListBox";
        item.text.text = std::string(size_t(i + 1), 'x'); // odd and even lengths move the alignment
        // Wider than 16 bits, which the classic form could not hold.
        item.id = 0x12345u + uint32_t(i);
        item.helpId = uint32_t(i);
        item.creationData.assign(size_t(i), uint8_t(i));
        t.items.push_back(item);
    }
    const std::vector<uint8_t> bytes = WriteDialogTemplate(t);
    DialogTemplateModel back;
    ASSERT_TRUE(ReadDialogTemplate(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back.extended);
    EXPECT_EQ(back.helpId, 77u);
    EXPECT_EQ(back.menu.ordinal, 5);
    EXPECT_EQ(back.className.text, "MyDialogClass");
    EXPECT_EQ(back.weight, 700);
    EXPECT_TRUE(back.italic);
    EXPECT_EQ(back.charSet, 134);
    EXPECT_EQ(back.face, "宋体");
    ASSERT_EQ(back.items.size(), 3u);
    EXPECT_EQ(back.items[0].className, "LISTBOX"); // written by atom
    EXPECT_EQ(back.items[2].className, "BUTTON");
    EXPECT_EQ(back.items[2].id, 0x12347u);
    EXPECT_EQ(back.items[2].text.text, "xxx");
    EXPECT_EQ(back.items[2].creationData, (std::vector<uint8_t>{2, 2}));
}

// Every cut of a valid template fails cleanly; the copy has exactly the cut's
// size so that a read past it is caught by the sanitizers.
TEST(DialogTemplate, EveryTruncationFails) {
    const std::vector<uint8_t> bytes = HandMadeClassic();
    // Stops short of the full size, which is valid. At 147 of 148 bytes one of the two creation
    // bytes is still missing.
    for (size_t size = 0; size < bytes.size(); ++size) {
        auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
        std::memcpy(copy.get(), bytes.data(), size);
        DialogTemplateModel t;
        t.caption = "kept";
        std::string error;
        EXPECT_FALSE(ReadDialogTemplate(copy.get(), size, t, &error)) << size;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.caption, "kept"); // a failed read leaves the model alone
    }
}

TEST(DialogTemplate, RefusesWhatTheBlockCannotHold) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> manyItems = HandMadeClassic();
    manyItems[8] = 0xFF; // 65535 items claimed
    manyItems[9] = 0xFF;
    // Low byte first, this is version 2 and then the 0xFFFF that marks the extended form, whose
    // version is 1. The padding to 64 bytes keeps it from failing merely for being short.
    std::vector<uint8_t> badVersion = {2, 0, 0xFF, 0xFF};
    badVersion.resize(64);
    std::vector<uint8_t> badAtom = HandMadeClassic();
    // Finds the edit's class, the atom 0x81 after 0xFFFF, and turns it into an atom no predefined
    // class has.
    for (size_t i = 0; i + 3 < badAtom.size(); ++i)
        if (badAtom[i] == 0xFF && badAtom[i + 1] == 0xFF && badAtom[i + 2] == 0x81) {
            badAtom[i + 2] = 0x99;
            break;
        }
    const Case cases[] = {{"count", manyItems}, {"version", badVersion}, {"atom", badAtom}};
    for (const auto& c : cases) {
        DialogTemplateModel t;
        EXPECT_FALSE(ReadDialogTemplate(c.bytes.data(), c.bytes.size(), t)) << c.name;
    }
    DialogTemplateModel t;
    // A null block is refused even with a size given.
    EXPECT_FALSE(ReadDialogTemplate(nullptr, 100, t));
}

TEST(DialogTemplate, LoadsEitherFormFromResources) {
    // Static, so that the tables outlast the registration that refers to them.
    static const DialogControl kControls[] = {
        {"STATIC", "Name:", -1, 0, 5, 5, 40, 10},
        {"EDIT", "", 100, 0x10000, 50, 5, 80, 12},
    };
    static const DialogResource kDialog = {
        kDialogResourceSignature, 0x80C80080, 0, 0, 140, 40, "Names", "MS Shell Dlg", 8, kControls, 2};
    static const std::vector<uint8_t> kBinary = HandMadeClassic();
    static const uint8_t kGarbage[] = {1, 2, 3};
    static const ResourceEntry kEntries[] = {
        DialogResourceEntry(101, kDialog),
        DialogResourceEntry("NAMED", kDialog),
        {ResourceType::Dialog, 102, nullptr, kBinary.data(), kBinary.size()},
        {ResourceType::Dialog, 103, nullptr, kGarbage, sizeof kGarbage},
    };
    ModuleHandle module = reinterpret_cast<ModuleHandle>(0x7100);
    ResourceRegistration registration(module, kEntries);
    // A number passed in place of a name pointer, as MAKEINTRESOURCE does.
    auto id = [](uintptr_t n) { return reinterpret_cast<const char*>(n); };

    DialogTemplateModel t;
    ASSERT_TRUE(LoadDialogTemplate(module, id(101), t));
    EXPECT_EQ(t.caption, "Names");
    // The style in kDialog, 0x80C80080, lacks this bit (0x40); loading adds it, as the table names
    // a font.
    EXPECT_TRUE(t.style & DS_SETFONT);
    ASSERT_EQ(t.items.size(), 2u);
    // Here -1 fills all 32 bits, unlike the 0xFFFF read from the classic form.
    EXPECT_EQ(t.items[0].id, uint32_t(-1));
    EXPECT_EQ(t.items[1].className, "EDIT");
    // Names are matched without regard to case.
    ASSERT_TRUE(LoadDialogTemplate(module, "named", t));
    EXPECT_EQ(t.caption, "Names");
    ASSERT_TRUE(LoadDialogTemplate(module, id(102), t));
    EXPECT_EQ(t.face, "MS Shell Dlg");
    // 103 is registered but its three bytes are no template; 104 is not registered at all.
    EXPECT_FALSE(LoadDialogTemplate(module, id(103), t));
    EXPECT_FALSE(LoadDialogTemplate(module, id(104), t));
}

} // namespace
} // namespace plat
