// A bounds-checked little-endian reader over bytes taken from a damaged archive.
// A read past the end yields 0 and sets a failure state that stays set.
#pragma once

#include <cstddef>
#include <cstdint>

class LeReader {
public:
    LeReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
    std::uint64_t U64() { return Take(8); }

    // Moves on by count bytes; fails (and stays failed) when fewer are left.
    bool Skip(std::size_t count)
    {
        if (!Fits(count))
            return false;
        m_offset += count;
        return true;
    }
    // Moves to an absolute offset inside the bytes.
    bool SeekTo(std::size_t offset)
    {
        if (m_failed || offset > m_size) {
            m_failed = true;
            return false;
        }
        m_offset = offset;
        return true;
    }

    bool Ok() const { return !m_failed; }
    std::size_t Offset() const { return m_offset; }
    std::size_t Left() const { return m_failed ? 0 : m_size - m_offset; }

private:
    // Written so that offset + count cannot overflow.
    bool Fits(std::size_t count)
    {
        if (m_failed || count > m_size - m_offset)
            m_failed = true;
        return !m_failed;
    }

    std::uint64_t Take(std::size_t count)
    {
        if (!Fits(count))
            return 0;
        std::uint64_t value = 0;
        for (std::size_t i = count; i-- > 0;)
            value = (value << 8) | m_data[m_offset + i];
        m_offset += count;
        return value;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    bool m_failed = false;
};
