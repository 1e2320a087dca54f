# The hardening flags Debian builds its packages with (dpkg-buildflags): position-independent
# executables, a stack protector, a read-only relocation table bound at start-up, and checked
# string and memory calls. _FORTIFY_SOURCE works only when optimising and gets in the sanitizers'
# way, so Debug, sanitizer and fuzzer builds go without it.
# Windows executables get address-space randomisation and no-execute data from the linker by
# default (high-entropy, dynamic base, NX); its linker knows no relocation-table switches.
if(WIN32)
    target_compile_options(quenby_warnings INTERFACE -fstack-protector-strong)
    # The linker brings in the stack protector's library only when told.
    target_link_options(quenby_warnings INTERFACE -fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat
                        -Wl,--high-entropy-va)
    return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

target_compile_options(quenby_warnings INTERFACE -fstack-protector-strong)
target_link_options(quenby_warnings INTERFACE -Wl,-z,relro,-z,now)
if(QUENBY_SANITIZE STREQUAL "" AND NOT QUENBY_FUZZ)
    target_compile_options(quenby_warnings INTERFACE
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
endif()
