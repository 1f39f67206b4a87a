// Beeps and sounds. MessageBeep is only recorded. PlaySound takes a WAV
// (RIFF/WAVE, PCM, 8 or 16 bits, one or two channels) from a file, a block of
// memory or a module's resources and plays it through the sound device when
// one opens; without a device nothing is heard and the request still
// succeeds. Every request is recorded for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <platform/base/Module.h>
#include <platform/base/WinDef.h>
#include <platform_base/platform_base_export.h>

namespace plat {

// Records the beep; always true. The type is one of the MB_ICON* values of
// MessageBox.h, MB_OK (0) or 0xFFFFFFFF (the simple beep).
PLATFORM_API bool MessageBeep(UINT type);
PLATFORM_API std::vector<UINT> RecordedBeeps();
PLATFORM_API void ClearRecordedBeeps();

inline constexpr DWORD SND_SYNC = 0x00000000;
inline constexpr DWORD SND_ASYNC = 0x00000001;
inline constexpr DWORD SND_NODEFAULT = 0x00000002;
inline constexpr DWORD SND_MEMORY = 0x00000004;
inline constexpr DWORD SND_LOOP = 0x00000008;
inline constexpr DWORD SND_NOSTOP = 0x00000010;
inline constexpr DWORD SND_PURGE = 0x00000040;
inline constexpr DWORD SND_ALIAS = 0x00010000;
inline constexpr DWORD SND_FILENAME = 0x00020000;
inline constexpr DWORD SND_RESOURCE = 0x00040004;

// Plays a sound and answers whether it was found and could be played:
// - SND_FILENAME: `sound` is a file's path; SND_MEMORY: the WAV image itself
//   (its RIFF header gives its size); SND_RESOURCE: a WAVE resource of
//   `module`, by name or by an id below 0x10000 passed as the pointer;
//   SND_ALIAS: a system event sound, of which there are none here (false).
//   Without any of them the name is tried as a file.
// - a null `sound`, or SND_PURGE, stops what is playing (true);
//   SND_NOSTOP leaves a playing sound alone and answers false.
// - SND_SYNC plays to the end before answering; SND_ASYNC plays on a worker
//   that the next request stops (SND_LOOP repeats until then).
// A missing or malformed sound answers false; there is no default sound to
// fall back on, so SND_NODEFAULT changes nothing.
PLATFORM_API bool PlaySound(const char* sound, ModuleHandle module, DWORD flags);
// The sized form for a WAV image in memory (flags as for PlaySound, without
// a source flag).
PLATFORM_API bool PlaySoundBlock(const void* data, size_t size, DWORD flags);

struct SoundRequest {
    std::string sound; // the name or path; "#id" for a resource id; empty for memory or none
    ModuleHandle module;
    DWORD flags;
    bool result;
};
PLATFORM_API std::vector<SoundRequest> RecordedSounds();
PLATFORM_API void ClearRecordedSounds();

// The PCM layout of a parsed sound.
struct WaveFormat {
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint16_t bitsPerSample;
};

// A sound device opened for one sound: frames are interleaved samples
// (unsigned 8-bit or signed 16-bit little-endian). Destroying the stream
// stops it at once.
class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Blocks until the device took the frames; false on a device error.
    virtual bool Write(const void* frames, size_t count) = 0;
    // Waits until what was written has been heard.
    virtual void Drain() = 0;
};

// Opens a stream for a format, or gives null when no device opens.
using SoundDevice = std::function<std::unique_ptr<SoundStream>(const WaveFormat&)>;

// Installs the device sounds go to and returns the previous one; an empty
// device opens nothing (what tests use, so nothing is heard and nothing
// waits). The default is the ALSA device.
PLATFORM_API SoundDevice SetSoundDevice(SoundDevice device);
// The system's default ALSA playback device, with libasound.so.2 loaded on
// first use; it opens nothing where the library or a device is missing.
PLATFORM_API SoundDevice AlsaSoundDevice();

} // namespace plat
