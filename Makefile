# The project's commands. See README.md.
SHELL := /bin/sh
JOBS ?= $(shell nproc)
TEST_BUILD := build
REL_BUILD := build-release
BENCH_BUILD := build-bench
GEN := -G Ninja

.PHONY: all deps test build-test dist run bench clean

all: dist

deps:
	@./scripts/install-deps

$(TEST_BUILD)/build.ninja: | deps
	cmake -S . -B $(TEST_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQUIZ_SANITIZE=ON -DQUIZ_TESTS=ON

build-test: deps $(TEST_BUILD)/build.ninja
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: build-test
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

$(REL_BUILD)/build.ninja: | deps
	cmake -S . -B $(REL_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQUIZ_SANITIZE=OFF -DQUIZ_TESTS=OFF

dist: deps $(REL_BUILD)/build.ninja
	cmake --build $(REL_BUILD) -j $(JOBS)
	rm -rf dist
	cmake --install $(REL_BUILD) --prefix "$(CURDIR)/dist"
	@echo "dist/ is ready"

run: dist
	cd dist && QT_ENABLE_HIGHDPI_SCALING=0 ./quiz_presenter

$(BENCH_BUILD)/build.ninja: | deps
	cmake -S . -B $(BENCH_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQUIZ_SANITIZE=OFF \
	    -DQUIZ_TESTS=OFF -DQUIZ_BENCH=ON

# ctest runs every benchmark, one at a time, even after one has failed; each notes its bounds and
# how it ended in bench-results.txt, which the last step prints as one table. make fails when ctest
# or the table does: a bound broken, a benchmark that failed, crashed or noted nothing.
bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	rm -f $(BENCH_BUILD)/bench-results.txt
	cd $(BENCH_BUILD) && { ctest -L bench -V -j 1 --timeout 1800; rc=$$?; \
	    ./bench/common/bench_table bench-list.txt bench-results.txt || rc=1; exit $$rc; }

clean:
	rm -rf $(TEST_BUILD) $(REL_BUILD) $(BENCH_BUILD) dist
