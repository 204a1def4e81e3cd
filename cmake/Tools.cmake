# Programs for people rather than for the build: `screenshots` renders the
# whole editor to PNG files (`screenshots <folder>`).
add_executable(screenshots "${CMAKE_SOURCE_DIR}/tools/Screenshots.cpp")
target_link_libraries(screenshots PRIVATE quellhaven_core juce::juce_recommended_config_flags)
