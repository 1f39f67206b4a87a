# Runs hvhost once and checks what it did. Variables:
#   HVHOST           the program
#   ARGS             its arguments, separated by '|'
#   EXPECTED         a file that standard output (or OUTPUT_FILE) must equal
#   OUTPUT_FILE      a file the run writes (removed first); compared instead of stdout,
#                    and the one file besides KEEP_FILE the run may leave in its folder
#   EXIT_CODE        the expected exit status (default 0)
#   STDERR_CONTAINS  a text that standard error must contain
#   STDERR_LACKS     a text that standard error must not contain
#   STDOUT_CONTAINS  a text that standard output must contain
#   INTERRUPT        the value of HVHOST_TEST_INTERRUPT for the run (Ctrl-C at chosen polls)
#   SIGNAL           TERM or HUP: the signal the interrupts send instead of SIGINT
#   KEEP_FILE        a file made before the run with a known text, which the run
#                    must leave as it was
#   ABSENT_FILE      a file the run must not leave behind
#   MAKE             what to put in the way before the run, "KIND|PATH[|TARGET]"
#                    with KIND fifo, dir, link (a symbolic link PATH to TARGET,
#                    TARGET made with a known text) or hardlink (PATH another
#                    name of TARGET, made so when it is missing); it may stay
#                    after the run
#   LINK_KEPT        a path that must still be a symbolic link after the run
# KEEP_FILE and ABSENT_FILE lie in a folder made empty before the run; after
# it the folder must hold nothing but KEEP_FILE (no temporary either).
# Standard input is empty, so questions take their default answer.
string(REPLACE "|" ";" args "${ARGS}")
if(OUTPUT_FILE)
    file(REMOVE "${OUTPUT_FILE}")
endif()
set(kept_text "an earlier output\n")
foreach(var KEEP_FILE ABSENT_FILE)
    if(${var})
        get_filename_component(watched "${${var}}" DIRECTORY)
    endif()
endforeach()
if(watched)
    file(REMOVE_RECURSE "${watched}")
    file(MAKE_DIRECTORY "${watched}")
    if(KEEP_FILE)
        file(WRITE "${KEEP_FILE}" "${kept_text}")
    endif()
endif()
set(made)
if(MAKE)
    string(REPLACE "|" ";" make "${MAKE}")
    list(POP_FRONT make kind path)
    if(kind STREQUAL "fifo")
        execute_process(COMMAND mkfifo "${path}" RESULT_VARIABLE made_rc)
        if(NOT made_rc EQUAL 0)
            message(FATAL_ERROR "mkfifo ${path} failed")
        endif()
    elseif(kind STREQUAL "dir")
        file(MAKE_DIRECTORY "${path}")
    elseif(kind STREQUAL "link" OR kind STREQUAL "hardlink")
        list(GET make 0 target)
        if(kind STREQUAL "link" OR NOT EXISTS "${target}")
            file(WRITE "${target}" "${kept_text}")
        endif()
        if(kind STREQUAL "link")
            file(CREATE_LINK "${target}" "${path}" SYMBOLIC)
        else()
            file(CREATE_LINK "${target}" "${path}")
        endif()
        list(APPEND made "${target}")
    else()
        message(FATAL_ERROR "MAKE: unknown kind '${kind}'")
    endif()
    list(APPEND made "${path}")
endif()
set(environment)
if(DEFINED INTERRUPT)
    set(environment "HVHOST_TEST_INTERRUPT=${INTERRUPT}")
endif()
if(DEFINED SIGNAL)
    list(APPEND environment "HVHOST_TEST_SIGNAL=${SIGNAL}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} "${HVHOST}" ${args}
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
if(watched)
    if(KEEP_FILE)
        if(NOT EXISTS "${KEEP_FILE}")
            message(FATAL_ERROR "hvhost ${args}: the earlier ${KEEP_FILE} is gone")
        endif()
        file(READ "${KEEP_FILE}" kept)
        if(NOT kept STREQUAL kept_text)
            message(FATAL_ERROR "hvhost ${args}: the earlier ${KEEP_FILE} was changed")
        endif()
    endif()
    file(GLOB left LIST_DIRECTORIES true "${watched}/*" "${watched}/.*")
    list(REMOVE_ITEM left "${KEEP_FILE}" "${OUTPUT_FILE}" ${made})
    if(left)
        message(FATAL_ERROR "hvhost ${args}: files left behind: ${left}")
    endif()
endif()
if(LINK_KEPT AND NOT IS_SYMLINK "${LINK_KEPT}")
    message(FATAL_ERROR "hvhost ${args}: ${LINK_KEPT} is no longer a symbolic link")
endif()
if(DEFINED STDERR_CONTAINS)
    string(FIND "${err}" "${STDERR_CONTAINS}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "hvhost ${args}: stderr lacks '${STDERR_CONTAINS}':\n${err}")
    endif()
endif()
if(DEFINED STDERR_LACKS)
    string(FIND "${err}" "${STDERR_LACKS}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "hvhost ${args}: stderr holds '${STDERR_LACKS}':\n${err}")
    endif()
endif()
if(DEFINED STDOUT_CONTAINS)
    string(FIND "${out}" "${STDOUT_CONTAINS}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "hvhost ${args}: stdout lacks '${STDOUT_CONTAINS}':\n${out}")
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
