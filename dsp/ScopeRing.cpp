#include "dsp/ScopeRing.h"

namespace qh::dsp
{

ScopeRing::ScopeRing() = default;

void ScopeRing::write (const float*, const float*, int) {}

void ScopeRing::readLatest (float*, float*, int) const {}

} // namespace qh::dsp
