# The two everyday commands: `make run` and `make test`. Both install what is missing first.
.PHONY: run test build build-test deps clean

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

# As many tests at once as the machine has cores.
test: build-test
	ctest --preset test -j $(shell nproc)

clean:
	rm -rf build
