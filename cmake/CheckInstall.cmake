# The install test: installs the build into a temporary prefix, builds a
# small program of someone else's (cmake/consumer/) against it through the
# CMake package and through pkg-config, runs both and the installed hvhost
# with nothing of the build tree in reach, and checks that nothing installed
# names the build or source tree (search paths, package and pkg-config files).
#
#   cmake -DBUILD=<build tree> -DSOURCE=<source tree> -DCXX=<compiler> -P CheckInstall.cmake
#
# The consumer is compiled without sanitizer instrumentation. A sanitized
# build's libraries (the ci and dev presets) need the sanitizers' run time
# loaded before them, so their package and pkg-config files carry
# -fsanitize=address,undefined in the link options, and the consumer links
# with it through them; a release build's carry nothing of the kind.
cmake_policy(VERSION 3.25)
foreach(variable BUILD SOURCE CXX)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CheckInstall.cmake needs -D${variable}=...")
    endif()
endforeach()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(temporary "$ENV{TMPDIR}")
else()
    set(temporary /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(work ${temporary}/hv-install-${tag})
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(fail text)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "${text}")
endfunction()

# Runs a command with no library path of the caller's; fails the test when it
# fails. OUT receives its standard output.
function(run out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARGN}
        WORKING_DIRECTORY ${work}
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("'${ARGN}' ended with ${status}:\n${output}\n${errors}")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
    if(NOT text MATCHES "${pattern}")
        fail("${what}: no '${pattern}' in\n${text}")
    endif()
endfunction()

run(ignored ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# What a user of the libraries, the programs and the plug-ins finds.
foreach(file
        bin/hvhost bin/fetchpatch bin/fetchpatch-sign bin/discmenu bin/hvhost.ini bin/Attrib.ini
        bin/template.lbt share/man/man1/hvhost.1 lib/cmake/Hv/HvConfig.cmake
        lib/cmake/Hv/HvConfigVersion.cmake lib/cmake/Hv/HvTargets.cmake lib/pkgconfig/meshcore.pc
        lib/pkgconfig/drawcore.pc include/meshcore/InverseDistance.h include/meshcore/meshcore_export.h
        include/hviframework/HviProtocol.h include/sheetfilters/WsiProtocol.h
        include/sheetfilters/WswProtocol.h include/drawcore/drawcore.h lib/hvplugins/bnaexport.so
        lib/hvplugins/shpimport.so lib/hvplugins/xlssheetimport.so lib/hvplugins/vyrsym.so
        lib/libmeshcore.so lib/libplatform_base.so)
    if(NOT EXISTS ${prefix}/${file})
        fail("${file} was not installed")
    endif()
endforeach()
# Libraries only the tests load, and the framework headers of the plug-ins'
# own builds, stay out.
foreach(file lib/hvplugins/hvtestfilter.so lib/hvplugins/vyrtest.so lib/hvplugins/wsiscript.so
             lib/libmeshcore_internal.a include/hviframework/HviFramework.h)
    if(EXISTS ${prefix}/${file})
        fail("${file} was installed")
    endif()
endforeach()
file(READ_SYMLINK ${prefix}/lib/libmeshcore.so soname)
expect("${soname}" "^libmeshcore\\.so\\.[0-9.]+$" "the development link")

# Nothing installed names the build or the source tree.
file(GLOB_RECURSE texts ${prefix}/*.cmake ${prefix}/*.pc ${prefix}/*.ini ${prefix}/share/man/*.1 ${prefix}/include/*)
foreach(file IN LISTS texts)
    file(READ ${file} text)
    foreach(tree ${BUILD} ${SOURCE})
        string(FIND "${text}" "${tree}" at)
        if(at GREATER_EQUAL 0)
            fail("${file} names ${tree}")
        endif()
    endforeach()
endforeach()
file(GLOB_RECURSE binaries LIST_DIRECTORIES false ${prefix}/bin/* ${prefix}/lib/*.so*)
foreach(file IN LISTS binaries)
    if(IS_SYMLINK ${file} OR file MATCHES "\\.(ini|lbt)$")
        continue()
    endif()
    run(dynamic readelf -d ${file})
    if(dynamic MATCHES "\\((RUNPATH|RPATH)\\)[^[]*\\[([^]]*)\\]")
        string(REPLACE ":" ";" entries "${CMAKE_MATCH_2}")
        foreach(entry IN LISTS entries)
            if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
                fail("${file} searches ${entry}, not a folder of the installed tree")
            endif()
        endforeach()
    endif()
endforeach()

# The consumer through the CMake package.
run(ignored ${CMAKE_COMMAND} -S ${SOURCE}/cmake/consumer -B ${work}/package -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX})
run(ignored ${CMAKE_COMMAND} --build ${work}/package)

# The same source through pkg-config.
set(pkg ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config)
run(flags ${pkg} --cflags --libs meshcore geoxform drawcore platform_base)
run(plugins ${pkg} --variable=plugindir drawcore)
string(STRIP "${plugins}" plugins)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(ignored ${CXX} -std=c++20 -o ${work}/consumer-pc ${SOURCE}/cmake/consumer/consumer.cpp
    -DHV_PLUGIN_DIR="${plugins}" ${flags} -Wl,-rpath,${prefix}/lib)

file(REAL_PATH ${prefix}/lib/hvplugins installed_plugins)
foreach(consumer ${work}/package/consumer ${work}/consumer-pc)
    run(output ${consumer})
    expect("${output}" "grid centre 2\\.500000\n" "${consumer}")
    expect("${output}" "utm 500000\\.000 3651286\\.944\n" "${consumer}")
    expect("${output}" "drawcore interface 3\n" "${consumer}")
    if(NOT output MATCHES "plug-in [^\n]* from ([^\n]*)\n")
        fail("${consumer} loaded no plug-in:\n${output}")
    endif()
    file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
    if(NOT loaded STREQUAL "${installed_plugins}/bnaexport.so")
        fail("${consumer} loaded the plug-in ${loaded}, not the installed one")
    endif()
endforeach()

# The installed hvhost finds every plug-in of its profile, and draws a
# shapefile through an import filter into an output processor.
run(output ${prefix}/bin/hvhost plugins)
if(output MATCHES "not loaded")
    fail("the installed hvhost did not load every plug-in:\n${output}")
endif()
run(ignored ${prefix}/bin/hvhost -q export ${SOURCE}/host/hvhost/samples/map.shp ${work}/map.dxf)
if(NOT EXISTS ${work}/map.dxf)
    fail("the installed hvhost exported no map.dxf")
endif()

# The manual page renders.
find_program(MAN man)
if(MAN)
    run(page ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} -l ${prefix}/share/man/man1/hvhost.1)
    expect("${page}" "HVHOST\\(1\\)" "man -l")
endif()

file(REMOVE_RECURSE ${work})
