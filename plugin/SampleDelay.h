#pragma once

#include <algorithm>
#include <vector>

namespace qh
{

// Integer delay line. Sized at preparation; processing never allocates.
struct SampleDelay
{
    std::vector<float> buffer;
    int size = 1;
    int writePos = 0;
    int delay = 0;

    // Preparation only: zero-filled storage of newSize samples.
    void resize (int newSize)
    {
        size = std::max (newSize, 1);
        buffer.assign ((size_t) size, 0.0f);
        delay = std::clamp (delay, 0, size - 1);
        writePos = 0;
    }

    void setDelay (int newDelay) { delay = std::clamp (newDelay, 0, size - 1); }

    void clear()
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    float process (float x)
    {
        if (delay == 0)
            return x;

        buffer[(size_t) writePos] = x;
        auto readPos = writePos - delay;
        if (readPos < 0)
            readPos += size;
        if (++writePos >= size)
            writePos = 0;
        return buffer[(size_t) readPos];
    }
};

} // namespace qh
