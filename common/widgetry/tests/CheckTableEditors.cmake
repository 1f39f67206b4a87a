# hvhost attrib edit colors|linestyles|patterns: each table editor answered
# by a script on a copy of an attribute file; Yes to the closing question
# writes the file, No leaves it as it was.
foreach(var HVHOST DATA OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not given")
    endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(edit expected script)
    configure_file(${DATA}/exported.ini ${OUT}/Attrib.ini COPYONLY)
    file(WRITE ${OUT}/script.txt "${script}")
    execute_process(COMMAND ${HVHOST} attrib edit ${ARGN} --attrib ${OUT}/Attrib.ini --script ${OUT}/script.txt
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL expected)
        message(FATAL_ERROR "hvhost attrib edit ${ARGN}: exit ${rc}, not ${expected}\n${out}${err}")
    endif()
    file(READ ${OUT}/Attrib.ini written)
    set(last_output "${out}" PARENT_SCOPE)
    set(last_error "${err}" PARENT_SCOPE)
    set(last_file "${written}" PARENT_SCOPE)
endfunction()

function(expect text where)
    string(FIND "${${where}}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "'${text}' not in ${where}:\n${${where}}")
    endif()
endfunction()

function(lacks text where)
    string(FIND "${${where}}" "${text}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "'${text}' in ${where}:\n${${where}}")
    endif()
endfunction()

# A new bitmap pattern, OK, and Yes: the file gains it.
edit(0 "text 22042 Dots\nclick 1037\nclick 1\nanswer IDYES\n" patterns)
expect("pattern \"Dots\"\n" last_output)
expect("Dots=" last_file)
expect("Diag=!1 1 2 0 0 250 250" last_file)
expect("定制图案" last_error)

# A new line style added and then cancelled, answering No: nothing written.
edit(0 "text 1013 0.3\ntext 1011 Long\nclick 1007\nend IDCANCEL\nanswer IDNO\n" linestyles)
expect("cancelled\n" last_output)
lacks("Long=" last_file)
expect("Dash=100 50" last_file)

# The same with OK and Yes.
edit(0 "text 1013 0.3\ntext 1011 Long\nclick 1007\nclick 1\nanswer IDYES\n" linestyles)
expect("style \"Long\"\n" last_output)
expect("Long=300" last_file)

# A colour a step less red than white, named and added, OK, Yes.
edit(0 "key 1050 Left\ntext 1057 Mint\nclick 1047\nclick 1\nanswer IDYES\n" colors)
expect("colour \"Mint\" 254 255 255\n" last_output)
expect("Mint=254 255 255" last_file)

edit(0 "end IDCANCEL\n" colors)
expect("cancelled\n" last_output)
edit(2 "end IDOK\n" patterns extra)
