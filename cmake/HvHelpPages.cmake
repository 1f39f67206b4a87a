# Writes hvhost's help texts as a manual page or as Markdown, one section per
# command, from the program's own `hvhost help` and `hvhost help COMMAND`, so
# the two never drift from what the program says.
#
#   cmake -DHVHOST=<program> -DFORMAT=man|markdown -DOUTPUT=<file> -P HvHelpPages.cmake
#
# The texts are taken whole and escaped, never split into CMake lists: they
# hold semicolons.
cmake_policy(VERSION 3.25)
foreach(variable HVHOST FORMAT OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "HvHelpPages.cmake needs -D${variable}=...")
    endif()
endforeach()
if(NOT FORMAT MATCHES "^(man|markdown)$")
    message(FATAL_ERROR "FORMAT is man or markdown, not '${FORMAT}'")
endif()

function(help_text out)
    execute_process(COMMAND ${HVHOST} ${ARGN}
        OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "'hvhost ${ARGN}' ended with ${status}: ${errors}")
    endif()
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text for a no-fill block of a manual page: backslashes escaped, and a line
# that starts with a control character made ordinary.
function(roff out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_text(overview help)
help_text(version --version)
string(REGEX REPLACE "^hvhost " "" version "${version}")

# The command names, from the overview's list ("  name  summary").
string(FIND "${overview}" "commands:\n" start)
if(start LESS 0)
    message(FATAL_ERROR "'hvhost help' lists no commands")
endif()
string(SUBSTRING "${overview}" ${start} -1 listing)
string(FIND "${listing}" "\n\n" end)
string(SUBSTRING "${listing}" 0 ${end} listing)
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listing}")
list(TRANSFORM names STRIP)

if(FORMAT STREQUAL "man")
    roff(body "${overview}")
    set(page ".\\\" Made from hvhost's help texts by cmake/HvHelpPages.cmake; do not edit.
.TH HVHOST 1 \"\" \"hvhost ${version}\" \"User Commands\"
.SH NAME
hvhost \\- the command-line host of the hv components: gridding, grids, maps, drawing and export, images, worksheets
.SH SYNOPSIS
.B hvhost
.I command
.RI [ arguments ]
.br
.B hvhost help
.I command
.SH DESCRIPTION
hvhost drives the libraries of the hv components as a host application does.
Its own texts are English; the texts the libraries give (progress captions,
reports, messages, dialogs) are the system's own and many are Chinese.
.PP
.nf
${body}
.fi
")
    foreach(name IN LISTS names)
        help_text(text help ${name})
        roff(text "${text}")
        string(TOUPPER "${name}" title)
        string(APPEND page ".SH ${title}\n.nf\n${text}\n.fi\n")
    endforeach()
    string(APPEND page ".SH SEE ALSO
The documentation in the source tree: README.md and docs/.
")
else()
    set(page "# hvhost commands

Every command of `hvhost` with its options, as `hvhost help` and `hvhost help COMMAND` give them.
Made by `scripts/commands-doc` from the program's help; a test fails when this file and the help
differ. `hvhost`'s own texts are English; the texts the libraries give (progress captions, reports,
messages, dialogs) are the system's own and many are Chinese.

## Overview

```text
${overview}
```
")
    foreach(name IN LISTS names)
        help_text(text help ${name})
        string(APPEND page "\n## ${name}\n\n```text\n${text}\n```\n")
    endforeach()
endif()

file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
