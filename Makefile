# The front door. Every target first makes sure the Debian packages the build needs are present.
PRESETS := release debug asan windows
JOBS ?= $(shell nproc)

# build-<preset> and test-<preset> are pattern rules: make does not search them for .PHONY targets.
.PHONY: all deps demo test build clean

all: build

deps:
	@scripts/deps

build: deps $(addprefix build-,$(PRESETS))

build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

test-%: build-%
	@ctest --preset $* -j $(JOBS)

# All presets' tests: release, debug (assertions), asan (sanitizers), windows (under Wine).
test: deps $(addprefix test-,$(PRESETS))

# The main job: report on the three modules.
demo: build-release
	@build/release/host/pmhost info build/release/modules/Orbelle.pmx \
	    build/release/modules/Quadrel.pmx build/release/modules/Sievelet.pmx

clean:
	rm -rf build
