# Run by ctest (through a test include file that hv_add_test writes): lists
# the test program's suites and adds one ctest test per suite, which runs the
# suite's tests in one process. A process per test costs the sanitizers'
# start-up every time, which is most of the test time on a small machine.
#
# Expects HV_PROGRAM, HV_PROGRAM_NAME, HV_LABEL, HV_WORKING_DIRECTORY and
# HV_SUITE_FILE (the file of add_test calls to write).

execute_process(
    COMMAND "${HV_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${HV_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE result
    TIMEOUT 120)

set(script "")
if(NOT result EQUAL 0)
    # The program cannot list its tests (it crashed or refused): one test that
    # runs it whole, so the failure shows in the run instead of vanishing.
    string(APPEND script "add_test([==[${HV_PROGRAM_NAME}]==] [==[${HV_PROGRAM}]==])\n")
    string(APPEND script "set_tests_properties([==[${HV_PROGRAM_NAME}]==] PROPERTIES "
        "LABELS [==[${HV_LABEL}]==] TIMEOUT 1200 WORKING_DIRECTORY [==[${HV_WORKING_DIRECTORY}]==])\n")
else()
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # A suite line starts in the first column and ends in "." (typed suites
        # add "  # TypeParam = ..."); test lines are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            set(name "${HV_PROGRAM_NAME}:${suite}")
            string(APPEND script "add_test([==[${name}]==] [==[${HV_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
            string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES "
                "LABELS [==[${HV_LABEL}]==] TIMEOUT 900 WORKING_DIRECTORY [==[${HV_WORKING_DIRECTORY}]==])\n")
        endif()
    endforeach()
endif()
file(WRITE "${HV_SUITE_FILE}" "${script}")
