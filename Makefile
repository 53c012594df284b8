# make demo: a short run of the real DLL through the test host.
# make test: everything CI checks, on a fresh machine too.
JOBS ?= $(shell nproc)

.PHONY: all deps native asan fuzz win32 demo test test-native test-asan test-fuzz clean

all: native win32

deps:
	@scripts/install-deps.sh

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

demo: native win32
	@scripts/wine-up.sh || true
	build/native/atshost/atsdemo

# Every host-level case runs on the native library and on the DLL under
# Wine; the sanitizer build runs them natively.
test-native: native win32
	scripts/wine-up.sh
	cd build/native && ctest -j $(JOBS) --output-on-failure --timeout 300
	scripts/check-wine-ran.sh build/native

test-asan: asan
	cd build/asan && ATS_BACKENDS=native ctest -j $(JOBS) --output-on-failure --timeout 300

# Each fuzzer for a bounded time, then every seed and regression replayed.
FUZZ_SECONDS ?= 60
test-fuzz: fuzz
	scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)
	cd build/fuzz && ctest -j $(JOBS) --output-on-failure --timeout 300

test: test-native test-asan test-fuzz

clean:
	rm -rf build
