# The front door. Every target first makes sure the Debian packages the build needs are present.
PRESETS := release debug asan clang windows
JOBS ?= $(shell nproc)
# Builds started from scripts and from configure (the Windows libraries) take as many jobs.
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

# build-<preset> and test-<preset> are pattern rules: make does not search them for .PHONY targets.
.PHONY: all deps demo test build dist clean fuzz bench

all: build

deps:
	@scripts/deps

build: deps $(addprefix build-,$(PRESETS))

# The build holds the lock beside its folder: the package test brings the windows preset's build
# up to date under it too.
build-%: deps
	@cmake --preset $* >/dev/null
	@flock build/$*.lock cmake --build --preset $* -j $(JOBS)

test-%: build-%
	@ctest --preset $* -j $(JOBS)

# The Wine prefix is made ready before ctest starts programs side by side.
test-windows: build-windows
	@scripts/wine-run --prepare
	@ctest --preset windows -j $(JOBS)

# All presets' tests: release, debug (assertions), asan (gcc's sanitizers), clang (clang's
# sanitizers, alignment included), windows (under Wine). The windows preset is built first: the
# release preset's package test installs its Windows SDK from that build when it is current.
test: deps build-windows $(addprefix test-,$(PRESETS))

# The main job: report on the three modules, run both processors offline, paint the panels, and
# run the demo patch (the modules and the examples, panels and processors wired together) into
# build/release/demo/.
DEMO := build/release/demo
PMHOST := build/release/host/pmhost
MODULES := build/release/modules
demo: build-release
	@$(PMHOST) info $(MODULES)/Orbelle.pmx $(MODULES)/Quadrel.pmx $(MODULES)/Sievelet.pmx
	@echo
	@echo "# Sievelet routes a 440 Hz tone by MIDI channel: 2 at sample 100, 4 at 300, 6 (no output) at 400"
	@$(PMHOST) run $(MODULES)/Sievelet.pmx --frames 512 -s audioIn=sine:440 \
	    -e "100:midiIn=midi:91 3C 64" -e "300:midiIn=midi:93 3C 64" -e "400:midiIn=midi:95 3C 64"
	@echo
	@echo "# Orbelle mirrors a bool and turns its gate into notes"
	@$(PMHOST) run $(MODULES)/Orbelle.pmx --frames 256 -e 10:noteGate=true -e 20:mirrorIn=true \
	    -e 200:noteGate=false
	@echo
	@echo "# The panels, painted to $(DEMO)/"
	@$(PMHOST) render $(MODULES)/Orbelle.pmx --size 100x60 --set lit=true --set text=Orbelle \
	    -o $(DEMO)/orbelle_lit.png
	@$(PMHOST) render $(MODULES)/Orbelle.pmx --size 100x60 --hover --set text=hover -o $(DEMO)/orbelle_hover.png
	@$(PMHOST) render $(MODULES)/Quadrel.pmx --size 160x90 --set text=Quadrel -o $(DEMO)/quadrel.png
	@$(PMHOST) render $(MODULES)/Quadrel.pmx --size 160x90 --set text=Pressed --set roundTopLeft=false \
	    --set roundBottomRight=false --press 80 45 -o $(DEMO)/quadrel_pressed.png
	@echo
	@echo "# The demo patch, eight bars of music: the example Synth plays chords and a melody through a"
	@echo "# filter sweep and a stereo echo into a stereo mix.wav (pmhost demo --print-patch shows it)"
	@$(PMHOST) demo --out $(DEMO)
	@echo
	@echo "# The tour of the routes: scripted presses on Orbelle keys play notes through the example"
	@echo "# oscillator and envelope, Quadrel presses step the Sievelet's route through a different effect"
	@$(PMHOST) demo --routes --out $(DEMO)/routes

# The fuzz targets as libFuzzer programs (clang, sanitizers), each run FUZZ_SECONDS from the
# seeds in fuzz/corpus/, as FUZZ_JOBS processes side by side; what they find stays in
# build/fuzz/fuzz-work/.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz build/fuzz $(FUZZ_SECONDS)

# The benchmarks of the release build, as one table of ratios measured in the same run (also
# written to build/bench/ratios.json).
bench: build-release
	@scripts/bench build/release build/bench

# Release archives in build/dist/: the Windows modules for their users, the SDK for each target.
dist: deps
	@JOBS=$(JOBS) scripts/dist

clean:
	rm -rf build
