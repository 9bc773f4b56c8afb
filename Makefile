# Quenloft: make run (build and run the example tour), make test (build and run
# every test), make bench (benchmarks side by side with other interpreters).
BUILD ?= build
JOBS ?= 2

.PHONY: deps build run test bench fuzz clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cd examples && QUENLOFT_TRACE=-1 ../$(BUILD)/quenloft -s tour.txt

test: build
	cd $(BUILD) && ctest --output-on-failure

# Side-by-side timings against lua5.4, tclsh and awk (installs them if missing).
bench: build
	QUENLOFT=$(BUILD)/quenloft bash bench/run.sh

clean:
	rm -rf $(BUILD)
