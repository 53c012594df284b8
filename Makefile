# make demo: the electric multiple unit's route on its train folder, through the real DLL.
# make docs: docs/configuration.md again from the key table, and the
# pictures of the EMU's run report in docs/emu-report.png and of its cab
# page in docs/cab-emu.png.
# make dist: dist/Varn_Zad1-VERSION.zip, the package for train authors.
# make test: everything CI checks, on a fresh machine too.
JOBS ?= $(shell nproc)

.PHONY: all deps native asan fuzz win32 win64 bench bench-build callgrind demo docs dist test test-native test-asan test-fuzz clean

all: native win32 win64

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

win64: deps
	cmake --preset win64 >/dev/null
	cmake --build --preset win64 -j $(JOBS)

# Benchmarks and instruction counts (not tests: they measure, they do not
# judge); make test only builds them, so that they keep compiling.
bench-build: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)

bench: bench-build native win32
	scripts/bench.sh
	scripts/bench-dll.sh

callgrind: bench-build
	scripts/callgrind.sh

# Under Wine where it is installed, else on the native library.
demo: native win32
	@mkdir -p build/demo
	@if scripts/wine-up.sh >/dev/null 2>&1; then dll="--dll build/win32/Varn_Zad1.dll"; \
	else echo "notice: Wine is not available; running the native library"; dll=""; fi; \
	build/native/atshost/atshost run examples/emu.toml --train examples/emu $$dll \
	    --csv build/demo/emu.csv --plot build/demo/emu.png --report build/demo/emu.html; status=$$?; \
	echo "trace: build/demo/emu.csv  plot: build/demo/emu.png  report: build/demo/emu.html"; exit $$status

docs: native
	build/native/atshost/atshost keys --markdown > docs/configuration.md
	@mkdir -p build/demo
	build/native/atshost/atshost run --quiet examples/emu.toml --train examples/emu --report build/demo/emu.html
	node tests/browser/screenshot.mjs build/demo/emu.html docs/emu-report.png
	node tests/browser/cab_screenshot.mjs build/native/atshost/atshost examples docs/cab-emu.png

dist: win32 win64 native
	scripts/make-dist.sh

# Every host-level case runs on the native library and on the 32-bit and
# 64-bit DLLs under Wine; the sanitizer build runs them natively. The
# package is unpacked and run under Wine too.
test-native: native win32 win64 dist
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

test: test-native test-asan test-fuzz bench-build

clean:
	rm -rf build dist
