# Programs built as Debian builds them (dpkg-buildflags with hardening=+all): stack protector,
# checked libc calls, control-flow protection, position-independent executables, and a GOT that is
# read-only once every symbol is bound at start. _FORTIFY_SOURCE needs an optimising build, so
# Debug goes without it; the sanitizers (and the fuzzer) bring their own checks in place of it all.
option(NIMO_HARDEN "Build with the compiler and linker hardening Debian uses" ON)
if(NIMO_HARDEN AND NOT NIMO_SANITIZE AND NOT NIMO_FUZZ)
    add_compile_options(-fstack-protector-strong -fcf-protection -Wformat
                        -Werror=format-security)
    # Whoever passes a _FORTIFY_SOURCE level of their own (a packager's CXXFLAGS) keeps it.
    if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
        add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
