# hv_add_test(NAME <program> LABEL <deliverable> SOURCES ... [LINK ...] [DATA <dir>])
#
# One GoogleTest program per deliverable. Its suites are discovered at test
# time, one ctest test per suite (`<program>:<suite>`), and carry the
# deliverable's label, so `ctest -L meshcore` runs one deliverable. One test
# alone runs from the program: `build/tests/<program> --gtest_filter=...`.
# HV_TEST_DATA_DIR names the deliverable's fixture folder.
#
# GoogleTest, GoogleMock and the standard headers the tests use are most of
# what a test unit parses, so they are precompiled once, by hv_test_pch, and
# every test program reuses that header (the compile options of a test
# program must therefore stay those of hv_test_pch).
set(HV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/HvTestSuites.cmake)

set(HV_TEST_PCH_HEADERS
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cfloat> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <random> <sstream> <string> <vector>)

function(hv_test_pch)
    if(TARGET hv_test_pch)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/hv_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Only the precompiled header, which the test programs reuse.\n")
    add_executable(hv_test_pch ${source})
    set_target_properties(hv_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(hv_test_pch PRIVATE hv_build_flags GTest::gmock GTest::gtest_main)
    hv_test_optimisation(hv_test_pch)
    target_precompile_headers(hv_test_pch PRIVATE ${HV_TEST_PCH_HEADERS})
endfunction()

# With HV_UNOPTIMISED_TESTS the test code itself compiles at -O0: it is half
# of a clean build, and what it exercises is the libraries' optimised code.
function(hv_test_optimisation target)
    if(HV_UNOPTIMISED_TESTS)
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()

# Writes the test include file through which ctest lists the program's suites
# when the program is newer than the last listing.
function(hv_add_suite_tests program label)
    set(listing ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(HV_PROGRAM [==[$<TARGET_FILE:${program}>]==])
if(EXISTS \"\${HV_PROGRAM}\")
    if(NOT EXISTS [==[${listing}]==] OR \"\${HV_PROGRAM}\" IS_NEWER_THAN [==[${listing}]==])
        set(HV_PROGRAM_NAME [==[${program}]==])
        set(HV_LABEL [==[${label}]==])
        set(HV_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
        set(HV_SUITE_FILE [==[${listing}]==])
        include([==[${HV_TEST_SUITES_SCRIPT}]==])
    endif()
    include([==[${listing}]==])
else()
    add_test([==[${program}_NOT_BUILT]==] [==[${program}_NOT_BUILT]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

function(hv_add_test)
    if(NOT HV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "NAME;LABEL;DATA" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_DATA)
        set(ARG_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    hv_unity(${ARG_NAME})
    set_target_properties(${ARG_NAME} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
    target_compile_definitions(${ARG_NAME} PRIVATE
        HV_TEST_DATA_DIR="${ARG_DATA}"
        HV_BUILD_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE hv_build_flags ${ARG_LINK} GTest::gmock GTest::gtest_main)
    hv_test_optimisation(${ARG_NAME})
    hv_test_pch()
    target_precompile_headers(${ARG_NAME} REUSE_FROM hv_test_pch)
    hv_add_suite_tests(${ARG_NAME} ${ARG_LABEL})
endfunction()

# The whole tree's sources: no registration from a namespace-scope object's
# constructor, which the unity batches of the ci preset would hide and a
# static link of the dev or release preset would drop.
if(HV_BUILD_TESTS)
    add_test(NAME tree_static_registration
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/CheckStaticRegistration.cmake)
    set_tests_properties(tree_static_registration PROPERTIES LABELS tree)
endif()

# The install: a prefix of its own, a program of someone else's built against
# it twice (CMake package, pkg-config) and run, nothing installed naming the
# build tree (cmake/CheckInstall.cmake).
if(HV_BUILD_TESTS)
    add_test(NAME tree_install
        COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DCXX=${CMAKE_CXX_COMPILER} -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
    set_tests_properties(tree_install PROPERTIES LABELS "tree;install" TIMEOUT 600)
endif()

# The documentation: docs/commands.md is hvhost's help as scripts/commands-doc
# writes it, and every link of README.md and docs/ resolves (cmake/CheckDocs.cmake).
if(HV_BUILD_TESTS)
    add_test(NAME docs_commands
        COMMAND ${CMAKE_COMMAND} -DCHECK=commands -DSOURCE=${PROJECT_SOURCE_DIR} -DHVHOST=$<TARGET_FILE:hvhost>
            -DWORK=${CMAKE_BINARY_DIR}/docs-check -P ${CMAKE_CURRENT_LIST_DIR}/CheckDocs.cmake)
    add_test(NAME docs_links
        COMMAND ${CMAKE_COMMAND} -DCHECK=links -DSOURCE=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/CheckDocs.cmake)
    set_tests_properties(docs_commands docs_links PROPERTIES LABELS docs)
endif()
