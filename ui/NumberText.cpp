#include "ui/NumberText.h"

#include <cmath>
#include <cstdint>

namespace qh::ui
{

juce::String formatNumber (double value, int decimals)
{
    if (! std::isfinite (value))
        return std::isnan (value) ? "--" : (value > 0 ? "inf" : "-inf");

    decimals = juce::jlimit (0, 9, decimals);
    const auto scale = std::pow (10.0, decimals);
    const auto scaled = std::abs (value) * scale;

    // Most values reach the editor as floats: 1.15f is 1.1499999761..., which
    // a reader sees as a half. Anything within float precision of a half
    // counts as one and goes away from zero.
    auto whole = std::floor (scaled);
    const auto fraction = scaled - whole;
    const auto tolerance = std::max (1.0, scaled) * 2.0e-7;
    if (fraction >= 0.5 - tolerance)
        whole += 1.0;

    if (whole >= 9.0e18)
        return juce::String (value, decimals);

    const auto digits = (int64_t) whole;
    const auto unit = (int64_t) scale;
    auto text = juce::String (digits / unit);

    if (decimals > 0)
        text << "." << juce::String (digits % unit).paddedLeft ('0', decimals);

    return (value < 0 && digits != 0 ? "-" : "") + text;
}

juce::String formatSignedNumber (double value, int decimals)
{
    const auto text = formatNumber (value, decimals);
    if (std::isnan (value) || text.startsWithChar ('-'))
        return text; // "--" for a reading that is no number, without a sign
    return "+" + text;
}

} // namespace qh::ui
