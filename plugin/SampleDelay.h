#pragma once

#include <algorithm>
#include <cstring>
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

    // n samples at once, as n calls of process() would give them, by block
    // copies; in and out may be the same memory. The buffer must hold the
    // delay plus the block (size >= delay + n), which preparation provides.
    void process (const float* in, float* out, int n)
    {
        if (delay == 0)
        {
            if (in != out)
                std::memmove (out, in, sizeof (float) * (size_t) n);
            return;
        }
        if (n > size - delay)
        {
            for (int i = 0; i < n; ++i)
                out[i] = process (in[i]);
            return;
        }

        auto readPos = writePos - delay;
        if (readPos < 0)
            readPos += size;
        copyIn (in, n);
        copyOut (readPos, out, n);
        writePos += n;
        if (writePos >= size)
            writePos -= size;
    }

private:
    void copyIn (const float* in, int n)
    {
        const int first = std::min (n, size - writePos);
        std::memcpy (buffer.data() + writePos, in, sizeof (float) * (size_t) first);
        std::memcpy (buffer.data(), in + first, sizeof (float) * (size_t) (n - first));
    }

    void copyOut (int readPos, float* out, int n) const
    {
        const int first = std::min (n, size - readPos);
        std::memcpy (out, buffer.data() + readPos, sizeof (float) * (size_t) first);
        std::memcpy (out + first, buffer.data(), sizeof (float) * (size_t) (n - first));
    }
};

} // namespace qh
