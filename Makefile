# make test : install what is missing, build everything with the sanitizers (clang), run every
#             test.
# make run  : build the program the way a user runs it (RelWithDebInfo, no sanitizers, no
#             tests) into build-run/ and start it; ARGS are passed to the program.
# make tsan : build with ThreadSanitizer into build-tsan/ and run the tests named by
#             TSAN_TESTS (a ctest regular expression) there.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
TSAN_TESTS ?= ^MediaFormatsFileTags_test$$
# The test build compiles with clang, over precompiled headers, and links with lld: at -O0
# with the sanitizers clang compiles in well under two thirds of GCC's time.
TEST_CXX   ?= clang++

.PHONY: setup configure build test run bench tsan clean

setup:
	./scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DZYD_SANITIZE=ON -DZYD_TESTS=ON -DZYD_PCH=ON -DZYD_LLD=ON $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

run: setup
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYD_TESTS=OFF
	cmake --build build-run -j $(JOBS) --target ZydPlayer
	build-run/bin/ZydPlayer $(ARGS)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYD_BENCH=ON -DZYD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYD_TSAN=ON -DZYD_TESTS=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD) build-bench build-tsan build-run
