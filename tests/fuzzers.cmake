# The fuzz targets, one per parser of outside input: libFuzzer under ASan and UBSan, each
# compiling the parser's own sources with coverage (the libraries of the tree are built without
# it, and batched in a unity build, so they cannot be linked in beside them). `make test` runs
# each over its seed corpus once; `make fuzz` runs them mutating (scripts/fuzz.sh).
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND VESK_SANITIZE))
  message(STATUS "Fuzz targets need the Clang build with the sanitizers (the test preset)")
  return()
endif()

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VESK_FUZZ_VIPS REQUIRED IMPORTED_TARGET vips)
pkg_check_modules(VESK_FUZZ_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(VESK_FUZZ_TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(VESK_FUZZ_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(VESK_FUZZ_UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(VESK_FUZZ_LCMS REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(VESK_FUZZ_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(VESK_FUZZ_TIFF REQUIRED IMPORTED_TARGET libtiff-4)

set(VESK_FUZZ_LIST "${CMAKE_BINARY_DIR}/fuzzers.txt")
file(WRITE "${VESK_FUZZ_LIST}" "")

# Limits every fuzzer runs under: an input that takes more time or memory than a parser of
# outside input may take, or asks for a single allocation past the fuzzer's own limit, is a
# finding.
set(VESK_FUZZ_LIMITS -timeout=10 -rss_limit_mb=1024)
set(VESK_FUZZ_PNG_OPTIONS -max_len=16384 "-dict=${PROJECT_SOURCE_DIR}/engine/fuzz/png.dict")

# vesk_add_fuzzer(<name> HARNESS <file> CORPUS <folder> MALLOC_LIMIT_MB <n>
#                 [SOURCES <files...>] [LIBS <targets...>] [OPTIONS <libFuzzer options...>])
# Builds bin/<name>, registers the regression run over CORPUS as the test fuzz_<name> and lists
# the fuzzer in fuzzers.txt for scripts/fuzz.sh. Paths are relative to the source root.
function(vesk_add_fuzzer name)
  cmake_parse_arguments(ARG "" "HARNESS;CORPUS;MALLOC_LIMIT_MB" "SOURCES;LIBS;OPTIONS" ${ARGN})
  list(PREPEND ARG_OPTIONS ${VESK_FUZZ_LIMITS} -malloc_limit_mb=${ARG_MALLOC_LIMIT_MB})
  list(TRANSFORM ARG_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
  add_executable(${name} "${PROJECT_SOURCE_DIR}/${ARG_HARNESS}" ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/engine")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link -O1)
  target_compile_definitions(${name} PRIVATE VESK_VIPS_PREFIX="${VESK_FUZZ_VIPS_PREFIX}")
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vesk::warnings)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  set(corpus "${PROJECT_SOURCE_DIR}/${ARG_CORPUS}")
  # Every seed once, no mutation: the crashers found before stay mended.
  add_test(NAME fuzz_${name}
    COMMAND ${name} -runs=0 ${ARG_OPTIONS} "${corpus}")
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 120)
  vesk_isolate_tests(fuzz_${name})
  string(JOIN " " options ${ARG_OPTIONS})
  file(APPEND "${VESK_FUZZ_LIST}" "${CMAKE_BINARY_DIR}/bin/${name}\t${corpus}\t${options}\n")
endfunction()

vesk_add_fuzzer(project_preview_archive_fuzzer
  HARNESS quicklook/fuzz/project_preview_archive_fuzzer.cpp
  CORPUS quicklook/fuzz/corpus
  SOURCES quicklook/archive/file_source.cpp quicklook/archive/memory_source.cpp
          quicklook/archive/project_preview_archive.cpp
          quicklook/archive/project_preview_archive_error.cpp
  LIBS ZLIB::ZLIB
  MALLOC_LIMIT_MB 80
  OPTIONS -max_len=8192 "-dict=${PROJECT_SOURCE_DIR}/quicklook/fuzz/zip.dict")

vesk_add_fuzzer(prn_stream_fuzzer
  HARNESS engine/fuzz/prn_stream_fuzzer.cpp
  CORPUS engine/fuzz/corpus/prn_stream
  SOURCES engine/prn_info/prn_reader.cpp engine/output/stream/prn_format.cpp
  LIBS ZLIB::ZLIB
  MALLOC_LIMIT_MB 64
  OPTIONS -max_len=16384)

# The project store's description and limits, and the imaging kit they check artwork with.
set(VESK_FUZZ_PROJECT_SOURCES
  engine/imaging/artwork_imaging.cpp engine/base/file_io.cpp
  engine/imaging/png_chunk_filter.cpp engine/base/uuid.cpp
  engine/project/project_limits.cpp engine/project/project_manifest.cpp
  engine/project/stored_settings.cpp engine/project/work_folder.cpp engine/text/engine_text.cpp
  engine/imaging/artwork_format.cpp engine/imaging/artwork_loader.cpp
  engine/imaging/colour_management.cpp engine/imaging/growing_file.cpp
  engine/imaging/image_library.cpp engine/knobs/engine_knobs.cpp engine/base/thread_start.cpp)
set(VESK_FUZZ_PROJECT_LIBS PkgConfig::VESK_FUZZ_TOMLPP PkgConfig::VESK_FUZZ_GLIB
  PkgConfig::VESK_FUZZ_UUID PkgConfig::VESK_FUZZ_VIPS PkgConfig::VESK_FUZZ_LCMS
  PkgConfig::VESK_FUZZ_WEBP PkgConfig::VESK_FUZZ_TIFF ZLIB::ZLIB Threads::Threads)

vesk_add_fuzzer(project_archive_fuzzer
  HARNESS engine/fuzz/project_archive_fuzzer.cpp
  CORPUS engine/fuzz/corpus/project_archive
  SOURCES engine/project/project_archive.cpp ${VESK_FUZZ_PROJECT_SOURCES}
  LIBS PkgConfig::VESK_FUZZ_LIBZIP ZLIB::ZLIB ${VESK_FUZZ_PROJECT_LIBS}
  MALLOC_LIMIT_MB 16
  OPTIONS -max_len=65536 "-dict=${PROJECT_SOURCE_DIR}/quicklook/fuzz/zip.dict")

vesk_add_fuzzer(stored_settings_fuzzer
  HARNESS engine/fuzz/stored_settings_fuzzer.cpp
  CORPUS engine/fuzz/corpus/stored_settings
  SOURCES ${VESK_FUZZ_PROJECT_SOURCES} engine/settings/page_settings.cpp
          engine/settings/settings_store.cpp engine/settings/driver_catalog.cpp
  LIBS ${VESK_FUZZ_PROJECT_LIBS}
  MALLOC_LIMIT_MB 16
  OPTIONS -max_len=16384)

vesk_add_fuzzer(png_chunk_filter_fuzzer
  HARNESS engine/fuzz/png_chunk_filter_fuzzer.cpp
  CORPUS engine/fuzz/corpus/png
  SOURCES engine/imaging/png_chunk_filter.cpp
  LIBS ZLIB::ZLIB
  MALLOC_LIMIT_MB 16
  OPTIONS ${VESK_FUZZ_PNG_OPTIONS})

vesk_add_fuzzer(png_deinterlacer_fuzzer
  HARNESS engine/fuzz/png_deinterlacer_fuzzer.cpp
  CORPUS engine/fuzz/corpus/png
  SOURCES engine/imaging/png_deinterlacer.cpp engine/imaging/png_row_writer.cpp
          engine/knobs/engine_knobs.cpp engine/base/thread_start.cpp
  LIBS PNG::PNG ZLIB::ZLIB
  MALLOC_LIMIT_MB 64
  OPTIONS ${VESK_FUZZ_PNG_OPTIONS})

vesk_add_fuzzer(png_codec_fuzzer
  HARNESS quicklook/fuzz/png_codec_fuzzer.cpp
  CORPUS engine/fuzz/corpus/png
  SOURCES quicklook/image/png_codec.cpp quicklook/image/png_structure.cpp
          quicklook/image/rgba_image.cpp quicklook/archive/project_preview_archive.cpp
          quicklook/archive/project_preview_archive_error.cpp quicklook/archive/file_source.cpp
  LIBS PNG::PNG ZLIB::ZLIB
  MALLOC_LIMIT_MB 100
  OPTIONS ${VESK_FUZZ_PNG_OPTIONS})

vesk_add_fuzzer(icc_profile_fuzzer
  HARNESS engine/fuzz/icc_profile_fuzzer.cpp
  CORPUS engine/fuzz/corpus/icc
  SOURCES engine/presets/icc_library.cpp ${VESK_FUZZ_PROJECT_SOURCES}
  LIBS ${VESK_FUZZ_PROJECT_LIBS}
  MALLOC_LIMIT_MB 64
  OPTIONS -max_len=65536)
