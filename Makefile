# Front door: `make run` and `make test`. CMake does the real work in build/.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: run test build deps fuzz test-asan screenshots bench package clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G "Unix Makefiles" >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@$(BUILD)/varnelle

# The test display repeats no keys, as the tests' own displays (tests/support/private_display.h).
test: build
	@cd $(BUILD) && xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96 -ardelay 60000 -arinterval 60000" \
	  ctest --output-on-failure -j$(JOBS) --timeout 300

test-asan: deps
	@cmake -S . -B build-asan -DVARNELLE_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j$(JOBS)
	@JOBS=$(JOBS) tests/sanitizers/run-tests build-asan

fuzz: deps
	@scripts/fuzz

screenshots: build
	@cmake --build $(BUILD) --target screenshots

bench: build
	@cmake --build $(BUILD) --target benchmarks

package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	@rm -rf $(BUILD) build-asan build-fuzz
