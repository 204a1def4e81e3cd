#pragma once

#include <juce_core/juce_core.h>

namespace qh::test
{

// Collects JUCE's log lines while it lives, e.g. the line JUCE writes when it
// has to kill a thread that did not stop in time.
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { messages.add (message); }

    bool mentionsAKilledThread() const
    {
        for (const auto& message : messages)
            if (message.containsIgnoreCase ("killing thread"))
                return true;
        return false;
    }

    juce::StringArray messages;
};

} // namespace qh::test
