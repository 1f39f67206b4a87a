// The glyph-cache library: keys compared byte for byte, copies of the data,
// and a bound in bytes that drops the entries used least recently.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <drawcore/Fonts.h>
#include <platform/base/Library.h>

namespace {

// The tests load the built library, obtain its function table through the exported handshake and
// call the caches only through that table. A fresh load and handshake come before each test, and
// closing and unloading follow it. One test checks key comparison, copying and handle checks, the
// other fills a cache far past its bound.
class Cache : public testing::Test {
protected:
    void SetUp() override {
        module_ = plat::LoadModule((std::string(HV_BUILD_DIR) + "/lib/hvcach32.so").c_str(), nullptr);
        ASSERT_NE(module_, nullptr);
        auto info = reinterpret_cast<HvcInfoFunction>(plat::GetProcAddress(module_, HVC_INFO_NAME));
        ASSERT_NE(info, nullptr);
        HvPluginInfo block{};
        block.hostVersion = 3;
        ASSERT_TRUE(info(&block, &t_));
    }
    void TearDown() override {
        // Close must run before the module is freed, since its code lives there. The checks cover
        // a SetUp that stopped early and left the table or the module null.
        if (t_.Close)
            t_.Close();
        if (module_)
            plat::FreeModule(module_);
    }
    plat::ModuleHandle module_ = nullptr;
    HvcFunctionTable t_{};
};

TEST_F(Cache, KeysAreExactAndDataIsCopied) {
    HvcCache c = t_.CreateCache("HVTBitmapGlyphs", 16);
    ASSERT_NE(c, nullptr);
    uint8_t key[16] = {1, 2, 3};
    std::vector<uint8_t> data = {9, 8, 7, 6};
    t_.Store(c, key, data.data(), 4);
    data[0] = 0;
    uint8_t other[16] = {1, 2, 3};
    // Only the last of 16 bytes differs, after a run of zeros, so a comparison that stopped at a
    // zero byte would wrongly match.
    other[15] = 1;
    EXPECT_EQ(t_.Lookup(c, other, nullptr), 0u);
    uint8_t out[4] = {};
    EXPECT_EQ(t_.Lookup(c, key, out), 4u);
    EXPECT_EQ(out[0], 9);
    // A store under the same key replaces the data.
    t_.Store(c, key, data.data(), 2);
    EXPECT_EQ(t_.Lookup(c, key, nullptr), 2u);
    EXPECT_FALSE(t_.Store(nullptr, key, data.data(), 2));
    EXPECT_EQ(t_.CreateCache("bad", 0), nullptr);
    EXPECT_TRUE(t_.DestroyCache(c));
    EXPECT_FALSE(t_.DestroyCache(c));
}

TEST_F(Cache, StaysBoundedAndKeepsWhatWasUsed) {
    HvcCache c = t_.CreateCache("HVTVectorGlyphs", 4);
    ASSERT_NE(c, nullptr);
    const std::vector<uint8_t> glyph(1000, 0x5A);
    const uint32_t first = 0, keep = 1;
    t_.Store(c, &first, glyph.data(), 1000);
    t_.Store(c, &keep, glyph.data(), 1000);
    // 1e5 glyphs of a kilobyte pass the bound three times over.
    for (uint32_t k = 2; k < 100000; ++k) {
        t_.Store(c, &k, glyph.data(), 1000);
        // About 29,600 of these entries fit, so a lookup every 1000 stores moves this one to the
        // front long before it could reach the back.
        if (k % 1000 == 0) {
            EXPECT_EQ(t_.Lookup(c, &keep, nullptr), 1000u) << k;
        }
    }
    EXPECT_EQ(t_.Lookup(c, &first, nullptr), 0u);
    EXPECT_EQ(t_.Lookup(c, &keep, nullptr), 1000u);
    const uint32_t last = 99999, early = 3;
    EXPECT_EQ(t_.Lookup(c, &last, nullptr), 1000u);
    EXPECT_EQ(t_.Lookup(c, &early, nullptr), 0u);
}

} // namespace
