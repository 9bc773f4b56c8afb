# Quenloft: make run (build and run the example tour), make ide (build and open
# the IDE in examples/), make install (install the build: PREFIX, default
# /usr/local, and DESTDIR apply), make package (the Debian package
# build/quenloft_VERSION_ARCH.deb), make test (build and run
# every test: plain, then AddressSanitizer+UBSan, then ThreadSanitizer builds),
# make bench (benchmarks side by side with other interpreters), make fuzz (the
# libFuzzer target for FUZZ_TIME seconds).
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS ?= 2
FUZZ_TIME ?= 1800
FUZZ_JOBS ?= 2

# Sanitizer reports go to files under the build folder's reports/; any file there fails the run.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=$(abspath $(ASAN_BUILD))/reports/asan \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1:log_path=$(abspath $(ASAN_BUILD))/reports/ubsan \
	HARDNESS_TIME_FACTOR=4
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$(abspath tests/gui/tsan.supp):log_path=$(abspath $(TSAN_BUILD))/reports/tsan
# ctest, then every sanitizer report file printed; either failing fails the recipe.
define SANITIZED_CTEST
	rm -rf $(1)/reports && mkdir -p $(1)/reports
	cd $(1) && $(2) ctest --output-on-failure $(3); rc=$$?; \
	  for f in reports/*; do [ -e "$$f" ] || continue; echo "== $(1)/$$f"; cat "$$f"; rc=1; done; exit $$rc
endef

.PHONY: deps build run ide install package test test-plain asan tsan bench fuzz clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cd examples && QUENLOFT_TRACE=-1 ../$(BUILD)/quenloft -s tour.txt

# The IDE, started in examples/ (needs a display).
ide: build
	cd examples && QUENLOFT_TRACE=-1 ../$(BUILD)/quenloft

# The installed layout: PREFIX/bin/quenloft, the modules in
# PREFIX/lib/<multiarch>/quenloft, examples, manual page, desktop entry,
# icons and metainfo under PREFIX/share. build/install_manifest.txt lists
# every file installed.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

package: build
	cmake --build $(BUILD) --target package

test: test-plain asan tsan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure

# Unit, golden script, command line and hardness tests on an ASan+UBSan build (LeakSanitizer on).
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLOFT_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	$(call SANITIZED_CTEST,$(ASAN_BUILD),$(ASAN_ENV),-R '^(unit|scripts|cli|hardness)$$')

# The runs that use the worker thread (quenloft -s, the GUI tests with their
# prompt workers, -f, the IDE end to end and the examples) on a ThreadSanitizer build.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLOFT_TSAN=ON
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target quenloft gui_tests
	$(call SANITIZED_CTEST,$(TSAN_BUILD),$(TSAN_ENV),-R '^(scripts|cli|gui|gui_end_to_end|gui_ide|gui_editor|examples)$$')

# libFuzzer (clang): feeds arbitrary bytes to load-and-run for FUZZ_TIME seconds,
# in FUZZ_JOBS processes (fork mode; 1 runs in this process). The smaller ASan
# quarantine keeps the fuzzer's memory flat and its pages warm.
# New inputs go to $(FUZZ_BUILD)/corpus, findings to $(FUZZ_BUILD)/artifacts.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLOFT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_script
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/artifacts
	cd $(FUZZ_BUILD) && ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64:malloc_context_size=10 \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  ./fuzz_script -max_total_time=$(FUZZ_TIME) -timeout=10 -rss_limit_mb=4096 -max_len=8192 \
	  $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS)) -print_final_stats=1 \
	  -artifact_prefix=$(abspath $(FUZZ_BUILD))/artifacts/ \
	  $(abspath $(FUZZ_BUILD))/corpus $(abspath fuzz/corpus)

# Side-by-side timings against lua5.4, tclsh and awk (installs them if missing).
bench: build
	QUENLOFT=$(BUILD)/quenloft bash bench/run.sh
	QUENLOFT=$(BUILD)/quenloft bash bench/gui_print.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
