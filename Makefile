# Wraps the CMake build. `make run` opens the editor on a sample file; `make test`
# installs what the tests need when it is missing, builds and runs every test.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# WERROR=ON makes every warning an error (CI builds so).
WERROR ?= OFF
RUN_DIR ?= scratch/run

SANITIZE_BUILD ?= build-sanitize

.PHONY: all build test test-sanitize test-plain-posix test-cross test-i386 test-clang check-builds run deps clean bench fuzz screenshots install package power-cut check-format format

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWANDRICK_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@tests/install-test-deps

# The test tools are installed before anything is built, also under `make -j`; a run
# that finds no test fails.
CTEST = ctest --output-on-failure --no-tests=error --timeout 300 -j$(JOBS)

test: deps
	$(MAKE) --no-print-directory build
	$(CTEST) --test-dir $(BUILD)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, with
# `char` unsigned as on ARM boards; any report fails the run.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWANDRICK_SANITIZE=ON -DWANDRICK_UNSIGNED_CHAR=ON \
	  -DWANDRICK_WERROR=$(WERROR)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(CTEST) --test-dir $(SANITIZE_BUILD)

# The forms other systems take (FreeBSD, macOS: pipe and fcntl, CLOCK_MONOTONIC,
# classic locks, F_FULLFSYNC's call) built here in place of Linux's, and the end-to-end
# and hardening tests driving those programs.
PLAIN_POSIX_BUILD ?= build-plain-posix
test-plain-posix: deps
	$(MAKE) --no-print-directory build
	cmake -S . -B $(PLAIN_POSIX_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWANDRICK_PLAIN_POSIX=ON -DWANDRICK_TESTS=OFF
	cmake --build $(PLAIN_POSIX_BUILD) -j$(JOBS)
	WANDRICK_TEST_PROGRAMS=$(CURDIR)/$(PLAIN_POSIX_BUILD) $(CTEST) --test-dir $(BUILD) -R '^(e2e|hardening)\.'

# Builds for other CPUs with Debian's cross compilers, tested under qemu-user: armhf
# and arm64 (also driven by this build's end-to-end tests), s390x (big-endian).
test-cross: deps
	@tests/install-test-deps cross
	@tests/install-test-deps package
	$(MAKE) --no-print-directory build
	JOBS=$(JOBS) tests/cross/run-cross $(BUILD)

# `make test` on a real 32-bit system: Debian i386, made with debootstrap (as root) and
# kept for the next run, run natively by the amd64 kernel in a chroot.
test-i386:
	@tests/install-test-deps i386
	JOBS=$(JOBS) tests/cross/run-i386 test WERROR=$(WERROR)

# The suite built with clang (CLANG) as a release with Debian's hardening flags and
# _FORTIFY_SOURCE=3, every warning an error, and run; the old clang and libc++ that the
# configure check refuses are installed too, so that its test tries them.
CLANG ?= clang++-19
CLANG_BUILD ?= build-clang
test-clang: deps
	@CLANG=$(CLANG) tests/install-test-deps clang
	JOBS=$(JOBS) tests/configure/check-build $(CLANG) Release $(CLANG_BUILD) --run

# Every build type with g++ and with clang, each with Debian's hardening flags and every
# warning an error: builds only, in build-check/.
check-builds: deps
	@CLANG=$(CLANG) tests/install-test-deps clang
	for cxx in g++ $(CLANG); do for type in Debug RelWithDebInfo Release; do \
	  JOBS=$(JOBS) tests/configure/check-build $$cxx $$type build-check/$$cxx-$$type || exit 1; done; done

# Benchmarks: every figure a ratio to a reference measured in the same run, written
# to docs/benchmarks.md. Not part of `make test`.
bench: deps
	bench/run-benchmarks $(BUILD)

# The power-cut model of an import at a larger size than the suite's: every state a
# cut may leave, on a file of POWER_CUT_RECORDS records.
POWER_CUT_RECORDS ?= 60
power-cut: deps
	$(MAKE) --no-print-directory build
	WDKEDIT_POWER_CUT_RECORDS=$(POWER_CUT_RECORDS) WDKEDIT_POWER_CUT_STATES=4000 \
	  $(BUILD)/tests/hardening/hardening_tests --gtest_filter='PowerCut.*'

# Each fuzz target for FUZZ_SECONDS (clang and libFuzzer, installed when missing).
FUZZ_SECONDS ?= 60
fuzz: deps
	tests/fuzz/run-fuzzers $(FUZZ_SECONDS)

# Pictures of the main screens for the README, taken from the real programs.
screenshots: deps
	$(MAKE) --no-print-directory build
	$(BUILD)/tests/tools/take_screenshots $(BUILD) docs/screens

install: build
	cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

# The Debian package, built as Debian builds its own: a release with the flags of
# dpkg-buildflags (hardening), the programs stripped; the .deb in $(PACKAGE_BUILD).
PACKAGE_BUILD ?= build-package
package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DWANDRICK_DEBIAN_FLAGS=ON -DWANDRICK_WERROR=$(WERROR) \
	  -DWANDRICK_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# A scratch directory with a sample "trivia.dat" of a few dozen questions, some of
# them free slots ("Nada"); made once, so edits survive the next `make run`. Installs
# what the build needs when it is missing, and builds the two programs and the sample
# maker only, none of the tests.
run:
	@tests/install-test-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWANDRICK_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target wdkedit wdkins make_sample_trivia
	@mkdir -p $(RUN_DIR)
	@[ -f $(RUN_DIR)/trivia.dat ] || $(BUILD)/make_sample_trivia tests/sample/questions.txt $(RUN_DIR)/trivia.dat
	cd $(RUN_DIR) && $(CURDIR)/$(BUILD)/wdkedit

# The sources as .clang-format lays them out; `make format` lays them out so.
check-format:
	@tools/check-format
format:
	@tools/check-format --fix

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PLAIN_POSIX_BUILD) $(PACKAGE_BUILD) $(CLANG_BUILD) build-check build-cross-* scratch
