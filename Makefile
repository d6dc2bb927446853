# make run   builds and starts the console
# make test  installs what is missing, builds, and runs every test
.PHONY: deps build run test clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $$(nproc)

run: build
	@if [ -x build/bin/ostrel ]; then build/bin/ostrel; else echo "the console is not built yet: only the protocol core exists"; fi

test: deps
	tools/run-tests.sh

clean:
	rm -rf build build-asan build-fuzz
