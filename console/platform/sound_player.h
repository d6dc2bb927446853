// Plays a sound that the program carries in its resources.
#pragma once

#include <memory>
#include <string>

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the sound `name` ("TIMEOUT"); returns when it has ended if `wait` (after the
    // sound's length, running the event loop without user input meanwhile), at once
    // otherwise. Without a sound device, the sound or an application object, nothing
    // happens and nothing is shown.
    virtual void play(const std::string &name, bool wait) = 0;
    // Stops every sound; one that still loads may finish loading first, for a bounded
    // time, the event loop running without user input meanwhile. Call it before the
    // player goes: its destructor runs no event loop.
    virtual void stop() {}
};

// The real player: the embedded WAVE files, played through QSoundEffect.
std::unique_ptr<SoundPlayer> CreateResourceSoundPlayer();

// The embedded "TIMEOUT" sound, byte for byte (a RIFF file of 33,118 bytes).
std::string TimeoutWaveBytes();
