# Thin wrapper over scripts/install-deps.sh, CMake and CTest.
BUILD    ?= build
TYPE     ?= RelWithDebInfo
SANITIZE ?= OFF
JOBS     ?= $(shell nproc)
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: all deps configure build test test-thread fuzz run clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) -DPAGEWRIGHT_SANITIZE=$(SANITIZE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

# The conversion worker and its page threads under ThreadSanitizer, in a build
# folder of its own (`make build SANITIZE=thread BUILD=build-tsan` builds all).
test-thread: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) -DPAGEWRIGHT_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_batch
	OMP_THREAD_LIMIT=1 TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan-system.supp" \
		$(TSAN_BUILD)/tests/test_batch --gtest_filter='ParallelPages.*:ConversionWorker.*:*EndToEnd*'

# Every fuzz target built with clang and libFuzzer (in a build folder of its
# own), each run FUZZ_SECONDS from its seeds. Without clang it says so and
# does nothing: the other builds replay the seeds as ordinary tests.
fuzz: deps
	@if command -v clang++ >/dev/null 2>&1; then \
		CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) -DPAGEWRIGHT_FUZZER=ON && \
		cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets && \
		scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS); \
	else \
		echo "no clang++: the fuzz targets are not run (their seeds are replayed by make test)"; \
	fi

# Starts the program on the user's display; without one it says so and ends
# with status 2.
run: build
	$(BUILD)/pagewright

clean:
	rm -rf $(BUILD)
