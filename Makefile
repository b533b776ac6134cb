# A thin front for CMake. `make` builds build/nodeward; `make test` runs every suite.
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE       ?= cmake
BASE_PKGS    = cmake g++ make libgtest-dev python3 e2fsprogs
SUITE_PKGS   = crashmail wine64 g++-mingw-w64-x86-64-posix clang libclang-rt-14-dev man-db groff mawk
BENCH_PKGS   = libbenchmark-dev mawk time

.PHONY: all test check-asan deps clean format windows bench

all:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(CMAKE) --build build -j $(JOBS)

deps:
	@scripts/ensure-packages $(BASE_PKGS) $(SUITE_PKGS)

test: deps all
	cd build && ctest --output-on-failure -j $(JOBS)

check-asan: deps
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNODEWARD_SANITIZE=ON >/dev/null
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build build-asan build-win

# The Windows console program, cross-built with MinGW-w64.
windows:
	$(CMAKE) -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(CMAKE) --build build-win -j $(JOBS)

# Measurements: the microbenchmarks, then every command as a process against
# cat and an awk peer (bench/run.py; ROUNDS=N sets the rounds). Not part of test.
ROUNDS ?= 15
bench: all
	@scripts/ensure-packages $(BENCH_PKGS)
	$(CMAKE) -S . -B build >/dev/null
	$(CMAKE) --build build --target nodeward_micro -j $(JOBS)
	build/nodeward_micro
	python3 bench/run.py --program build/nodeward --rounds $(ROUNDS)
