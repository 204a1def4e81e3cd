# The panel's artwork is drawn by code. A small console program renders every
# image with juce_graphics and writes the PNG files and the C++ table that
# embeds them; the library compiles that table. The program's own sources are
# a dependency of its output, so editing the artwork redraws the images.
file(GLOB QH_GENERATOR_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/generator/*.cpp")
juce_add_console_app(qh_image_generator PRODUCT_NAME "qh_image_generator")
target_sources(qh_image_generator PRIVATE ${QH_GENERATOR_SOURCES} "${CMAKE_SOURCE_DIR}/ui/BandedPng.cpp")
target_include_directories(qh_image_generator PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_definitions(qh_image_generator PRIVATE
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0)
target_link_libraries(qh_image_generator PRIVATE
    juce::juce_graphics
    juce::juce_recommended_config_flags
    PNG::PNG
    ZLIB::ZLIB)

set(QH_IMAGE_DIR "${CMAKE_BINARY_DIR}/resources/images")
set(QH_IMAGE_TABLE "${CMAKE_BINARY_DIR}/resources/EmbeddedImages.cpp")
add_custom_command(OUTPUT "${QH_IMAGE_TABLE}"
    COMMAND qh_image_generator "${QH_IMAGE_DIR}" "${QH_IMAGE_TABLE}"
    DEPENDS qh_image_generator
    COMMENT "Drawing the panel images"
    VERBATIM)
target_sources(Quellhaven PRIVATE "${QH_IMAGE_TABLE}")

# Fonts: open faces with the metrics of the ones the panel is designed for,
# taken from the Debian font packages at build time and embedded, so every
# machine draws the same glyphs.
set(QH_FONT_FILES
    /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
    /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
    /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf)
set(QH_FONT_LICENCES
    /usr/share/doc/fonts-liberation2/copyright
    /usr/share/doc/fonts-dejavu-extra/copyright)
foreach(file ${QH_FONT_FILES} ${QH_FONT_LICENCES})
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} is missing: run scripts/dependencies.sh (fonts-liberation2, fonts-dejavu-extra)")
    endif()
endforeach()
juce_add_binary_data(QuellhavenFonts NAMESPACE qh_fonts HEADER_NAME QuellhavenFonts.h SOURCES ${QH_FONT_FILES})
target_link_libraries(Quellhaven PRIVATE QuellhavenFonts)

# The font licences ask that their texts travel with the program.
set(QH_LICENCE_DIR "${QH_VST3_BUNDLE}/Contents/Resources/Licences")
add_custom_command(TARGET Quellhaven_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QH_LICENCE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy /usr/share/doc/fonts-liberation2/copyright "${QH_LICENCE_DIR}/Liberation-Fonts.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy /usr/share/doc/fonts-dejavu-extra/copyright "${QH_LICENCE_DIR}/DejaVu-Fonts.txt"
    VERBATIM)
