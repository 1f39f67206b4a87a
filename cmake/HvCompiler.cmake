# Compiler settings shared by every target: warnings, sanitizers, ccache, the
# linker, unity builds and the floating-point rules the numerical code relies on.
include(CheckLinkerFlag)

# ccache caches units built with a precompiled header (the test programs) only
# when told to be sloppy about the header's macros and time stamps.
find_program(HV_CCACHE ccache)
if(HV_CCACHE)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${HV_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_library(hv_build_flags INTERFACE)
target_compile_options(hv_build_flags INTERFACE
    -Wall -Wextra -Wpedantic
    -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough -Wformat -Wformat-security
    # Results must not depend on whether the compiler fuses a*b+c.
    -ffp-contract=off)
if(HV_WERROR)
    target_compile_options(hv_build_flags INTERFACE -Werror)
endif()

if(HV_SANITIZE)
    set(HV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(hv_build_flags INTERFACE ${HV_SANITIZER_FLAGS})
    target_link_options(hv_build_flags INTERFACE ${HV_SANITIZER_FLAGS})
endif()

target_link_options(hv_build_flags INTERFACE -Wl,--enable-new-dtags)

# Linking the sanitized test programs and libraries is a good part of a build;
# mold, else lld, does it several times faster than the default linker.
if(HV_FAST_LINKER)
    check_linker_flag(CXX -fuse-ld=mold HV_HAVE_MOLD)
    if(HV_HAVE_MOLD)
        target_link_options(hv_build_flags INTERFACE -fuse-ld=mold)
    else()
        check_linker_flag(CXX -fuse-ld=lld HV_HAVE_LLD)
        if(HV_HAVE_LLD)
            target_link_options(hv_build_flags INTERFACE -fuse-ld=lld)
        endif()
    endif()
endif()

# hv_unity(<target>): with HV_UNITY_BUILD, the target's sources are compiled
# HV_UNITY_BATCH_SIZE at a time as one unit each, so the headers they share are
# parsed once a batch. A source whose file-local names or macros clash with
# another's is kept out of the batches by its folder (source property
# SKIP_UNITY_BUILD_INCLUSION).
function(hv_unity target)
    if(HV_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${HV_UNITY_BATCH_SIZE})
    endif()
endfunction()
