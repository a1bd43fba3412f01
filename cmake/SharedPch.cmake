# Precompiled headers shared between targets. Parsing Qt's (or GoogleTest's) headers is most of
# what compiling one of our files takes, and a header of its own for each target would parse them
# again per target: the first target of a group builds the header, the others reuse it. The
# targets of a group must be compiled with the same macros and code generation flags; GCC refuses
# a header built otherwise (-Winvalid-pch, an error where warnings are).
function(nimo_shared_pch target group)
    get_property(first GLOBAL PROPERTY NIMO_PCH_${group})
    if(first)
        target_precompile_headers(${target} REUSE_FROM ${first})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY NIMO_PCH_${group} ${target})
    endif()
endfunction()

# For a target whose sources include their own moc output (a test, a benchmark): AUTOMOC's
# mocs_compilation.cpp is then empty, and reading the precompiled header would be all its compile
# did.
function(nimo_skip_pch_in_mocs target)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
