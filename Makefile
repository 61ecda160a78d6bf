# make demo: build and run the main job against the simulated camera.
# make test: build and run every test.
# make check-asan / check-tsan / check-ubsan: the whole suite under
#   AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer, or
#   UndefinedBehaviorSanitizer alone, each in its own build folder.
# make fuzz [FUZZ_SECONDS=N]: build the libFuzzer targets with clang and run
#   each for N seconds.
# make soak [SOAK_ROUNDS=N SOAK_SEED=S]: build the soak run under
#   AddressSanitizer with UndefinedBehaviorSanitizer (in build-soak) and run it:
#   N rounds of seeded random calls over the exports with injected faults.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

SANITIZED_FLAGS = -DZINTOR_BUILD_BENCH=OFF -DZINTOR_SANITIZE=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_MAX_LEN ?= 65536
FUZZ_TARGETS := $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
SOAK_BUILD ?= build-soak
SOAK_ROUNDS ?= 10000
SOAK_SEED ?= 1

# Reports that name the failing line and end the test that meets them.
export ASAN_OPTIONS ?= detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS ?= second_deadlock_stack=1

.PHONY: all bootstrap configure build demo test bench clean check-asan check-tsan check-ubsan fuzz soak

all: build

bootstrap:
	@bash scripts/bootstrap.sh
	@$(if $(BOOTSTRAP_ARGS),bash scripts/bootstrap.sh $(BOOTSTRAP_ARGS))

configure: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

bench: BOOTSTRAP_ARGS = bench
bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

check-asan:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(SANITIZED_FLAGS)address,undefined"

check-tsan:
	@$(MAKE) test BUILD=build-tsan CMAKE_FLAGS="$(SANITIZED_FLAGS)thread"

check-ubsan:
	@$(MAKE) test BUILD=build-ubsan CMAKE_FLAGS="$(SANITIZED_FLAGS)undefined"

# New inputs go to $(FUZZ_BUILD)/corpus/<target>; the seeds in fuzz/corpus
# stay as they are. A crash leaves its input in $(FUZZ_BUILD)/artifacts.
fuzz: BOOTSTRAP_ARGS = fuzz
fuzz: bootstrap
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZINTOR_BUILD_FUZZ=ON -DZINTOR_BUILD_TESTS=OFF -DZINTOR_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_programs
	@for t in $(FUZZ_TARGETS); do \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# The soak opens no dialog, so its build leaves out the dialog module (which
# does not link under the undefined-behaviour sanitizer's type checks): with
# no pkg-config, GTK is not found.
soak: bootstrap
	@cmake -S . -B $(SOAK_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(SANITIZED_FLAGS)address,undefined \
	  -DPKG_CONFIG_EXECUTABLE=/bin/false >/dev/null
	@cmake --build $(SOAK_BUILD) -j$(JOBS) --target zintor_soak
	@SOAK_ROUNDS=$(SOAK_ROUNDS) SOAK_SEED=$(SOAK_SEED) $(SOAK_BUILD)/tools/soak/zintor_soak

clean:
	@rm -rf $(BUILD)
