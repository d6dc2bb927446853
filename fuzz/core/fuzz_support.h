// Small helpers shared by the core's fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// A heap copy of exactly the input, so AddressSanitizer reports any read at or
// beyond its end (the fuzzer's own buffer may have slack behind it).
class ExactCopy {
public:
    ExactCopy(const std::uint8_t *data, std::size_t size) : m_buf(new std::uint8_t[size ? size : 1]), m_size(size)
    {
        if (size)
            std::memcpy(m_buf.get(), data, size);
    }
    const std::uint8_t *data() const { return m_buf.get(); }
    std::int32_t len() const { return static_cast<std::int32_t>(m_size); }

private:
    std::unique_ptr<std::uint8_t[]> m_buf;
    std::size_t m_size;
};

// A broken invariant is a finding: stop here, so the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond))                                                                              \
            std::abort();                                                                         \
    } while (0)

// Replies are at most 8192 bytes; longer inputs only slow the search down.
constexpr std::size_t kMaxReply = 8192;
