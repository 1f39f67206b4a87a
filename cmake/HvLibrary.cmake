# hv_add_library(NAME <name> [MODULE] [MACRO <export macro>]
#                SOURCES ... [PUBLIC_LINK ...] [PRIVATE_LINK ...])
#
# Builds the sources once, as position-independent objects with hidden
# visibility, and makes of them
#   <name>           the shared library (a MODULE library for a plug-in), in build/lib;
#   <name>_internal  a static archive of the same objects, for the deliverable's own
#                    tests, which reach internal units the shared library hides.
# Public headers live in <folder>/include/<name>/; the export macro (default
# <NAME>_API) comes from the generated <name>/<name>_export.h.
function(hv_add_library)
    cmake_parse_arguments(ARG "MODULE" "NAME;MACRO" "SOURCES;PUBLIC_LINK;PRIVATE_LINK" ${ARGN})
    set(name ${ARG_NAME})
    string(TOUPPER ${name} upper)
    if(NOT ARG_MACRO)
        set(ARG_MACRO ${upper}_API)
    endif()

    set(HV_TARGET ${name})
    set(HV_MACRO ${ARG_MACRO})
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/Export.h.in ${gen}/${name}/${name}_export.h @ONLY)

    add_library(${name}_objects OBJECT ${ARG_SOURCES})
    hv_unity(${name}_objects)
    set_target_properties(${name}_objects PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name}_objects
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${gen}
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_objects PUBLIC ${ARG_PUBLIC_LINK} PRIVATE hv_build_flags ${ARG_PRIVATE_LINK})

    if(ARG_MODULE)
        add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objects>)
        set_target_properties(${name} PROPERTIES PREFIX "")
    else()
        add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
    endif()
    # Built with the search path it is installed with (the build tree has the
    # installed layout): a build path that differs is padded with empty entries
    # for the install to rewrite, and the loader reads an empty entry as the
    # current folder.
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
        INSTALL_RPATH "$ORIGIN"
        BUILD_WITH_INSTALL_RPATH ON)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${gen})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE hv_build_flags ${ARG_PRIVATE_LINK})
    # Installed as built: libraries and plug-ins in <prefix>/lib, beside each other.
    install(TARGETS ${name} LIBRARY DESTINATION lib)

    add_library(${name}_internal STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}_objects>)
    target_include_directories(${name}_internal
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${gen} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_internal PUBLIC ${ARG_PUBLIC_LINK} ${ARG_PRIVATE_LINK} hv_build_flags)
endfunction()

# hv_add_program(NAME <name> SOURCES ... [LINK ...]): a program in build/bin that
# finds the libraries in build/lib, by the installed search path (see above).
function(hv_add_program)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINK" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    set_target_properties(${ARG_NAME} PROPERTIES
        INSTALL_RPATH "$ORIGIN/../lib"
        BUILD_WITH_INSTALL_RPATH ON)
    target_link_libraries(${ARG_NAME} PRIVATE hv_build_flags ${ARG_LINK})
endfunction()
