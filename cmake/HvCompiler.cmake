# Compiler settings shared by every target: warnings, sanitizers, ccache and
# the floating-point rules the numerical code relies on.

find_program(HV_CCACHE ccache)
if(HV_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${HV_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${HV_CCACHE})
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
