# Thin wrapper over CMake + Ninja. run, test and asan first install the
# Debian/Ubuntu packages they need (.ci/packages) or name the command to do so.
#   make run      build the program and the sample disc and run it on that disc
#                 (headless when no display); RUN_ARGS replaces the default
#                 --data $(BUILD)/disc --card $(BUILD)/card. The card in slot A
#                 ($(BUILD)/card/slot-a.card) gets the sample's own track LOOP
#                 (data/sample/card/loop.kec) when it holds no file of that name
#   make test     build everything and run all tests
#   make asan     build and run all tests under AddressSanitizer + UBSan
#   make ci-time  time each CI step from a fresh clone on 2 cores, cold cache
#   make format   lay out every C/C++ file of the tree as .clang-format says
#   make format-check  fail when a C/C++ file changed since the branch point
#                 is not laid out so (see .ci/format), naming the fix
# configure/build and asan-configure/asan-build are the single steps, as CI
# times them.
BUILD ?= build/release
ASAN_BUILD ?= build/asan
JOBS ?= $(shell nproc)
RUN_ARGS ?= --data $(BUILD)/disc --card $(BUILD)/card
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DZM_WERROR=ON
endif

.PHONY: all packages-run packages-test configure build run test asan-configure asan-build asan ci-time \
	format format-check clean

all: build

packages-run:
	@.ci/packages run

packages-test:
	@.ci/packages run test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: packages-run configure
	cmake --build $(BUILD) -j $(JOBS) --target zarmindale zm_disc
	@mkdir -p $(BUILD)/card
	@$(BUILD)/tools/zmtool card list $(BUILD)/card/slot-a.card 2>/dev/null | grep -q '"LOOP"' || \
	  $(BUILD)/tools/zmtool card put $(BUILD)/card/slot-a.card LOOP data/sample/card/loop.kec || \
	  echo "make run: the user track LOOP could not be put on $(BUILD)/card/slot-a.card"
	$(BUILD)/app/zarmindale $(RUN_ARGS)

test: packages-test
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 1500

# In CI the sanitizer build's sample disc is made by the release build's
# zmtool, brought up to date first (the same bytes, made in a tenth of the
# instrumented zmtool's time; cmake/zm_disc.cmake).
ASAN_CMAKE_FLAGS =
ASAN_DISC_TOOL = true
ifeq ($(CI),true)
ASAN_CMAKE_FLAGS += -DZM_DISC_OTHER_BUILD=$(abspath $(BUILD))
ASAN_DISC_TOOL = $(MAKE) --no-print-directory configure && cmake --build $(BUILD) -j $(JOBS) --target zmtool
endif

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZM_SANITIZE=ON -DZM_BENCHMARKS=OFF \
	  $(ASAN_CMAKE_FLAGS) $(CMAKE_FLAGS)

asan-configure: $(ASAN_BUILD)/build.ninja

asan-build: asan-configure
	@$(ASAN_DISC_TOOL)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

asan: packages-test
	@$(MAKE) --no-print-directory asan-build
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 1500

# CI_TIME_ARGS: a commit to measure (default HEAD); CI_CORES picks the cores.
ci-time:
	.ci/time $(CI_TIME_ARGS)

format:
	@.ci/packages format
	.ci/format all

format-check:
	@.ci/packages format
	.ci/format check

clean:
	rm -rf build
