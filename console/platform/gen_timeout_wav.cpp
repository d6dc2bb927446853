// Writes the console's "TIMEOUT" alert: three falling tones in about 1.5 s, as a RIFF/WAVE
// file of PCM, 1 channel, 22,050 samples/s, 8 bits unsigned (33,118 bytes in all).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 22050;
// At 22,050 samples/s this is about 1.4999 s, but the last tone ends at 1.35 s, so the tail is
// silence; the 44 header bytes plus these samples give 33,118.
constexpr std::uint32_t kSamples = 33074;

// Writes low byte first, the little-endian order RIFF requires.
void put16(std::vector<std::uint8_t> &b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t> &b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

void putTag(std::vector<std::uint8_t> &b, const char *tag)
{
    b.insert(b.end(), tag, tag + 4);
}

struct Tone {
    double start, length, frequency;
};

std::uint8_t sampleAt(double t)
{
    // Start and length are in seconds and frequency in Hz, with a 0.15 s gap after each of the
    // first two tones.
    constexpr Tone kTones[] = {{0.00, 0.30, 987.77}, {0.45, 0.30, 783.99}, {0.90, 0.45, 659.25}};
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kFade = 0.012;  // soft edges, no clicks
    double v = 0;
    for (const Tone &tone : kTones) {
        const double local = t - tone.start;
        if (local < 0 || local >= tone.length)
            continue;
        const double edge = std::fmin(local, tone.length - local);
        // The gain rises linearly over the first 12 ms and falls over the last; local 0.006 gives
        // 0.5.
        const double envelope = edge < kFade ? edge / kFade : 1.0;
        // The tones never overlap, so assigning rather than adding is enough.
        v = 0.6 * envelope * std::sin(2 * kPi * tone.frequency * local);
    }
    // Maps -0.6..0.6 to about 52..204, with silence at 128, the midpoint of unsigned 8-bit PCM.
    return static_cast<std::uint8_t>(std::lround(128 + 127 * v));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> b;
    putTag(b, "RIFF");
    // The RIFF size counts everything after this field: 4 for "WAVE", 8+16 for fmt and 8+33074 for
    // data, which is 33110.
    put32(b, 4 + (8 + 16) + (8 + kSamples));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);      // PCM
    put16(b, 1);      // channels
    put32(b, kRate);  // samples per second
    // One byte per sample on one channel makes the byte rate equal the sample rate.
    put32(b, kRate);  // bytes per second
    put16(b, 1);      // block alignment
    put16(b, 8);      // bits per sample
    putTag(b, "data");
    put32(b, kSamples);
    for (std::uint32_t i = 0; i < kSamples; ++i)
        b.push_back(sampleAt(static_cast<double>(i) / kRate));

    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
