# One place for the warning set, so every target is held to the same standard. Warnings never
# stop a build here: a newer compiler's new warning must not break a user's or packager's build.
# test.sh turns them into errors with -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
function(nimo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
endfunction()
