# The two test builds, defined once for scripts/test.sh and scripts/campaign.sh (sourced, not run),
# so the long runs reuse what the test run compiled.
#   build/gcc   g++, optimised without debug information: the warnings that need the optimiser,
#               in less build time
#   build/asan  clang; the libraries carry AddressSanitizer, UndefinedBehaviorSanitizer and
#               libFuzzer's coverage, so the same objects serve the test suite and the fuzz targets
# Warnings are errors in both. A second run on the same machine reuses what ccache kept.

jobs="$(nproc)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure_gcc() {
    cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" \
        -DCMAKE_CXX_COMPILER=g++ -DKORR_WERROR=ON ${launcher[@]+"${launcher[@]}"} >/dev/null
}

configure_asan() {
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DKORR_WERROR=ON -DKORR_SANITIZE=ON -DKORR_FUZZ=ON -DKORR_BENCHMARKS=OFF \
        ${launcher[@]+"${launcher[@]}"} >/dev/null
}

# Sets `inputs` to what a fuzz target reads: its corpus, kept between runs in build/fuzz, and
# the seeds it is shipped with.
fuzz_inputs() {
    local name="$1"
    mkdir -p "build/fuzz/corpus/$name"
    inputs=("build/fuzz/corpus/$name")
    if [ -d "tests/fuzz/seeds/${name#fuzz_}" ]; then inputs+=("tests/fuzz/seeds/${name#fuzz_}"); fi
}

# The Windows build: mingw-w64 from Linux, tests under wine64.
#   build/windows-host  the firmware embedder for the build machine (no tests)
#   build/windows       korrbsl.exe and the test programs, linked -static
windows_prefix="$PWD/build/windows/wine-prefix"

configure_windows_host() {
    cmake -S . -B build/windows-host -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORR_TESTS=OFF \
        -DKORR_BENCHMARKS=OFF ${launcher[@]+"${launcher[@]}"} >/dev/null
    cmake --build build/windows-host -j"$jobs" --target korr_embed_firmware
}

configure_windows() {
    local tests="${1:-ON}"
    configure_windows_host
    cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKORR_WERROR=ON \
        -DKORR_TESTS="$tests" -DKORR_BENCHMARKS=OFF \
        -DKORR_HOST_EMBED_FIRMWARE="$PWD/build/windows-host/src/firmware/korr_embed_firmware" \
        ${launcher[@]+"${launcher[@]}"} >/dev/null
}

# A private wine prefix under the build folder. wineserver is started first, its output away
# from ctest's pipes (ctest would wait for it otherwise), then the prefix is made once.
start_wine() {
    export WINEPREFIX="$windows_prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >"$PWD/build/windows/wineserver.log" 2>&1
    wine wineboot -i </dev/null >>"$PWD/build/windows/wineserver.log" 2>&1
}

stop_wine() {
    WINEPREFIX="$windows_prefix" wineserver -k 2>/dev/null || true
}
