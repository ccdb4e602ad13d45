if(KX_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)

    # Our own gtest main: a private home folder for every test process.
    add_library(kx_test_main STATIC
        ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/NetworkGuard.cpp)
    target_include_directories(kx_test_main PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(kx_test_main PUBLIC GTest::gtest PRIVATE kx_warnings)

    # kxtest::AllocationProbe (tests/support/AllocationProbe.h). It replaces the
    # program's allocation functions, so only programs that count link it.
    add_library(kx_allocation_probe OBJECT ${CMAKE_SOURCE_DIR}/tests/support/AllocationProbe.cpp)
    target_include_directories(kx_allocation_probe PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(kx_allocation_probe PRIVATE kx_warnings)
endif()

# kx_add_test_executable(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI])
# One test program per library; GUI tests run under the X server that the test
# script provides (see scripts/test-all.sh).
function(kx_add_test_executable name)
    if(NOT KX_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kx_test_main GTest::gtest GTest::gmock kx_warnings)
    set(labels unit)
    if(ARG_GUI)
        set(labels gui)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/NonFatalXErrors.cpp)
    endif()
    # Tests never touch the user's own files: each program gets a home of its own,
    # and each of its processes a private folder inside it (tests/support/TestMain.cpp).
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS "${labels}"
            ENVIRONMENT "KX_TEST_HOME=${home}")
endfunction()

# kx_add_own_x_server_test(name target filter)
# The tests of `target` that match the gtest `filter` again, on an X server of
# their own (the GUI tests share one): for tests that hold what every window on
# a server shares, the pointer or the focus. They see KX_OWN_X_SERVER set and
# skip themselves without it. One such server at a time: xvfb-run -a may pick a
# display number that another starting at once takes too.
function(kx_add_own_x_server_test name target filter)
    if(NOT KX_BUILD_TESTS OR NOT TARGET ${target})
        return()
    endif()
    add_test(NAME ${name}
        COMMAND xvfb-run -a -s "-screen 0 2560x1600x24 -noreset"
                $<TARGET_FILE:${target}> --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES
        LABELS gui
        RESOURCE_LOCK own_x_server
        ENVIRONMENT "KX_TEST_HOME=${CMAKE_BINARY_DIR}/test-home/${target};KX_OWN_X_SERVER=1")
endfunction()

# kx_add_avx_object_check(name target source.cpp)
# A test that the object of source.cpp, built for wider vectors than the rest of
# target and called only where the processor has them, defines no shared (weak)
# code that code without them could be linked to (dsp/amp/CheckAvxObject.cmake).
function(kx_add_avx_object_check name target source)
    if(NOT KX_BUILD_TESTS)
        return()
    endif()
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DOBJECT=${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/${source}.o
                -P ${PROJECT_SOURCE_DIR}/dsp/amp/CheckAvxObject.cmake)
    set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()
