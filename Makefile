# One target per thing a person does. `make run` and `make test` install what is missing,
# build, and then run the editor or every test. `make run` and `make install` install and build
# only what the editor needs; `make windows` and `make test-windows` what the Windows build needs;
# every other target also what the tests need.

# The builds below run make again inside CMake's build folders; their "Entering directory" lines
# say nothing a user needs.
MAKEFLAGS    += --no-print-directory
BUILD        ?= build
BUILD_SAN    ?= build-sanitize
BUILD_FUZZ   ?= build-fuzz
BUILD_WIN    ?= build-windows
BUILD_HOST   ?= build-windows-host
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS  ?=
PREFIX       ?= /usr/local
# Where tools/build-windows-deps keeps the libraries it builds for Windows; empty for its default,
# ${XDG_CACHE_HOME:-~/.cache}/rovan/windows-deps.
WINDOWS_DEPS_CACHE ?=

# Where ccache is installed (`make deps-test` installs it), every build folder compiles through it,
# so a source compiled with the same flags in another build folder is compiled once. Expanded by
# the shell when a recipe runs, after the packages are installed.
CCACHE_FLAGS  = $$(command -v ccache >/dev/null && \
		echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Where Ninja is installed (`make deps-test` installs it), a new build folder is made for it: it
# builds this tree in about two thirds of the time make takes. CMake ignores the variable for a
# folder configured before, which keeps the generator it was made with.
CMAKE_ENV     = env $$(command -v ninja >/dev/null && echo CMAKE_GENERATOR=Ninja)

.PHONY: all deps deps-test configure-run-parts build-run-parts build-install-parts build run \
	install test test-sanitize bench fuzz format format-check tidy clean deps-windows \
	windows-host-tools configure-windows windows test-windows

all: build

# The packages building and running the editor need.
deps:
	@tools/install-deps

# Those and the packages the tests, benchmarks, sanitizers, fuzzing and clang-tidy need.
deps-test:
	@tools/install-deps --test

# A build folder made here for running only is configured without the tests and benchmarks,
# whose packages `make deps` does not install; one that has them (after `make build`) keeps them.
configure-run-parts: deps
	@if [ -f $(BUILD)/CMakeCache.txt ]; then \
		$(CMAKE_ENV) cmake -S . -B $(BUILD) $(CCACHE_FLAGS) $(CMAKE_FLAGS) >/dev/null; \
	else \
		$(CMAKE_ENV) cmake -S . -B $(BUILD) -DROVAN_TESTS=OFF -DROVAN_BENCH=OFF $(CCACHE_FLAGS) \
			$(CMAKE_FLAGS) >/dev/null; \
	fi

# The editor, its data files and the demo game directory (rovan_run_parts in CMakeLists.txt).
build-run-parts: configure-run-parts
	@cmake --build $(BUILD) -j $(JOBS) --target rovan_run_parts

# The editor, rovan-tool, the data files and the icons: what `make install` installs.
build-install-parts: configure-run-parts
	@cmake --build $(BUILD) -j $(JOBS) --target rovan_install_parts

# Everything: the editor, rovan-tool, the data, the demo, the tests and the benchmarks.
build: deps-test
	@$(CMAKE_ENV) cmake -S . -B $(BUILD) -DROVAN_TESTS=ON -DROVAN_BENCH=ON $(CCACHE_FLAGS) \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The editor runs on the demo game directory the build makes ($(BUILD)/demo), in a folder of its
# own ($(BUILD)/run) that holds links to its data files, so rovan.cfg and screenshots land there
# and not in the source tree. A -d in ARGS names another game directory instead of the demo.
run: build-run-parts
	tools/run-editor $(BUILD) -- $(ARGS)

# Installs under PREFIX: bin/rovan (the launcher), libexec/rovan/, share/rovan/, the menu entry
# and the icon. DESTDIR stages the same tree below another folder, as packagers do.
install: build-install-parts
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps-test
	@CC=clang CXX=clang++ $(CMAKE_ENV) cmake -S . -B $(BUILD_SAN) -DROVAN_SANITIZE=ON \
		-DROVAN_BENCH=OFF $(CCACHE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/rovan_bench
	python3 bench/idle_cpu.py --build $(BUILD)
	python3 bench/key_latency.py --build $(BUILD)

# Each libFuzzer target runs for FUZZ_SECONDS on a copy of its seed corpus, JOBS targets at once
# (tools/run-fuzz); any finding fails.
fuzz: deps-test
	@CC=clang CXX=clang++ $(CMAKE_ENV) cmake -S . -B $(BUILD_FUZZ) -DROVAN_FUZZ=ON -DROVAN_TESTS=OFF \
		-DROVAN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CCACHE_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target rovan_fuzz_targets
	@tools/run-fuzz $(BUILD_FUZZ) $(FUZZ_SECONDS) $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any tracked source that clang-format would change.
format-check: deps-test
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# clang-tidy's bugprone and performance checks (.clang-tidy) on every source of the build.
tidy: build
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '^$(CURDIR)/(src|tools|tests|fuzz|bench)/'

# --- Windows: cross-built with mingw-w64 on this machine, tested under Wine ---

# The cross compiler, Wine, zip, what building the libraries needs, and the packages `make deps`
# installs (the data generators are built for this machine).
deps-windows:
	@tools/install-deps --windows

# The data generators (rovan.dat, the catalogues, the icons, the demo), built for this machine in
# a folder of their own: the cross build runs them from there (ROVAN_HOST_TOOLS in CMakeLists.txt).
windows-host-tools: deps-windows
	@$(CMAKE_ENV) cmake -S . -B $(BUILD_HOST) -DROVAN_TESTS=OFF -DROVAN_BENCH=OFF $(CCACHE_FLAGS) \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_HOST) -j $(JOBS) --target rovan_host_tools

# The cross build folder, with the tests (not the benchmarks). tools/build-windows-deps builds the
# libraries once into a cache outside the checkout and names their prefix; a prefix other than
# the one the folder was configured with (new versions) configures it afresh, so that no library
# found before is still taken from the old one.
configure-windows: windows-host-tools
	@deps=$$(JOBS=$(JOBS) tools/build-windows-deps $(WINDOWS_DEPS_CACHE)) && \
	fresh=$$(grep -qxF "ROVAN_WINDOWS_DEPS:PATH=$$deps" $(BUILD_WIN)/CMakeCache.txt 2>/dev/null || \
		echo --fresh) && \
	$(CMAKE_ENV) cmake $$fresh -S . -B $(BUILD_WIN) \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
		-DROVAN_WINDOWS_DEPS:PATH="$$deps" -DROVAN_HOST_TOOLS:PATH=$(abspath $(BUILD_HOST)) \
		-DROVAN_TESTS=ON -DROVAN_BENCH=OFF $(CCACHE_FLAGS) $(CMAKE_FLAGS) >/dev/null

# rovan.exe, rovan-tool.exe and the data files in $(BUILD_WIN)/rovan-windows.zip
# (packaging/windows).
windows: configure-windows
	@cmake --build $(BUILD_WIN) -j $(JOBS) --target rovan_windows_zip
	@echo "$(BUILD_WIN)/rovan-windows.zip"

# Everything of the cross build and the zip (which checks that no program needs a DLL Windows
# does not ship), and its tests (the unit tests and the walls) under Wine, in a Wine prefix of
# the build folder's own that is made before they start, so that they do not all make it at
# once; Wine's .NET and HTML engines are not installed. Then, against the build for
# this machine: rovan-tool.exe must give the Linux tool's bytes (tests/windows/compare_tool.py),
# and rovan.exe must pass the end-to-end scenarios that open, edit and save each kind of game
# file and write rovan.cfg, in Xvfb (those of signals, window managers and the X server itself
# are Linux's own).
WINE_ENV = WINEPREFIX=$(abspath $(BUILD_WIN))/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
WINE_E2E = test_map_editor test_game_values test_sector_editor test_first_run
test-windows: configure-windows build
	@cmake --build $(BUILD_WIN) -j $(JOBS) --target all rovan_windows_zip
	@$(WINE_ENV) wineboot --init
	cd $(BUILD_WIN) && $(WINE_ENV) ctest --output-on-failure -j $(JOBS); \
		status=$$?; $(WINE_ENV) wineserver --wait; exit $$status
	PYTHONDONTWRITEBYTECODE=1 python3 tests/windows/compare_tool.py --linux $(BUILD)/rovan-tool \
		--windows $(BUILD_WIN)/rovan-tool.exe --game $(BUILD)/demo
	@printf '%s\n' $(WINE_E2E) | xargs -P $(JOBS) -I{} sh -c \
		'PYTHONDONTWRITEBYTECODE=1 python3 tests/e2e/{}.py --rovan $(BUILD_WIN)/rovan.exe \
			--build $(BUILD) --wine wine > $(BUILD_WIN)/{}.log 2>&1 && \
		echo "PASS: {} under Wine" || { cat $(BUILD_WIN)/{}.log; exit 1; }'

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_WIN) $(BUILD_HOST)
