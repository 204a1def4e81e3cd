# Every folder under tests/ (but support/) is one test executable; all of them
# share tests/support and link the plug-in's shared code.
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
include(GoogleTest)

file(GLOB QH_SUPPORT_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/support/*.cpp")
# The JUCE environment registers itself at static initialisation, so it is
# compiled into each executable rather than left unreferenced in the library.
set(QH_JUCE_ENVIRONMENT "${CMAKE_SOURCE_DIR}/tests/support/JuceTestEnvironment.cpp")
# So are the sanitizers' run-time options, which their runtimes look up in the
# executable.
set(QH_SANITIZER_OPTIONS "${CMAKE_SOURCE_DIR}/tests/support/SanitizerOptions.cpp")
# The demo programme is a library of its own (cmake/Tools.cmake): the
# screenshots play it too.
list(REMOVE_ITEM QH_SUPPORT_SOURCES "${QH_JUCE_ENVIRONMENT}" "${QH_SANITIZER_OPTIONS}"
     "${CMAKE_SOURCE_DIR}/tests/support/Programme.cpp")
add_library(qh_test_support STATIC ${QH_SUPPORT_SOURCES})
target_link_libraries(qh_test_support PUBLIC quellhaven_core qh_programme GTest::gtest PkgConfig::EBUR128)
target_include_directories(qh_test_support PUBLIC "${CMAKE_SOURCE_DIR}/tests")

file(GLOB QH_TEST_DIRS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/tests/*")
foreach(dir ${QH_TEST_DIRS})
    get_filename_component(area "${dir}" NAME)
    if(NOT IS_DIRECTORY "${dir}" OR area STREQUAL "support")
        continue()
    endif()
    file(GLOB area_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(NOT area_sources)
        continue()
    endif()
    set(target "test_${area}")
    add_executable(${target} ${area_sources} ${QH_JUCE_ENVIRONMENT} ${QH_SANITIZER_OPTIONS})
    target_link_libraries(${target} PRIVATE qh_test_support GTest::gtest_main
        juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    target_compile_definitions(${target} PRIVATE
        QH_VST3_BUNDLE="${CMAKE_BINARY_DIR}/Quellhaven_artefacts/${CMAKE_BUILD_TYPE}/VST3/Quellhaven.vst3")
    if(QH_SANITIZER)
        target_compile_definitions(${target} PRIVATE QH_SANITIZER_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/support")
    endif()
    add_dependencies(${target} Quellhaven_VST3)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endforeach()

# The resource tests run the image generator again to check its output.
if(TARGET test_resources)
    target_compile_definitions(test_resources PRIVATE QH_IMAGE_GENERATOR="$<TARGET_FILE:qh_image_generator>")
    add_dependencies(test_resources qh_image_generator)
endif()

# The bit tricks of the logs and exps run under the undefined-behaviour
# sanitizer in every build, so that the plain suite fails on an overflow too.
if(TARGET test_definedness AND NOT QH_SANITIZER)
    target_compile_options(test_definedness PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
    target_link_options(test_definedness PRIVATE -fsanitize=undefined)
endif()

# The folders' includes point only down the layers (dsp, model, listen, plugin, ui).
add_test(NAME Layers.IncludesPointDown COMMAND "${CMAKE_SOURCE_DIR}/scripts/check-layers.sh")
