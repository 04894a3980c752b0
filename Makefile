# Front door: `make run` starts the demo, `make test` builds everything and
# runs every test. Both first install whatever the machine is missing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The build's own makes would announce every directory they enter and leave.
MAKEFLAGS += --no-print-directory

.PHONY: all setup configure build runner64 run test prompt clean install uninstall

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program the demo runs.
runner64: configure
	@cmake --build $(BUILD) -j $(JOBS) --target runner64

# The demo when it is there, else the interactive prompt.
DEMO ?= examples/mandelbrot.c

run: runner64
	@if [ -f $(DEMO) ]; then $(BUILD)/runner64 -O $(DEMO) -wait; else $(BUILD)/runner64; fi

prompt: runner64
	@$(BUILD)/runner64

# After the suites: the sanitizer build over the unit tests and the corpus,
# then a short run of each fuzz target (FUZZ_SECONDS each, side by side).
FUZZ_SECONDS ?= 60

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@JOBS=$(JOBS) scripts/sanitize.sh $(BUILD)/asan
	@FUZZ_BUILD=$(BUILD)/fuzz scripts/fuzz.sh $(FUZZ_SECONDS)

# Both programs into PREFIX/bin, the manual page into PREFIX/share/man/man1,
# the guide and the examples into PREFIX/share/doc/runner; DESTDIR stages
# the whole tree elsewhere. uninstall removes exactly those files.
PREFIX ?= /usr/local
DESTDIR ?=

install: build
	@BUILD='$(BUILD)' PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' scripts/install.sh install

uninstall:
	@BUILD='$(BUILD)' PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' scripts/install.sh uninstall

clean:
	rm -rf $(BUILD)
