# The short way in. Each target first installs the Debian packages that it lacks, and checks that
# the programs which it runs from them, named after `=`, are on PATH.

BUILD_PACKAGES := g++=g++ cmake=cmake ninja-build=ninja libboost-filesystem-dev nlohmann-json3-dev \
  libgtest-dev libpq-dev postgresql
DOTNET_PACKAGES := mono-mcs=mcs mono-runtime=mono
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix=x86_64-w64-mingw32-g++-posix googletest \
  wine=wine,wineserver wine64

SOURCES = $(shell find . -path ./build -prune -o -name '*.[ch]pp' -print)
PRODUCT_SOURCES = $(shell find runtime containers model database standin -name '*.cpp')

.PHONY: demo test bench lint format clean

demo:
	@scripts/setup.sh $(BUILD_PACKAGES) $(DOTNET_PACKAGES)
	@echo "Building vdbSwig and the stand-in library"
	@scripts/quietly.sh cmake --preset release
	@scripts/progress.sh cmake --build --preset release --target vdbSwig
	@echo "Running the C# example"; echo
	@examples/dotnet/run.sh build/release

test:
	@scripts/setup.sh $(BUILD_PACKAGES) $(DOTNET_PACKAGES) $(WINDOWS_PACKAGES) \
	  clang-format=clang-format bsdutils=script passwd
	@clang-format --dry-run --Werror $(SOURCES)
	@set -e; for preset in release sanitize windows; do \
	  echo; echo "Building and testing: $$preset"; \
	  scripts/quietly.sh cmake --preset $$preset; \
	  scripts/progress.sh cmake --build --preset $$preset; \
	  ctest --preset $$preset; \
	done

bench:
	@scripts/setup.sh $(BUILD_PACKAGES) libbenchmark-dev
	@echo "Building and running the benchmark"
	@scripts/quietly.sh cmake --preset bench
	@scripts/progress.sh cmake --build --preset bench
	@build/bench/bin/overhead --benchmark_min_time=0.05 --benchmark_repetitions=25 \
	  --benchmark_enable_random_interleaving=true
	@echo; build/bench/bin/store

lint:
	@scripts/setup.sh $(BUILD_PACKAGES) clang-tidy=clang-tidy
	@scripts/quietly.sh cmake --preset release
	@scripts/progress.sh scripts/lint.sh $(PRODUCT_SOURCES)
	@echo "clang-tidy has no complaints"

format:
	@scripts/setup.sh clang-format=clang-format
	@clang-format -i $(SOURCES)

clean:
	rm -rf build
