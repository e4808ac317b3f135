# ondrel: build, run and test. `make run` and `make test` do all the set-up a fresh machine needs.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

# Debian packages the build, the tests and the benchmarks need.
PACKAGES = g++ cmake make pkg-config libncurses-dev libvterm-dev libgtest-dev libgmock-dev \
           libbenchmark-dev tmux strace
FUZZ_PACKAGES = clang libclang-rt-14-dev

.PHONY: all build run test bench fuzz soak deps fuzz-deps sanitize clean install

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target ondrel

run: build
	./$(BUILD)/ondrel

test: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_ARGS="-DONDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# The benchmarks measure the program `make build` ships; only the measuring programs are built
# apart, in build-bench.
bench: build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DONDREL_BENCH=ON -DONDREL_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target ondrel_benchmarks
	bench/run_all.sh build-bench $(BUILD)/ondrel

fuzz-deps:
	@missing=""; for p in $(FUZZ_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

fuzz: deps fuzz-deps
	fuzz/run.sh $${FUZZ_SECONDS:-60}

soak: build
	ONDREL_SOAK_LINES=100000 $(MAKE) test

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-bench
