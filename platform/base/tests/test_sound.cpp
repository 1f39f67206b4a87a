/*
 * Tests beeps and sound playing without audio hardware. Small builders assemble RIFF images byte
 * by byte, and the Sounds fixture installs a device whose streams write what they receive into a
 * DeviceLog. Asynchronous sounds run on a worker thread, so the log is locked and tests wait on
 * its condition variable before comparing. Requests are also recorded by the library itself, and
 * the tests check that record beside the log.
 */
#include <platform/base/MessageBox.h>
#include <platform/base/Resource.h>
#include <platform/base/Sound.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace plat;

namespace {

// Keeps the low 16 bits of v, low byte first; PutLE32 builds on this for its two halves.
void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}
// The id must have at least four characters, as exactly four are copied. The length field holds
// the unpadded size, and an odd body gets a zero byte so that the next chunk starts at an even
// offset: a 5-byte body takes 4 + 4 + 5 + 1 = 14 bytes.
void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    out.insert(out.end(), id, id + 4);
    PutLE32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

// Builds the 16-byte body of a format chunk. The fields are not checked against each other, which
// lets the malformed cases pass contradictory values.
std::vector<uint8_t> FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                 uint16_t blockAlign) {
    std::vector<uint8_t> body;
    PutLE16(body, tag);
    PutLE16(body, channels);
    PutLE32(body, rate);
    // Bytes per second: 22050 frames of 4 bytes give 88200.
    PutLE32(body, rate * blockAlign);
    PutLE16(body, blockAlign);
    PutLE16(body, bits);
    return body;
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the WAVE tag and the chunks but not the 8 bytes before them. Three
    // 8-bit samples make chunks of 24 + 12 bytes, so the field holds 40 and the image is 48 bytes
    // long.
    PutLE32(out, uint32_t(chunks.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// A PCM WAV image of the given samples.
std::vector<uint8_t> Wave(uint16_t channels, uint32_t rate, uint16_t bits,
                          const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> chunks;
    // Block align is the size of one frame: 2 channels of 16 bits give 4 bytes.
    PutChunk(chunks, "fmt ", FormatChunk(1, channels, rate, bits, uint16_t(channels * bits / 8)));
    PutChunk(chunks, "data", samples);
    return Riff(chunks);
}

// What the device saw, in order.
struct DeviceLog {
    // Guards the fields below while a worker may be writing. Tests read them unlocked only after a
    // synchronous call, a purge or a wait has shown that the stream is finished.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<WaveFormat> formats;
    std::vector<uint8_t> bytes;
    size_t writes = 0;

    // Takes the lock itself, so a caller must not already hold it.
    void Add(const std::string& event) {
        std::lock_guard guard(lock);
        events.push_back(event);
        changed.notify_all();
    }
    // Waits for a condition a worker brings about; the limit only keeps a
    // broken build from hanging the test run.
    template <typename Pred> bool WaitFor(Pred pred) {
        // The predicate runs with the lock held, so it may read the log's fields directly but must
        // not call Add. The result is false if the condition still fails after ten seconds.
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), pred);
    }
};

class RecordingStream : public SoundStream {
public:
    // Holds a reference to the log, which therefore has to outlive the stream. frameBytes turns
    // the frame counts given to Write into byte counts.
    RecordingStream(DeviceLog& log, size_t frameBytes, bool keep)
        : log_(log), frameBytes_(frameBytes), keep_(keep) {}
    // Logging from the destructor makes the release of the stream visible in the event order.
    ~RecordingStream() override { log_.Add("close"); }
    bool Write(const void* frames, size_t count) override {
        std::lock_guard guard(log_.lock);
        const auto* b = static_cast<const uint8_t*>(frames);
        // Looping tests turn this off, or the byte log would grow for as long as the loop runs.
        if (keep_)
            log_.bytes.insert(log_.bytes.end(), b, b + count * frameBytes_);
        ++log_.writes;
        log_.changed.notify_all();
        return true;
    }
    void Drain() override { log_.Add("drain"); }

private:
    DeviceLog& log_;
    size_t frameBytes_;
    bool keep_;
};

class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures the fixture, so it must be uninstalled before the fixture goes;
        // TearDown does that.
        previous_ = SetSoundDevice([this](const WaveFormat& f) -> std::unique_ptr<SoundStream> {
            {
                // The inner scope releases the lock before Add takes it again; holding it across
                // that call would deadlock.
                std::lock_guard guard(log_.lock);
                log_.formats.push_back(f);
            }
            log_.Add("open");
            // keepBytes_ is read when a stream opens, so a test has to change it before playing.
            return std::make_unique<RecordingStream>(log_, size_t(f.channels) * f.bitsPerSample / 8,
                                                     keepBytes_);
        });
        ClearRecordedSounds();
    }
    void TearDown() override {
        // Stops a worker that is still playing before log_ is destroyed, since its stream writes
        // there.
        PlaySound(nullptr, nullptr, SND_PURGE);
        SetSoundDevice(previous_);
    }

    DeviceLog log_;
    bool keepBytes_ = true;
    SoundDevice previous_;
};

// Two stereo frames of 16-bit samples, low byte first; the second frame holds the extremes 0x7FFF
// and 0x8000.
const std::vector<uint8_t> kStereo16 = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x7F, 0x00, 0x80};

} // namespace

TEST(Beeps, AreRecordedInOrder) {
    ClearRecordedBeeps();
    EXPECT_TRUE(MessageBeep(0));
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    EXPECT_TRUE(MessageBeep(0xFFFFFFFFu));
    EXPECT_EQ(RecordedBeeps(), (std::vector<UINT>{0, MB_ICONEXCLAMATION, 0xFFFFFFFFu}));
    ClearRecordedBeeps();
    EXPECT_TRUE(RecordedBeeps().empty());
}

TEST_F(Sounds, PcmReachesTheDeviceAsWritten) {
    std::vector<uint8_t> wave = Wave(2, 22050, 16, kStereo16);
    ASSERT_TRUE(PlaySoundBlock(wave.data(), wave.size(), SND_SYNC));
    // A synchronous call returns after the stream has closed, so the log can be read without
    // waiting.
    ASSERT_EQ(log_.formats.size(), 1u);
    EXPECT_EQ(log_.formats[0].channels, 2);
    EXPECT_EQ(log_.formats[0].samplesPerSecond, 22050u);
    EXPECT_EQ(log_.formats[0].bitsPerSample, 16);
    EXPECT_EQ(log_.bytes, kStereo16);
    EXPECT_EQ(log_.events, (std::vector<std::string>{"open", "drain", "close"}));

    // The same image through the unsized call, which reads its RIFF size.
    log_.bytes.clear();
    std::vector<uint8_t> mono8 = Wave(1, 8000, 8, {0x80, 0x90, 0xA0});
    mono8.push_back(0xEE); // beyond the RIFF size: not part of the sound
    ASSERT_TRUE(PlaySound(reinterpret_cast<const char*>(mono8.data()), nullptr, SND_MEMORY | SND_SYNC));
    EXPECT_EQ(log_.formats.back().bitsPerSample, 8);
    EXPECT_EQ(log_.bytes, (std::vector<uint8_t>{0x80, 0x90, 0xA0}));

    std::vector<SoundRequest> requests = RecordedSounds();
    ASSERT_EQ(requests.size(), 2u);
    // The sized call was given just SND_SYNC, yet its request is recorded as a memory sound.
    EXPECT_EQ(requests[0].flags, SND_MEMORY);
    EXPECT_TRUE(requests[0].result);
    EXPECT_EQ(requests[1].sound, "");
}

TEST_F(Sounds, ChunksAreWalkedNotAssumed) {
    // A LIST chunk of odd length first, the samples before the format, and
    // half a frame at the end.
    std::vector<uint8_t> chunks;
    // Five bytes are followed by a pad byte. A reader that did not skip it would look for the next
    // chunk id one byte early.
    PutChunk(chunks, "LIST", {'I', 'N', 'F', 'O', 'x'});
    PutChunk(chunks, "data", {1, 2, 3, 4, 5, 6, 7});
    // Frames are 2 bytes, so the 7 data bytes hold three whole frames; 6 bytes reach the device
    // and the seventh is dropped.
    PutChunk(chunks, "fmt ", FormatChunk(1, 1, 11025, 16, 2));
    std::vector<uint8_t> wave = Riff(chunks);
    ASSERT_TRUE(PlaySoundBlock(wave.data(), wave.size(), SND_SYNC));
    EXPECT_EQ(log_.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

struct Malformed {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Combines the recording device of Sounds with one Malformed image per test.
class MalformedWaves : public Sounds, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedWaves, AreRefusedBeforeTheDeviceOpens) {
    const std::vector<uint8_t>& bytes = GetParam().bytes;
    EXPECT_FALSE(PlaySoundBlock(bytes.data(), bytes.size(), SND_SYNC));
    // An empty event list means that the image was refused before a stream was opened. The refused
    // request is still recorded, with a false result.
    EXPECT_TRUE(log_.events.empty());
    ASSERT_EQ(RecordedSounds().size(), 1u);
    EXPECT_FALSE(RecordedSounds()[0].result);
}

namespace {

// Wraps any format body, even a short or contradictory one, in a correct RIFF image, so that the
// format alone is at fault. With data false the samples are left out.
std::vector<uint8_t> WithFormat(std::vector<uint8_t> format, bool data = true) {
    std::vector<uint8_t> chunks;
    PutChunk(chunks, "fmt ", format);
    if (data)
        PutChunk(chunks, "data", {0, 0, 0, 0});
    return Riff(chunks);
}

std::vector<uint8_t> Overrunning() {
    std::vector<uint8_t> wave = Wave(1, 8000, 8, {1, 2, 3, 4});
    // The image ends with a 4-byte length and 4 samples, so size - 8 is the length's low byte and
    // size - 5 its high byte. The length 4 becomes 0xFF0000F0.
    wave[wave.size() - 8] = 0xF0; // the data chunk's length now reaches past the end
    wave[wave.size() - 5] = 0xFF;
    return wave;
}

std::vector<uint8_t> Renamed(const char* at, const char* with) {
    std::vector<uint8_t> wave = Wave(1, 8000, 8, {1, 2});
    // The RIFF id lies at offset 0 and the WAVE id at offset 8, after the size field. A name other
    // than "RIFF" selects the second.
    std::memcpy(wave.data() + (std::strcmp(at, "RIFF") == 0 ? 0 : 8), with, 4);
    return wave;
}

std::vector<uint8_t> OnlyData() {
    std::vector<uint8_t> chunks;
    PutChunk(chunks, "data", {1, 2});
    return Riff(chunks);
}

} // namespace

// HeaderOnly has 11 bytes, one short of the 12-byte RIFF header, and ShortFormat has 8 of the 16
// format bytes. The case names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sound, MalformedWaves,
    ::testing::Values(Malformed{"Empty", {}}, Malformed{"NotRiff", Renamed("RIFF", "RIFX")},
                      Malformed{"NotWave", Renamed("WAVE", "AVI ")},
                      Malformed{"HeaderOnly", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}},
                      Malformed{"ShortFormat", WithFormat({1, 0, 1, 0, 0x40, 0x1F, 0, 0})},
                      Malformed{"Compressed", WithFormat(FormatChunk(2, 1, 8000, 4, 256))},
                      Malformed{"TwentyFourBits", WithFormat(FormatChunk(1, 1, 8000, 24, 3))},
                      Malformed{"ThreeChannels", WithFormat(FormatChunk(1, 3, 8000, 16, 6))},
                      Malformed{"WrongBlockAlign", WithFormat(FormatChunk(1, 2, 8000, 16, 2))},
                      Malformed{"ZeroRate", WithFormat(FormatChunk(1, 1, 0, 16, 2))},
                      Malformed{"NoData", WithFormat(FormatChunk(1, 1, 8000, 16, 2), false)},
                      Malformed{"NoFormat", OnlyData()}, Malformed{"DataOverruns", Overrunning()}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST_F(Sounds, FilesAndResources) {
    testkit::TempDir dir;
    std::vector<uint8_t> wave = Wave(1, 8000, 16, {0x10, 0x20});
    std::string path = dir.Write("chime.wav", std::string(wave.begin(), wave.end())).string();
    EXPECT_TRUE(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_SYNC));
    EXPECT_EQ(log_.bytes, (std::vector<uint8_t>{0x10, 0x20}));
    EXPECT_TRUE(PlaySound(path.c_str(), nullptr, SND_SYNC)); // a bare name is tried as a file
    EXPECT_FALSE(PlaySound((dir.Path() / "missing.wav").c_str(), nullptr, SND_FILENAME | SND_SYNC));
    EXPECT_FALSE(PlaySound(dir.Path().c_str(), nullptr, SND_FILENAME | SND_SYNC)); // a folder
    EXPECT_FALSE(PlaySound("SystemAsterisk", nullptr, SND_ALIAS | SND_SYNC));

    static const std::vector<uint8_t> kResource = Wave(1, 8000, 8, {0x7F});
    // The entry points into kResource's bytes, so these must stay alive while the resource is
    // registered.
    static const ResourceEntry kEntries[] = {
        {ResourceType::Wave, 101, nullptr, kResource.data(), kResource.size()}};
    auto module = reinterpret_cast<ModuleHandle>(0x6000);
    ResourceRegistration registration(module, kEntries);
    // A resource number travels in the pointer itself and must not be read as a string; the
    // request log shows it as "#101".
    const char* id101 = reinterpret_cast<const char*>(uintptr_t(101));
    const char* id102 = reinterpret_cast<const char*>(uintptr_t(102));
    // Taken before playing, because the worker adds three events of its own: open, drain and
    // close.
    size_t events = log_.events.size();
    EXPECT_TRUE(PlaySound(id101, module, SND_RESOURCE | SND_ASYNC));
    // The worker plays it to the end.
    EXPECT_TRUE(log_.WaitFor([&] { return log_.events.size() == events + 3; }));
    EXPECT_EQ(log_.bytes.back(), 0x7F);
    // A missing resource is reported by the call itself, even for an asynchronous sound.
    EXPECT_FALSE(PlaySound(id102, module, SND_RESOURCE | SND_ASYNC));

    std::vector<SoundRequest> requests = RecordedSounds();
    // Five file and alias calls come first, at 0 to 4, then the two resource calls at 5 and 6.
    // Failed calls count too.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].sound, path);
    EXPECT_EQ(requests[0].flags, SND_FILENAME);
    EXPECT_EQ(requests[4].sound, "SystemAsterisk");
    EXPECT_EQ(requests[5].sound, "#101");
    EXPECT_EQ(requests[5].module, module);
    EXPECT_TRUE(requests[5].result);
    EXPECT_FALSE(requests[6].result);
    ClearRecordedSounds();
    EXPECT_TRUE(RecordedSounds().empty());
}

TEST_F(Sounds, AnAsyncSoundStopsAtTheNextRequest) {
    keepBytes_ = false;
    std::vector<uint8_t> wave = Wave(1, 8000, 8, std::vector<uint8_t>(4000, 0x80));
    ASSERT_TRUE(PlaySoundBlock(wave.data(), wave.size(), SND_ASYNC | SND_LOOP));
    ASSERT_TRUE(log_.WaitFor([&] { return log_.writes >= 5; })); // looping on its worker

    // A sound already playing is left alone when asked to be.
    EXPECT_FALSE(PlaySoundBlock(wave.data(), wave.size(), SND_ASYNC | SND_NOSTOP));

    // The next sound starts only once the loop's stream is closed.
    std::vector<uint8_t> other = Wave(1, 8000, 8, {1});
    ASSERT_TRUE(PlaySoundBlock(other.data(), other.size(), SND_SYNC));
    // The loop was cut off, so it closes without a drain, while the second sound plays to its end.
    // The refused SND_NOSTOP request left no event.
    EXPECT_EQ(log_.events, (std::vector<std::string>{"open", "close", "open", "drain", "close"}));
}

TEST_F(Sounds, PurgeStopsAndWaitsForTheWorker) {
    keepBytes_ = false;
    std::vector<uint8_t> wave = Wave(2, 44100, 16, std::vector<uint8_t>(8000, 0));
    ASSERT_TRUE(PlaySoundBlock(wave.data(), wave.size(), SND_ASYNC | SND_LOOP));
    ASSERT_TRUE(log_.WaitFor([&] { return log_.writes >= 3; }));
    EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
    // Stopped, not drained: the stream is gone when the purge answers.
    EXPECT_EQ(log_.events, (std::vector<std::string>{"open", "close"}));
    // With the worker stopped the count can no longer rise, so an unchanged value shows that
    // nothing was restarted.
    size_t writes = log_.writes;
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0)); // nothing left to stop
    EXPECT_EQ(log_.writes, writes);
}

TEST(SoundWithoutDevice, SucceedsSilently) {
    SoundDevice previous = SetSoundDevice(nullptr);
    ClearRecordedSounds();
    std::vector<uint8_t> wave = Wave(1, 8000, 8, {1, 2, 3});
    EXPECT_TRUE(PlaySoundBlock(wave.data(), wave.size(), SND_ASYNC));
    EXPECT_TRUE(PlaySoundBlock(wave.data(), wave.size(), SND_SYNC));
    // Ten bytes cannot hold the 12-byte RIFF header, so the image is refused even with no device
    // to play it.
    EXPECT_FALSE(PlaySoundBlock(wave.data(), 10, SND_SYNC)); // still checked
    EXPECT_EQ(RecordedSounds().size(), 3u);
    SetSoundDevice(previous);
}
