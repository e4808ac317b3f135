# ondrel: build, run and test. `make run` and `make test` do all the set-up a fresh machine needs:
# tools/deps.sh installs the Debian packages a target needs that are missing (ONDREL_NO_INSTALL=1
# turns that off).
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=
# Options handed to the program by `make run`, e.g. ARGS="--columns 40".
ARGS       ?=

# `make run` starts the shell on a drive of its own, seeded from sample/drive-c on first use, so
# that nothing typed there (`del *.*` included) reaches the checkout.
SAMPLE_DRIVE = $(BUILD)/drive-c

export CMAKE DESTDIR

.PHONY: all build run test bench fuzz soak deps test-deps bench-deps fuzz-deps screenshot-deps \
        sanitize clean install uninstall screenshot

all: build

# Each target asks only for the packages it needs: building and running never install what
# only the tests or the benchmarks use.
deps:
	@tools/deps.sh build
test-deps:
	@tools/deps.sh build test
bench-deps:
	@tools/deps.sh bench
fuzz-deps:
	@tools/deps.sh build fuzz
screenshot-deps:
	@tools/deps.sh build screenshot

# A build directory configured by `make build` leaves the tests out (they need GoogleTest);
# `make test` turns them on in the same directory.
$(BUILD)/CMakeCache.txt: | deps
	$(CMAKE) -S . -B $(BUILD) -DONDREL_TESTS=OFF $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target ondrel

$(SAMPLE_DRIVE):
	@mkdir -p $(BUILD)
	@rm -rf $@.new && cp -R sample/drive-c $@.new && mv $@.new $@
	@echo "made the sample drive $@ (drive C: of make run; remove it for a fresh one)"

run: build | $(SAMPLE_DRIVE)
	@cd $(SAMPLE_DRIVE) && "$(abspath $(BUILD))/ondrel" $(ARGS)

test: test-deps
	@grep -qs '^ONDREL_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  $(CMAKE) -S . -B $(BUILD) -DONDREL_TESTS=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_ARGS="-DONDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# The benchmarks measure the program `make build` ships; only the measuring programs are built
# apart, in build-bench. `make bench MILLION=1` adds the runs on a million entries (some minutes).
MILLION    ?= 0
bench: build bench-deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_BENCH=ON -DONDREL_TESTS=OFF
	$(CMAKE) --build build-bench -j $(JOBS) --target ondrel_benchmarks
	ONDREL_BENCH_MILLION=$(MILLION) bench/run_all.sh build-bench $(BUILD)/ondrel

fuzz: fuzz-deps
	fuzz/run.sh $${FUZZ_SECONDS:-60}

soak: build
	ONDREL_SOAK_LINES=100000 $(MAKE) test

# The picture at the top of README: a headless run on a fresh copy of the sample drive, its
# final screen drawn as SVG.
screenshot: build screenshot-deps
	tools/screenshot.sh $(BUILD)/ondrel sample/drive-c docs/screen.svg

install: build
	tools/install.sh install $(BUILD) "$(PREFIX)"

uninstall:
	tools/install.sh uninstall "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-sanitize build-bench
