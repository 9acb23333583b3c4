# The short way in. Each target first installs the Debian packages that it lacks.

BUILD_PACKAGES := g++ cmake ninja-build libboost-filesystem-dev nlohmann-json3-dev libgtest-dev
SOURCES = $(shell find . -path ./build -prune -o -name '*.[ch]pp' -print)

.PHONY: test format clean

test:
	@scripts/setup.sh $(BUILD_PACKAGES) clang-format
	@clang-format --dry-run --Werror $(SOURCES)
	@set -e; for preset in release sanitize; do \
	  cmake --preset $$preset; cmake --build --preset $$preset; ctest --preset $$preset; \
	done

format:
	@scripts/setup.sh clang-format
	@clang-format -i $(SOURCES)

clean:
	rm -rf build
