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
#
# What is installed (nothing of a library defined under a tests/ or testkit/
# folder, which only the tests load):
#   a shared library  lib/lib<name>.so.<version> with its soname and development
#                     links, every header of <folder>/include/ and the export header
#                     under include/, the target Hv::<name> of the CMake package
#                     (find_package(Hv CONFIG)) and lib/pkgconfig/<name>.pc;
#   a plug-in         lib/hvplugins/<name>.so, the folder the shipped profile names.
# Programs go to bin/. The build tree has this layout but for the plug-ins,
# which lie beside the libraries in build/lib.
set(HV_INSTALL_PLUGINDIR lib/hvplugins)
# Every minor version of a 0.x release may change the binary interface.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(HV_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
    set(HV_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

# The install rules of hv_add_library.
function(hv_install_library name module public_link gen)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "(^|/)(tests|testkit)(/|$)")
        return()
    endif()
    if(module)
        install(TARGETS ${name} LIBRARY DESTINATION ${HV_INSTALL_PLUGINDIR})
        return()
    endif()
    install(TARGETS ${name} EXPORT HvTargets LIBRARY DESTINATION lib)
    # Its headers are C++20.
    target_compile_features(${name} INTERFACE cxx_std_20)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION include)
    endif()
    install(FILES ${gen}/${name}/${name}_export.h DESTINATION include/${name})
    # A sanitized build's libraries need the sanitizers' run time loaded
    # first, so their users link with the same flags.
    set(sanitize "")
    if(HV_SANITIZE)
        target_link_options(${name} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
        set(sanitize " -fsanitize=address,undefined")
    endif()
    # The pkg-config file: relative to its own folder, so the installed tree
    # can move; what the library links publicly is a library of ours.
    set(requires "")
    foreach(dependency IN LISTS public_link)
        get_target_property(kind ${dependency} TYPE)
        if(NOT kind STREQUAL "SHARED_LIBRARY")
            message(FATAL_ERROR "${name} links ${dependency} publicly, which is not a library of ours")
        endif()
        list(APPEND requires ${dependency})
    endforeach()
    list(JOIN requires " " requires)
    set(pc ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc)
    file(CONFIGURE OUTPUT ${pc} @ONLY CONTENT [==[prefix=${pcfiledir}/../..
libdir=${prefix}/lib
includedir=${prefix}/include
plugindir=${prefix}/@HV_INSTALL_PLUGINDIR@

Name: @name@
Description: @name@, a library of the hv components
Version: @PROJECT_VERSION@
Requires: @requires@
Libs: -L${libdir} -l@name@@sanitize@
Cflags: -I${includedir}
]==])
    install(FILES ${pc} DESTINATION lib/pkgconfig)
endfunction()

# The CMake package of every installed library (Hv::<name>), with the
# folder of the plug-ins as Hv_PLUGIN_DIR. Called once, after the libraries.
function(hv_install_package)
    include(CMakePackageConfigHelpers)
    set(destination lib/cmake/Hv)
    install(EXPORT HvTargets NAMESPACE Hv:: DESTINATION ${destination})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/HvConfig.cmake.in
        ${CMAKE_BINARY_DIR}/package/HvConfig.cmake
        INSTALL_DESTINATION ${destination}
        PATH_VARS HV_INSTALL_PLUGINDIR)
    write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/HvConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
    install(FILES ${CMAKE_BINARY_DIR}/package/HvConfig.cmake ${CMAKE_BINARY_DIR}/package/HvConfigVersion.cmake
        DESTINATION ${destination})
endfunction()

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

    # Built with the search path it is installed with: a build path that
    # differs is padded with empty entries for the install to rewrite, and the
    # loader reads an empty entry as the current folder. A plug-in finds the
    # libraries beside it (build/lib) or in the folder above it (lib/hvplugins).
    if(ARG_MODULE)
        add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objects>)
        set_target_properties(${name} PROPERTIES PREFIX "" INSTALL_RPATH "$ORIGIN:$ORIGIN/..")
    else()
        add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
        set_target_properties(${name} PROPERTIES
            INSTALL_RPATH "$ORIGIN"
            VERSION ${PROJECT_VERSION}
            SOVERSION ${HV_SOVERSION})
    endif()
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
        BUILD_WITH_INSTALL_RPATH ON)
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${gen}>
        $<INSTALL_INTERFACE:include>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE hv_build_flags ${ARG_PRIVATE_LINK})
    hv_install_library(${name} "${ARG_MODULE}" "${ARG_PUBLIC_LINK}" ${gen})

    add_library(${name}_internal STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}_objects>)
    target_include_directories(${name}_internal
        PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${gen} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_internal PUBLIC ${ARG_PUBLIC_LINK} ${ARG_PRIVATE_LINK} hv_build_flags)
endfunction()

# hv_add_program(NAME <name> SOURCES ... [LINK ...]): a program in build/bin that
# finds the libraries in build/lib, by the installed search path (see above).
# The programs a user runs are installed in bin/ by their folders.
function(hv_add_program)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINK" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    set_target_properties(${ARG_NAME} PROPERTIES
        INSTALL_RPATH "$ORIGIN/../lib"
        BUILD_WITH_INSTALL_RPATH ON)
    target_link_libraries(${ARG_NAME} PRIVATE hv_build_flags ${ARG_LINK})
endfunction()
