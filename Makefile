# make run   builds and starts the console
# make test  installs what is missing, builds, and runs every test
.PHONY: deps build run test clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $$(nproc)

# only the two programs: the tests are not needed to run the console
run: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $$(nproc) --target ostrel ostreltalk
	build/bin/ostrel

test: deps
	tools/run-tests.sh

clean:
	rm -rf build build-asan build-fuzz
