// Not part of any build: lint_clang_tidy_compiler_warnings runs clang-tidy on this file, to
// show that clang's own warnings (here one GCC does not have) fail the lint as its checks do. The
// tree has no clang build of its own; this is where clang's warnings are held to.
namespace {

class Counter {
public:
    [[nodiscard]] int next() { return ++count_; }

private:
    int count_ = 0;
    int unused_ = 0; // clang: private field 'unused_' is not used
};

} // namespace

int counted() {
    return Counter().next();
}
