/*
 * Test fixture that gives each test its own processor. param looks a parameter up by ID, and
 * setNormalised sets it with the host notified.
 */
#pragma once

#include "plugin/QuellhavenProcessor.h"
#include "support/ComponentDriving.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

// A real processor whose parameters the widgets are bound to.
class ParamWidgetTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void setNormalised (const char* id, float v)
    {
        auto& p = param (id);
        // setValueNotifyingHost takes the normalised 0 to 1 value, not the parameter's own units.
        p.setValueNotifyingHost (v);
    }

    QuellhavenProcessor processor;
};
