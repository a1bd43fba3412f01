# The test and benchmark programs link with lld where it is installed: in a sixth of the time the
# system's linker takes (a test run links some eighty programs). The program itself, as packagers
# build it, keeps the system's linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld NIMO_HAVE_LLD)

# For the programs of the calling folder and those below it.
macro(nimo_link_tests_with_lld)
    if(NIMO_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endmacro()
