# hvhost attrib edit: a line dialog answered by a script (the width typed and
# OK pressed), a refused width that keeps the dialog open until the script
# ends, OK without changes, and the exit statuses of bad scripts.
foreach(var HVHOST OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not given")
    endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(edit expected script)
    file(WRITE ${OUT}/script.txt "${script}")
    execute_process(COMMAND ${HVHOST} attrib edit ${ARGN} --script ${OUT}/script.txt
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL expected)
        message(FATAL_ERROR "hvhost attrib edit ${ARGN}: exit ${rc}, not ${expected}\n${out}${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
    set(last_error "${err}" PARENT_SCOPE)
endfunction()

function(expect text where)
    string(FIND "${${where}}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "'${text}' not in ${where}:\n${${where}}")
    endif()
endfunction()

set(line "\"R0 G0 B0\" \"纯色\" 10")
edit(0 "text 1070 0.25\nclick 1\n" line "${line}")
expect("mask 0x10\n" last_output)
expect("\" \"纯色\" 250\n" last_output)
expect("dialog 17819" last_error)

# 0.6 in is refused on OK: the dialog stays open and the end of the script
# cancels it.
edit(0 "text 1070 0.6\nclick 1\n" line "${line}")
expect("cancelled\n" last_output)
expect("值必须 >= 0 且 <= 0.5" last_error)

edit(0 "# nothing changed\n\nend IDOK\n" fill "\"Black\" \"White\" \"Checks\" 2 1 2")
expect("mask 0x0\n" last_output)

edit(2 "select 1074 one\n" line "${line}")
edit(2 "end IDYES\n" line "${line}")
edit(2 "click 1\n" colour "\"Red\"")
execute_process(COMMAND ${HVHOST} attrib edit line "${line}" --script ${OUT}/missing.txt RESULT_VARIABLE rc
                OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "a script that cannot be read: exit ${rc}, not 1")
endif()
