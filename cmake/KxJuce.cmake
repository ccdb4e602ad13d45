# JUCE 7.0.5 from Debian's juce-modules-source, compiled once into the static
# library kx_juce that every JUCE-based target links.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl alsa jack
    freetype2 fontconfig x11 xext xinerama xrandr xcursor)

add_library(kx_juce STATIC)
target_link_libraries(kx_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
        juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::KX_SYSTEM_CODECS
        dl pthread rt)

target_compile_definitions(kx_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:kx_juce,COMPILE_DEFINITIONS>)

target_include_directories(kx_juce
    INTERFACE $<TARGET_PROPERTY:kx_juce,INCLUDE_DIRECTORIES>)

# JACK lists the program under the name of its client, which JUCE's JACK device
# takes from JUCE_JACK_CLIENT_NAME ("JUCEJack" by default): the program's own
# name, given only to the source of the device types, so that nothing else is
# rebuilt for it.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    TARGET_DIRECTORY kx_juce
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"${KX_PRODUCT_NAME}\"")

set_target_properties(kx_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
