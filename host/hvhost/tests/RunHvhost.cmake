# Runs hvhost once and checks what it did. Variables:
#   HVHOST           the program
#   ARGS             its arguments, separated by '|'
#   EXPECTED         a file that standard output (or OUTPUT_FILE) must equal
#   OUTPUT_FILE      a file the run writes (removed first); compared instead of stdout
#   EXIT_CODE        the expected exit status (default 0)
#   STDERR_CONTAINS  a text that standard error must contain
# Standard input is empty, so questions take their default answer.
string(REPLACE "|" ";" args "${ARGS}")
if(OUTPUT_FILE)
    file(REMOVE "${OUTPUT_FILE}")
endif()
execute_process(COMMAND "${HVHOST}" ${args}
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc)
if(NOT DEFINED EXIT_CODE)
    set(EXIT_CODE 0)
endif()
if(NOT rc STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "hvhost ${args}: exit status ${rc}, expected ${EXIT_CODE}\nstderr:\n${err}")
endif()
if(DEFINED STDERR_CONTAINS)
    string(FIND "${err}" "${STDERR_CONTAINS}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "hvhost ${args}: stderr lacks '${STDERR_CONTAINS}':\n${err}")
    endif()
endif()
if(EXPECTED)
    if(OUTPUT_FILE)
        if(NOT EXISTS "${OUTPUT_FILE}")
            message(FATAL_ERROR "hvhost ${args}: ${OUTPUT_FILE} was not written")
        endif()
        file(READ "${OUTPUT_FILE}" out)
    endif()
    file(READ "${EXPECTED}" expected)
    if(NOT out STREQUAL expected)
        get_filename_component(name "${EXPECTED}" NAME)
        set(actual "${CMAKE_CURRENT_BINARY_DIR}/${name}.actual")
        file(WRITE "${actual}" "${out}")
        message(FATAL_ERROR "hvhost ${args}: output differs from ${EXPECTED}\n"
                            "actual output in ${actual}; compare with: diff ${EXPECTED} ${actual}")
    endif()
endif()
