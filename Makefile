# Corvatel: make run | make test | make bench | make fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Fuzz targets run at once; each takes one core.
FUZZ_JOBS ?= 1

.PHONY: all deps build build-asan run test bench fuzz clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVATEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

run: build
	cd samples && ../build/corvatel

# Both builds are tested; the target fails when either fails.
test: build build-asan
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORVATEL_TESTS=OFF -DCORVATEL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCORVATEL_TESTS=OFF -DCORVATEL_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	fuzz/make-picture-seeds.sh build-fuzz/seeds/picture
	fuzz/run-targets.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf build build-asan build-bench build-fuzz
