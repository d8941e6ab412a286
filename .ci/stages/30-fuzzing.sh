# Every fuzz target for 20 seconds.
need_packages clang libclang-rt-14-dev
fuzz/run 20
