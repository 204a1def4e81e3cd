set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

option(QH_BUILD_TESTS "Build the test suite" ON)
option(QH_BUILD_BENCHMARKS "Build the benchmarks" ON)
set(QH_SANITIZER "" CACHE STRING
    "Sanitizer build: address, undefined, address,undefined or thread (empty for none)")

find_program(QH_CCACHE ccache)
if(QH_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${QH_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QH_CCACHE}")
endif()

if(QH_SANITIZER)
    add_compile_options(-fsanitize=${QH_SANITIZER} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QH_SANITIZER})
endif()
