# A thin front for CMake. `make` builds build/nodeward; `make test` runs every suite;
# `make demo` runs a whole cycle on a copy of the example node; `make install`
# installs under PREFIX (default /usr/local), below DESTDIR when that is set;
# `make deb` builds the Debian package.
# Warnings stop the project's own builds (test, check-asan, fuzz) only; a user's
# `make`, `make install` or `make demo` warns and goes on (WERROR=ON to stop).
PREFIX      ?= /usr/local
DESTDIR     ?=
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE       ?= cmake
BASE_PKGS    = cmake g++ make libgtest-dev python3 e2fsprogs clang-format git
SUITE_PKGS   = crashmail wine64 g++-mingw-w64-x86-64-posix clang libclang-rt-14-dev man-db groff \
               valgrind mawk lintian dpkg-dev strace binkd logrotate systemd python3-pytest python3-pytest-xdist
BENCH_PKGS   = libbenchmark-dev mawk time strace
WERROR      ?= OFF

.PHONY: all test test-portable check-asan deps clean format windows programs demo install fuzz bench deb

all:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DNODEWARD_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build build -j $(JOBS)

deps:
	@scripts/ensure-packages $(BASE_PKGS) $(SUITE_PKGS)

test: deps
	@$(MAKE) --no-print-directory all WERROR=ON
	cd build && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-portable

# The unit tests once more, built with the portable paths of the vector
# services, which this processor would otherwise never run.
test-portable:
	$(CMAKE) -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DNODEWARD_PORTABLE=ON \
	  -DNODEWARD_WERROR=ON >/dev/null
	$(CMAKE) --build build-portable --target nodeward_tests -j $(JOBS)
	build-portable/nodeward_tests --gtest_brief=1

check-asan: deps
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNODEWARD_SANITIZE=ON -DNODEWARD_WERROR=ON \
	  >/dev/null
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The program and the message viewer alone.
programs:
	@scripts/ensure-packages $(BASE_PKGS)
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DNODEWARD_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build build -j $(JOBS) --target nodeward nodeward-msgview

demo:
	@$(MAKE) --no-print-directory programs
	@scripts/demo build

install: programs
	DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)"

# The Debian package nodeward_VERSION_ARCH.deb, here (scripts/make-deb).
deb:
	@scripts/ensure-packages $(BASE_PKGS) dpkg-dev
	CMAKE="$(CMAKE)" JOBS=$(JOBS) scripts/make-deb .

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build build-asan build-win build-fuzz build-deb build-portable

# The Windows console program, cross-built with MinGW-w64.
windows:
	$(CMAKE) -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DNODEWARD_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build build-win -j $(JOBS)

# The libFuzzer targets of fuzz/, built with clang and run for FUZZ_SECONDS
# seconds each (FUZZ_JOBS at a time); a crash fails with its reproducer in
# fuzz/out/NAME/.
FUZZ_SECONDS ?= 30
FUZZ_JOBS    ?= 2
fuzz: deps
	CXX=clang++ $(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNODEWARD_FUZZ=ON \
	  -DNODEWARD_TESTS=OFF -DNODEWARD_WERROR=ON >/dev/null
	$(CMAKE) --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run

# Measurements: the microbenchmarks, then every command as a process against
# its floor, cat and an awk peer (bench/run.py; ROUNDS=N sets the rounds). Not part of test.
ROUNDS ?= 21
bench: all
	@scripts/ensure-packages $(BENCH_PKGS)
	$(CMAKE) -S . -B build >/dev/null
	$(CMAKE) --build build --target nodeward_micro -j $(JOBS)
	build/nodeward_micro
	python3 bench/run.py --program build/nodeward --floor build/nodeward_floor --rounds $(ROUNDS)
