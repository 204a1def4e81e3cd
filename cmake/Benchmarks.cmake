# Each bench/*.cpp is one benchmark executable for its area.
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EBUR128_BENCH REQUIRED IMPORTED_TARGET libebur128)

file(GLOB QH_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
foreach(source ${QH_BENCH_SOURCES})
    get_filename_component(area "${source}" NAME_WE)
    add_executable(bench_${area} "${source}")
    target_link_libraries(bench_${area} PRIVATE quellhaven_core benchmark::benchmark_main
        PkgConfig::EBUR128_BENCH juce::juce_recommended_config_flags)
endforeach()
