# hv_add_test(NAME <program> LABEL <deliverable> SOURCES ... [LINK ...] [DATA <dir>])
#
# One GoogleTest program per deliverable. Its tests are discovered at test
# time and carry the deliverable's label, so `ctest -L meshcore` runs one
# deliverable. HV_TEST_DATA_DIR names the deliverable's fixture folder.
#
# GoogleTest, GoogleMock and the standard headers the tests use are most of
# what a test unit parses, so they are precompiled once, by hv_test_pch, and
# every test program reuses that header (the compile options of a test
# program must therefore stay those of hv_test_pch).
include(GoogleTest)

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
    target_precompile_headers(hv_test_pch PRIVATE ${HV_TEST_PCH_HEADERS})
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
    hv_test_pch()
    target_precompile_headers(${ARG_NAME} REUSE_FROM hv_test_pch)
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()
