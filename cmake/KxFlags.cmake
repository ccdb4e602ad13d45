# Shared compile settings, handed to targets through INTERFACE libraries.

add_library(kx_warnings INTERFACE)
target_compile_options(kx_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# Numerics of the DSP code: IEEE behaviour (NaN checks, failure detection) and
# no fused multiply-add contraction, so float laws reproduce their reference
# values on every x86-64 machine.  No -march=native, no -ffast-math.
add_library(kx_dsp_flags INTERFACE)
target_compile_options(kx_dsp_flags INTERFACE -ffp-contract=off -fno-fast-math)

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(kx_add_subfolders)
    file(GLOB subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(sub ${subfolders})
        if(IS_DIRECTORY ${sub} AND EXISTS ${sub}/CMakeLists.txt)
            add_subdirectory(${sub})
        endif()
    endforeach()
endfunction()
