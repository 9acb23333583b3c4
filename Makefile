# The short way in. Each target first installs the Debian packages that it lacks.

BUILD_PACKAGES := g++ cmake ninja-build libboost-filesystem-dev nlohmann-json3-dev libgtest-dev \
  libpq-dev postgresql
DOTNET_PACKAGES := mono-mcs mono-runtime
SOURCES = $(shell find . -path ./build -prune -o -name '*.[ch]pp' -print)

.PHONY: demo test format clean

demo:
	@scripts/setup.sh $(BUILD_PACKAGES) $(DOTNET_PACKAGES)
	@echo "Building vdbSwig and the stand-in library"
	@scripts/quietly.sh cmake --preset release
	@scripts/quietly.sh cmake --build --preset release --target vdbSwig
	@echo "Running the C# example"; echo
	@examples/dotnet/run.sh build/release

test:
	@scripts/setup.sh $(BUILD_PACKAGES) $(DOTNET_PACKAGES) clang-format
	@clang-format --dry-run --Werror $(SOURCES)
	@set -e; for preset in release sanitize; do \
	  cmake --preset $$preset; cmake --build --preset $$preset; ctest --preset $$preset; \
	done

format:
	@scripts/setup.sh clang-format
	@clang-format -i $(SOURCES)

clean:
	rm -rf build
