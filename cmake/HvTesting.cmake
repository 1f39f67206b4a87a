# hv_add_test(NAME <program> LABEL <deliverable> SOURCES ... [LINK ...] [DATA <dir>])
#
# One GoogleTest program per deliverable. Its tests are discovered at test
# time and carry the deliverable's label, so `ctest -L meshcore` runs one
# deliverable. HV_TEST_DATA_DIR names the deliverable's fixture folder.
include(GoogleTest)

function(hv_add_test)
    if(NOT HV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "NAME;LABEL;DATA" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_DATA)
        set(ARG_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    set_target_properties(${ARG_NAME} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
    target_compile_definitions(${ARG_NAME} PRIVATE
        HV_TEST_DATA_DIR="${ARG_DATA}"
        HV_BUILD_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE hv_build_flags ${ARG_LINK} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()
