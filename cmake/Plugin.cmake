# One juce_add_plugin target. Its shared-code library "Quellhaven" holds the
# system's code and the JUCE modules, compiled once; the VST3, the tests and
# the benchmarks all link it, so the tests exercise the objects that ship.
juce_add_plugin(Quellhaven
    PRODUCT_NAME "Quellhaven"
    COMPANY_NAME "Orbitwell"
    PLUGIN_MANUFACTURER_CODE Orwl
    PLUGIN_CODE Qhvn
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Mastering Dynamics
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE QH_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/model/*.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/listen/*.cpp"
    "${CMAKE_SOURCE_DIR}/ui/*.cpp")
target_sources(Quellhaven PRIVATE ${QH_SOURCES})
target_include_directories(Quellhaven PUBLIC "${CMAKE_SOURCE_DIR}")
# A multiply and an add stay two roundings in every kernel, so the AVX-512
# kernels (whose instruction set has fused multiply-adds) give exactly the
# results of the portable code (dsp/CpuClones.h). Strict IEEE, not fast-math.
target_compile_options(Quellhaven PUBLIC $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off>)
# The logarithm and exponential blocks compute both sides of every select;
# without traps assumed the compiler may do so in vectors. Values are the
# same: no reassociation, no finite-math assumption.
set_source_files_properties("${CMAKE_SOURCE_DIR}/dsp/LogExp.cpp" PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU,Clang>:-fno-trapping-math>")

target_compile_definitions(Quellhaven
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        # The tests host the built VST3 through JUCE's own hosting classes;
        # enabling them here keeps JUCE compiled once for plug-in and tests.
        JUCE_PLUGINHOST_VST3=1)

target_link_libraries(Quellhaven
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_gui_basics
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
    PUBLIC
        PNG::PNG
        ZLIB::ZLIB
        Threads::Threads)

set(QH_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Quellhaven_artefacts/$<CONFIG>/VST3/Quellhaven.vst3")

# Everything that links the shared code (tests, benchmarks) compiles with the
# plug-in's own include paths and definitions, as the VST3 wrapper does.
add_library(quellhaven_core INTERFACE)
target_link_libraries(quellhaven_core INTERFACE Quellhaven)
target_include_directories(quellhaven_core INTERFACE $<TARGET_PROPERTY:Quellhaven,INCLUDE_DIRECTORIES>)
target_compile_definitions(quellhaven_core INTERFACE $<TARGET_PROPERTY:Quellhaven,COMPILE_DEFINITIONS>)
target_compile_options(quellhaven_core INTERFACE $<TARGET_PROPERTY:Quellhaven,COMPILE_OPTIONS>)

# JUCE's own module sources are third-party code: keep their warnings out of
# the build log so that warnings in our code stand out.
file(GLOB QH_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
set_source_files_properties(${QH_JUCE_MODULE_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")
