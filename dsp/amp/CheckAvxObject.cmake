# Run as a test: the object built for AVX (DriveStagesAvx.cpp) may define shared
# (weak) code only for what nothing else defines, its four-lane (Double4)
# instantiations.
# A shared inline function compiled there could be picked by the linker for code
# that must run without AVX.
execute_process(COMMAND nm -C ${OBJECT} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line ${lines})
    if(line MATCHES " W " AND NOT line MATCHES "__vector\\(4\\)")
        message(FATAL_ERROR "shared symbol compiled for AVX: ${line}")
    endif()
endforeach()
