/*
 * Plays PCM WAVE sounds from files, resources or memory through ALSA, and records the requests and
 * beeps it is given. PlaySound and PlaySoundBlock locate the bytes; Request then stops the current
 * sound, parses the new one, records the outcome and hands it to Start, which plays it on a
 * detached thread or on the caller's. All of them share one Player. Its requestLock is taken
 * before its lock, which is taken before the lock of a Playback.
 */
#include <platform/base/Endian.h>
#include <platform/base/Resource.h>
#include <platform/base/Sound.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace plat {

namespace {

// A sound file larger than this is not read (the system's event sounds are
// seconds long).
constexpr size_t kLargestSoundFile = size_t(64) << 20;
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint32_t kLowestRate = 100;
constexpr uint32_t kHighestRate = 384000;

// frameBytes is the size of one sample for every channel, 4 for 16-bit stereo. ParseFormat has set
// it to a non-zero value before anything divides by it.
struct Pcm {
    WaveFormat format;
    size_t frameBytes;
    std::vector<uint8_t> samples;
};

bool ParseFormat(const uint8_t* body, uint32_t length, Pcm& pcm) {
    // The fields read below end at byte 16, so this length check covers them all. The byte rate at
    // offset 8 is not looked at.
    if (length < 16 || ReadLE16(body) != kWaveFormatPcm)
        return false;
    uint16_t channels = ReadLE16(body + 2);
    uint32_t rate = ReadLE32(body + 4);
    uint16_t blockAlign = ReadLE16(body + 12);
    uint16_t bits = ReadLE16(body + 14);
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < kLowestRate ||
        rate > kHighestRate)
        return false;
    // For 16-bit stereo this demands 2 * 16 / 8 = 4; all later frame arithmetic relies on the
    // match.
    if (blockAlign != channels * bits / 8)
        return false;
    pcm.format = WaveFormat{channels, rate, bits};
    pcm.frameBytes = blockAlign;
    return true;
}

// Reads the chunks of a RIFF/WAVE image; every chunk must lie inside the
// image (a RIFF size beyond the bytes given is cut to them).
bool ParseWave(const uint8_t* data, size_t size, Pcm& pcm) {
    if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size does not count the first 8 bytes, hence the addition.
    size_t end = std::min<size_t>(size, size_t(ReadLE32(data + 4)) + 8);
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    bool haveFormat = false;
    for (size_t pos = 12; pos + 8 <= end;) {
        uint32_t length = ReadLE32(data + pos + 4);
        size_t body = pos + 8;
        // The loop condition guarantees body <= end, so the subtraction cannot wrap, whereas body
        // + length might on a 32-bit size_t.
        if (length > end - body)
            return false;
        if (std::memcmp(data + pos, "fmt ", 4) == 0) {
            // A second format chunk refuses the image, while further data chunks are ignored.
            // Format and data may come in either order.
            if (haveFormat || !ParseFormat(data + body, length, pcm))
                return false;
            haveFormat = true;
        } else if (std::memcmp(data + pos, "data", 4) == 0 && samples == nullptr) {
            samples = data + body;
            sampleBytes = length;
        }
        // Chunks start on even offsets: a 5-byte chunk at 12 has its body at 20 and is followed by
        // the next chunk at 20 + 5 + 1 = 26.
        pos = body + length + (length & 1);
    }
    if (!haveFormat || samples == nullptr)
        return false;
    // Drops a trailing partial frame: 1003 bytes of 4-byte frames become 1000. The samples are
    // copied, so an asynchronous sound does not depend on the caller's memory.
    size_t whole = sampleBytes / pcm.frameBytes * pcm.frameBytes;
    pcm.samples.assign(samples, samples + whole);
    return true;
}

bool ReadSoundFile(const char* path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    struct stat st {};
    // Checks the opened file rather than the path, so the size belongs to the file that is read.
    // If it shrinks meanwhile, the short read makes this fail.
    bool ok =
        ::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kLargestSoundFile;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

// One sound being played, on a worker or on the requesting thread.
struct Playback {
    std::shared_ptr<const Pcm> pcm;
    SoundDevice device;
    bool loop = false;
    // Read between slices without taking the lock, hence atomic.
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    // Guarded by lock and set once, by Play, after the stream is gone.
    bool done = false;
};

// Writes the sound in slices of a twentieth of a second so that a stop is
// seen soon.
void WriteAll(Playback& p, SoundStream& stream) {
    const Pcm& pcm = *p.pcm;
    size_t frames = pcm.samples.size() / pcm.frameBytes;
    // 2205 frames at 44100 Hz; the minimum of 64 applies to rates below 1280 Hz, where a twentieth
    // would be very few frames.
    size_t slice = std::max<size_t>(pcm.format.samplesPerSecond / 20, 64);
    do {
        for (size_t at = 0; at < frames && !p.stop.load(); at += slice) {
            size_t count = std::min(slice, frames - at);
            if (!stream.Write(pcm.samples.data() + at * pcm.frameBytes, count))
                return;
        }
    } while (p.loop && frames != 0 && !p.stop.load());
    // Draining waits until the queued sound has been heard, which a stopped sound must not do; its
    // stream discards the rest when destroyed.
    if (!p.stop.load())
        stream.Drain();
}

void Play(const std::shared_ptr<Playback>& p) {
    try {
        // The stream lives only within this if statement, so the device is closed before done is
        // set, and whoever waits in StopAndWait can open it again.
        if (std::unique_ptr<SoundStream> stream = p->device(p->pcm->format))
            WriteAll(*p, *stream);
    } catch (...) {
        // A device that throws plays nothing more; the request stays answered.
    }
    // Reached on every path, even when no stream was opened or the device threw; otherwise
    // StopAndWait would block for good.
    std::lock_guard guard(p->lock);
    p->done = true;
    p->finished.notify_all();
}

void StopAndWait(const std::shared_ptr<Playback>& p) {
    if (p == nullptr)
        return;
    // Call this without holding the player's lock: the wait lasts until the current write returns,
    // and beeps and queries need that lock meanwhile.
    p->stop.store(true);
    std::unique_lock guard(p->lock);
    p->finished.wait(guard, [&] { return p->done; });
}

struct Player {
    std::mutex requestLock; // one request at a time
    std::mutex lock;        // the fields below
    SoundDevice device = AlsaSoundDevice();
    // Stays set after an asynchronous sound has finished, so a non-null pointer does not mean that
    // something is playing.
    std::shared_ptr<Playback> current;
    std::vector<SoundRequest> requests;
    std::vector<UINT> beeps;
};

// Never destroyed: a detached worker may still be finishing at exit.
Player& ThePlayer() {
    static Player* player = new Player;
    return *player;
}

bool Playing(Player& player) {
    std::lock_guard guard(player.lock);
    if (player.current == nullptr)
        return false;
    // Asks the playback itself, because a finished one may still be current.
    std::lock_guard done(player.current->lock);
    return !player.current->done;
}

std::shared_ptr<Playback> TakeCurrent(Player& player) {
    std::lock_guard guard(player.lock);
    // Moving leaves current null, and the lock is released before the caller starts to wait on the
    // result.
    return std::move(player.current);
}

bool Record(Player& player, SoundRequest request, bool result) {
    request.result = result;
    std::lock_guard guard(player.lock);
    player.requests.push_back(std::move(request));
    return result;
}

// Starts a parsed sound: on a detached worker for SND_ASYNC, else here.
bool Start(Player& player, Pcm pcm, DWORD flags, std::unique_lock<std::mutex>& request) {
    // Entered with the request lock held. It is still held on return from an asynchronous start,
    // but released once a sound has been played here.
    auto p = std::make_shared<Playback>();
    {
        std::lock_guard guard(player.lock);
        if (!player.device)
            return true; // no device: nothing is heard
        // The playback keeps its own copy of the device, so a later SetSoundDevice affects only
        // sounds started after it.
        p->device = player.device;
        player.current = p;
    }
    p->pcm = std::make_shared<const Pcm>(std::move(pcm));
    // SND_LOOP counts only together with SND_ASYNC; a sound on the calling thread plays once.
    p->loop = (flags & SND_ASYNC) && (flags & SND_LOOP);
    if (flags & SND_ASYNC) {
        try {
            std::thread(Play, p).detach();
        } catch (...) {
            // No Play will run to set done, so the playback must not stay current, or the next
            // request would wait for it forever.
            std::lock_guard guard(player.lock);
            player.current.reset();
            return false;
        }
        return true;
    }
    request.unlock(); // a purge from another thread may stop this one
    Play(p);
    std::lock_guard guard(player.lock);
    // Another request may have taken or replaced the current playback since the unlock, so it is
    // cleared only if it is still this one.
    if (player.current == p)
        player.current.reset();
    return true;
}

// The bytes of the sound a request names; false when there is none.
bool SoundBytes(const char* sound, ModuleHandle module, DWORD flags, std::vector<uint8_t>& bytes,
                const uint8_t*& data, size_t& size) {
    // In the Windows API, SND_RESOURCE includes the SND_MEMORY bit, so all its bits are compared;
    // a plain non-zero test would take memory sounds for resources.
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        // As with MAKEINTRESOURCE, a value below 0x10000 is a resource number carried in the
        // pointer, and anything higher points to a name.
        auto id = reinterpret_cast<uintptr_t>(sound);
        const ResourceEntry* entry = id < 0x10000 ? FindResource(module, ResourceType::Wave, unsigned(id))
                                                  : FindResource(module, ResourceType::Wave, sound);
        if (entry == nullptr)
            return false;
        // Points at the registered resource without copying; bytes is filled only for files and
        // must then outlive data.
        data = static_cast<const uint8_t*>(entry->data);
        size = entry->size;
        return true;
    }
    if (flags & SND_ALIAS)
        return false; // no event sounds are assigned
    if (!ReadSoundFile(sound, bytes))
        return false;
    data = bytes.data();
    size = bytes.size();
    return true;
}

std::string RequestName(const char* sound, DWORD flags) {
    // Runs before PlaySound checks for null, so it must accept it. Resource 101 is recorded as
    // "#101"; a memory image gives an empty name, since its bytes are not text.
    auto id = reinterpret_cast<uintptr_t>(sound);
    if ((flags & SND_RESOURCE) == SND_RESOURCE && id < 0x10000)
        return sound ? "#" + std::to_string(id) : std::string();
    if (sound == nullptr || (flags & SND_MEMORY))
        return {};
    return sound;
}

// The request after its source was found: stops what plays, then plays.
bool Request(Player& player, SoundRequest record, const uint8_t* data, size_t size, bool found) {
    std::unique_lock request(player.requestLock);
    // The refusal is recorded too, and the sound that is playing goes on.
    if ((record.flags & SND_NOSTOP) && Playing(player))
        return Record(player, std::move(record), false);
    // Happens before the new sound is known to be usable, so a missing or malformed one still
    // silences the old.
    StopAndWait(TakeCurrent(player));
    Pcm pcm;
    if (!found || !ParseWave(data, size, pcm))
        return Record(player, std::move(record), false);
    // Recorded before playback starts, so a synchronous request is already listed while it is
    // heard.
    Record(player, record, true);
    if (!Start(player, std::move(pcm), record.flags, request)) {
        std::lock_guard guard(player.lock);
        player.requests.back().result = false;
        return false;
    }
    return true;
}

bool Stop(Player& player, SoundRequest record) {
    std::unique_lock request(player.requestLock);
    StopAndWait(TakeCurrent(player));
    // Stopping succeeds and is recorded as such even when nothing was playing.
    return Record(player, std::move(record), true);
}

// libasound.so.2, loaded on first use; the few calls playback needs.
struct Alsa {
    using Open = int (*)(void**, const char*, int, int);
    using SetParams = int (*)(void*, int, int, unsigned, unsigned, int, unsigned);
    using Nonblock = int (*)(void*, int);
    using WriteI = long (*)(void*, const void*, unsigned long);
    using Recover = int (*)(void*, int, int);
    using Call = int (*)(void*);
    // LoadAlsa returns this table only with every pointer set, so its users call through them
    // unchecked.
    Open open = nullptr;
    SetParams setParams = nullptr;
    Nonblock nonblock = nullptr;
    WriteI writei = nullptr;
    Recover recover = nullptr;
    Call drain = nullptr;
    Call drop = nullptr;
    Call close = nullptr;
};

// The library's constants (alsa/pcm.h).
constexpr int kPlayback = 0;          // SND_PCM_STREAM_PLAYBACK
constexpr int kOpenNonblock = 1;      // SND_PCM_NONBLOCK
constexpr int kFormatU8 = 1;          // SND_PCM_FORMAT_U8
constexpr int kFormatS16LE = 2;       // SND_PCM_FORMAT_S16_LE
constexpr int kInterleaved = 3;       // SND_PCM_ACCESS_RW_INTERLEAVED
constexpr unsigned kLatency = 100000; // microseconds

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

template <typename F> bool Bind(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

const Alsa* LoadAlsa() {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    auto* a = new Alsa;
    // The chain ends at the first missing function, and the library is then given up as a whole.
    // The error handler below is optional.
    bool ok = Bind(library, "snd_pcm_open", a->open) && Bind(library, "snd_pcm_set_params", a->setParams) &&
              Bind(library, "snd_pcm_nonblock", a->nonblock) && Bind(library, "snd_pcm_writei", a->writei) &&
              Bind(library, "snd_pcm_recover", a->recover) && Bind(library, "snd_pcm_drain", a->drain) &&
              Bind(library, "snd_pcm_drop", a->drop) && Bind(library, "snd_pcm_close", a->close);
    if (!ok) {
        delete a;
        dlclose(library);
        return nullptr;
    }
    // The library prints every failure to stderr; a machine without a sound
    // card would print several lines for each sound.
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    SetErrorHandler setHandler = nullptr;
    if (Bind(library, "snd_lib_error_set_handler", setHandler))
        setHandler(QuietAlsa);
    return a; // kept loaded for the life of the process
}

const Alsa* TheAlsa() {
    // Loaded once, even with several threads calling; a failure is remembered as null and not
    // tried again.
    static const Alsa* alsa = LoadAlsa();
    return alsa;
}

class AlsaStream : public SoundStream {
public:
    // Takes over the open handle, which the destructor closes. The function table is only
    // referenced, as it is never freed.
    AlsaStream(const Alsa& alsa, void* pcm, size_t frameBytes)
        : alsa_(alsa), pcm_(pcm), frameBytes_(frameBytes) {}
    ~AlsaStream() override {
        // Discards what is still queued, so a stopped sound ends at once; after a completed Drain
        // there is nothing left to discard.
        alsa_.drop(pcm_);
        alsa_.close(pcm_);
    }
    bool Write(const void* frames, size_t count) override {
        const auto* at = static_cast<const uint8_t*>(frames);
        while (count > 0) {
            long n = alsa_.writei(pcm_, at, count);
            // Recovery from an underrun or a suspend lets the loop retry the same frames. Zero
            // frames written counts as failure, since retrying could go on endlessly.
            if (n == 0 || (n < 0 && alsa_.recover(pcm_, int(n), 1) < 0))
                return false;
            if (n > 0) {
                // A write may take fewer frames than offered: 2000 of 2205 four-byte frames move
                // the pointer by 8000 bytes and leave 205 to write.
                at += size_t(n) * frameBytes_;
                count -= size_t(n);
            }
        }
        return true;
    }
    void Drain() override { alsa_.drain(pcm_); }

private:
    const Alsa& alsa_;
    void* pcm_;
    size_t frameBytes_;
};

std::unique_ptr<SoundStream> OpenAlsa(const WaveFormat& format) {
    const Alsa* alsa = TheAlsa();
    if (alsa == nullptr)
        return nullptr;
    void* pcm = nullptr;
    // Opened without blocking so a busy device fails at once, then written
    // with blocking calls.
    if (alsa->open(&pcm, "default", kPlayback, kOpenNonblock) < 0 || pcm == nullptr)
        return nullptr;
    int sampleFormat = format.bitsPerSample == 8 ? kFormatU8 : kFormatS16LE;
    // The 1 before the latency lets ALSA resample, so the card need not support the sound's own
    // rate. On failure the handle is closed here, as no AlsaStream owns it yet.
    if (alsa->nonblock(pcm, 0) < 0 || alsa->setParams(pcm, sampleFormat, kInterleaved, format.channels,
                                                      format.samplesPerSecond, 1, kLatency) < 0) {
        alsa->close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaStream>(*alsa, pcm, size_t(format.channels) * format.bitsPerSample / 8);
}

} // namespace

bool MessageBeep(UINT type) {
    Player& player = ThePlayer();
    std::lock_guard guard(player.lock);
    // Only recorded; nothing is played for a beep.
    player.beeps.push_back(type);
    return true;
}

std::vector<UINT> RecordedBeeps() {
    Player& player = ThePlayer();
    std::lock_guard guard(player.lock);
    return player.beeps;
}

void ClearRecordedBeeps() {
    Player& player = ThePlayer();
    std::lock_guard guard(player.lock);
    player.beeps.clear();
}

bool PlaySound(const char* sound, ModuleHandle module, DWORD flags) {
    Player& player = ThePlayer();
    SoundRequest record{RequestName(sound, flags), module, flags, false};
    // A null sound is a request to stop, whatever its flags say.
    if (sound == nullptr || (flags & SND_PURGE))
        return Stop(player, std::move(record));
    if ((flags & SND_RESOURCE) != SND_RESOURCE && (flags & SND_MEMORY)) {
        const auto* data = reinterpret_cast<const uint8_t*>(sound);
        // The image's own RIFF header says how far it reaches.
        size_t size = std::memcmp(data, "RIFF", 4) == 0 ? size_t(ReadLE32(data + 4)) + 8 : 8;
        return Request(player, std::move(record), data, size, true);
    }
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Loaded before Request takes its lock, so a slow file neither holds up other requests nor
    // interrupts the current sound early.
    bool found = SoundBytes(sound, module, flags, bytes, data, size);
    return Request(player, std::move(record), data, size, found);
}

bool PlaySoundBlock(const void* data, size_t size, DWORD flags) {
    Player& player = ThePlayer();
    SoundRequest record{{}, nullptr, flags | SND_MEMORY, false};
    // Unlike a null sound in PlaySound, null data is a failed request: it stops the current sound,
    // but is recorded as false.
    return Request(player, std::move(record), static_cast<const uint8_t*>(data), size, data != nullptr);
}

std::vector<SoundRequest> RecordedSounds() {
    Player& player = ThePlayer();
    std::lock_guard guard(player.lock);
    return player.requests;
}

void ClearRecordedSounds() {
    Player& player = ThePlayer();
    std::lock_guard guard(player.lock);
    player.requests.clear();
}

SoundDevice SetSoundDevice(SoundDevice device) {
    Player& player = ThePlayer();
    std::lock_guard guard(player.lock);
    // The previous device is returned so that the caller can put it back. With an empty device,
    // valid sounds still succeed but are not played.
    std::swap(player.device, device);
    return device;
}

SoundDevice AlsaSoundDevice() {
    return OpenAlsa;
}

} // namespace plat
