# Programs for people rather than for the build: `screenshots` renders the
# whole editor to PNG files (`screenshots <folder>`).

# The music-like programme the tests listen to; the screenshots play it too.
add_library(qh_programme STATIC "${CMAKE_SOURCE_DIR}/tests/support/Programme.cpp")
target_include_directories(qh_programme PUBLIC "${CMAKE_SOURCE_DIR}/tests")

add_executable(screenshots "${CMAKE_SOURCE_DIR}/tools/Screenshots.cpp")
target_link_libraries(screenshots PRIVATE quellhaven_core qh_programme juce::juce_recommended_config_flags)
