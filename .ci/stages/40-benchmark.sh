# The quick benchmark, which only has to run.
bench/run --quick
