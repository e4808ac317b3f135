# ondrel: build, run and test. `make run` and `make test` do all the set-up a fresh machine needs:
# tools/deps.sh installs the Debian packages a target needs that are missing (ONDREL_NO_INSTALL=1
# turns that off).
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=
# Options handed to ctest by `make test`, e.g. CTEST_ARGS="-R Launch".
CTEST_ARGS ?=
# Options handed to the program by `make run`, e.g. ARGS="--columns 40".
ARGS       ?=

# `make run` starts the shell on a drive of its own, seeded from sample/drive-c on first use, so
# that nothing typed there (`del *.*` included) reaches the checkout.
SAMPLE_DRIVE = $(BUILD)/drive-c

export CMAKE DESTDIR

.PHONY: all build run test bench fuzz soak mutants deps test-deps bench-deps fuzz-deps screenshot-deps \
        deb-deps sanitize clean install install-strip uninstall screenshot deb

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
deb-deps:
	@tools/deps.sh build deb

# A build directory configured by `make build` leaves the tests out (they need GoogleTest);
# `make test` turns them on in the same directory.
$(BUILD)/CMakeCache.txt: | deps
	$(CMAKE) -S . -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target ondrel

$(SAMPLE_DRIVE):
	@mkdir -p $(BUILD)
	@rm -rf $@.new && cp -R sample/drive-c $@.new && mv $@.new $@
	@echo "made the sample drive $@ (drive C: of make run; remove it for a fresh one)"

run: build | $(SAMPLE_DRIVE)
	@cd $(SAMPLE_DRIVE) && "$(abspath $(BUILD))/ondrel" $(ARGS)

test: test-deps
	@grep -qs '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  $(CMAKE) -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_ARGS)

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_ARGS="-DONDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# The suite under ThreadSanitizer; children start through posix_spawn there, which the
# sanitizer can follow. Any report fails the run. The crash signals are left to the program's
# own handling, as a build without the sanitizer has it.
tsan:
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 handle_segv=0 handle_sigbus=0 \
	  handle_sigfpe=0 handle_sigill=0 handle_abort=0 $${TSAN_OPTIONS:-}" \
	  $(MAKE) test BUILD=build-tsan CMAKE_ARGS="-DONDREL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug"

# The benchmarks measure the program `make build` ships; only the measuring programs are built
# apart, in build-bench. `make bench MILLION=1` adds the runs on a million entries (some minutes).
MILLION    ?= 0
bench: build bench-deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_BENCH=ON -DBUILD_TESTING=OFF
	$(CMAKE) --build build-bench -j $(JOBS) --target ondrel_benchmarks
	ONDREL_BENCH_MILLION=$(MILLION) bench/run_all.sh build-bench $(BUILD)/ondrel

fuzz: fuzz-deps
	fuzz/run.sh $${FUZZ_SECONDS:-60}

soak: build
	ONDREL_SOAK_LINES=100000 $(MAKE) test

# Each safety guard of tools/guards.txt removed in turn from a scratch copy of the tree: the
# tests named for it must then fail.
mutants: test-deps
	JOBS=$(JOBS) python3 tools/mutants.py

# The picture at the top of README: a headless run on a fresh copy of the sample drive, its
# final screen drawn as SVG.
screenshot: build screenshot-deps
	tools/screenshot.sh $(BUILD)/ondrel sample/drive-c docs/screen.svg

# The program is installed stripped (the build tree keeps the one with its debugging
# information); install-strip is the same, under the name GNU packages give it.
install: build
	tools/install.sh install $(BUILD) "$(PREFIX)"

install-strip: install

# A Debian package of the program, its man page, licence and README below /usr, made by CPack
# in $(BUILD)/package: ondrel_VERSION_ARCH.deb, to be installed with apt install ./FILE.deb.
deb: build deb-deps
	cd $(BUILD) && cpack --config CPackConfig.cmake -B "$(abspath $(BUILD))/package"

uninstall:
	tools/install.sh uninstall "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-bench
