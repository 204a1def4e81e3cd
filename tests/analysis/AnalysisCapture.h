/*
 * Gives tests a short way to build a ListenCapture from two channel buffers and a sample rate.
 */
#pragma once

#include "model/ListenRecords.h"

#include <utility>
#include <vector>

namespace qh::test
{

inline ListenCapture capture (std::vector<float> left, std::vector<float> right, double sampleRate)
{
    ListenCapture c;
    c.left = std::move (left);
    c.right = std::move (right);
    c.sampleRate = sampleRate;
    return c;
}

} // namespace qh::test
