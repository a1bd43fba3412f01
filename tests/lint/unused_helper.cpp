// Not part of any build: lint_clang_tidy_compiler_warnings checks this file with clang_warning.cpp,
// as the whole tree is checked, several files a clang-tidy run. clang warns about an unused
// function in an unnamed namespace only in the file it compiles, never in one it includes: the
// lint must still see this one.
namespace {

int unusedHelper() { // clang: unused function 'unusedHelper'
    return 1;
}

} // namespace

int helped() {
    return 2;
}
