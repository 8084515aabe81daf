# The two everyday commands: `make run` and `make test`. Both install what is missing first.
.PHONY: run test build build-test deps clean fuzz

deps:
	@scripts/install-deps.sh

build: deps
	@[ -f build/release/build.ninja ] || cmake --preset release
	cmake --build --preset release

run: build
	build/release/bin/vesk-studio

build-test: deps
	@[ -f build/test/build.ninja ] || cmake --preset test
	cmake --build --preset test

# Twice as many tests at once as the machine has cores: much of a test's time goes on waiting for
# the processes and timers it starts (on two cores, 11 minutes instead of 19 at one per core).
# `make test TEST_JOBS=N` runs N at once.
TEST_JOBS ?= $(shell echo $$(( 2 * $$(nproc) )))
test: build-test
	ctest --preset test -j $(TEST_JOBS)

# Every fuzzer mutating for FUZZ_SECONDS each (FUZZ: only those whose names contain it).
FUZZ_SECONDS ?= 60
fuzz: build-test
	scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ)

clean:
	rm -rf build
