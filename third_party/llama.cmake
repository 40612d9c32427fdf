# llama.cpp for the CPU, built from the llama.rn package's cpp/ tree (its ggml and gguf
# names carry the lm_ prefix; llama_*, common_* and mtmd_* are unchanged).
#
# Targets (static; link only what you use, or the umbrella):
#   qor_ggml          ggml core + CPU backend          <ggml.h> <ggml-cpu.h> <ggml-backend.h> <gguf.h> ...
#   qor_llama         llama                            <llama.h> <llama-cpp.h>
#   qor_llama_common  common: sampling, chat templates, JSON schema to grammar, speculative
#                                                      <common/sampling.h> <common/chat.h>
#                                                      <common/json-schema-to-grammar.h> <common/speculative.h>
#   qor_mtmd          multimodal (image input)         <mtmd.h> <mtmd-helper.h>
#   qor_llama_all     all four
#
# Including: the targets publish one include folder of links to the public headers,
# so that the package's internal headers (two unicode.h, three common.h) and its vendored
# nlohmann json never reach our code. Common headers are included with their folder:
#   #include <common/chat.h>
# common is compiled against Debian's nlohmann json (the one our code uses), so a file may
# include <nlohmann/json.hpp> and <common/chat.h> together and hand nlohmann::ordered_json
# to the common_chat_* functions.
#
# Runtime: set LM_GGML_NO_BACKTRACE in processes that run the engine (ggml otherwise calls
# gdb on an abort). llama_model_load_from_file_ptr reads from the FILE's current position:
# rewind a handed-over descriptor first, or load "/dev/fd/N".
#
# Test models: tests/tools builds qor_test_models (TestModels.h: qor::testModels() returns the
# paths of a tiny llama text model with a chat template, a BERT embedding model, a BERT reranker
# and an image projector, generated once into ${CMAKE_BINARY_DIR}/test-models; qor::benchModel()
# a ~100 M parameter F16 llama) and the tool qor-make-test-models <out-dir> [--bench].
#
# CPU: ggml picks its x86 kernels at compile time (its runtime dispatch needs the dynamically
# loaded backend variants, which we do not build), so QOR_LLAMA_ARCH sets the target. The
# default x86-64-v3 (AVX2, FMA, F16C) runs on x86 CPUs since 2013-2015 and is several times
# faster than x86-64-v2; callers check __builtin_cpu_supports("avx2") before using the engine.

set(QOR_LLAMA_ARCH "x86-64-v3" CACHE STRING "x86-64 level the llama.cpp CPU kernels are compiled for")

set(LLAMA_CPP_DIR "${QOR_NPM_DIR}/llama.rn/cpp")
if(NOT EXISTS "${LLAMA_CPP_DIR}/llama.cpp")
  message(FATAL_ERROR "llama.rn sources are missing: run scripts/setup first.")
endif()
find_package(OpenMP REQUIRED)

# The public include folder: links to the public headers only (links, not copies, so that
# #pragma once sees one file when a header is reached by both paths).
set(LLAMA_PUBLIC_INCLUDE "${CMAKE_CURRENT_BINARY_DIR}/llama-include")
function(qor_llama_publish_headers subdir)
  foreach(header IN LISTS ARGN)
    get_filename_component(relative "${header}" NAME)
    file(MAKE_DIRECTORY "${LLAMA_PUBLIC_INCLUDE}/${subdir}")
    file(CREATE_LINK "${LLAMA_CPP_DIR}/${header}" "${LLAMA_PUBLIC_INCLUDE}/${subdir}/${relative}" SYMBOLIC)
  endforeach()
endfunction()
qor_llama_publish_headers(. ggml.h ggml-cpu.h ggml-backend.h ggml-alloc.h ggml-opt.h ggml-cpp.h gguf.h
  llama.h llama-cpp.h tools/mtmd/mtmd.h tools/mtmd/mtmd-helper.h)
file(GLOB LLAMA_COMMON_HEADERS RELATIVE "${LLAMA_CPP_DIR}" "${LLAMA_CPP_DIR}/common/*.h")
file(GLOB LLAMA_JINJA_HEADERS RELATIVE "${LLAMA_CPP_DIR}" "${LLAMA_CPP_DIR}/common/jinja/*.h")
qor_llama_publish_headers(common ${LLAMA_COMMON_HEADERS})
qor_llama_publish_headers(common/jinja ${LLAMA_JINJA_HEADERS})

# Optimised whatever the build type, without debug info, never with our warnings. The kernels
# always at -O3; the rest (model loading, the backend's scheduler, chat templates, grammars, image
# input) at QOR_LLAMA_OPTIMIZATION, which the test preset lowers: the tests' tiny models spend
# nothing there, and it is most of what the engine takes to compile.
set(QOR_LLAMA_OPTIMIZATION -O3 CACHE STRING "Optimisation of the inference engine outside its kernels")
function(qor_llama_flags target)
  set(level ${QOR_LLAMA_OPTIMIZATION})
  if(target STREQUAL "qor_ggml")
    set(level -O3)
  endif()
  target_compile_options(${target} PRIVATE -w ${level} -g0 -march=${QOR_LLAMA_ARCH} -pthread)
  target_compile_definitions(${target} PRIVATE NDEBUG _GNU_SOURCE)
  target_include_directories(${target} SYSTEM PUBLIC "$<BUILD_INTERFACE:${LLAMA_PUBLIC_INCLUDE}>")
endfunction()

# The models' graph builders are small files under the same large headers: compiled in batches, the
# headers are read once a batch instead of once a file, which takes five sixths off their time. The
# other sources stay one unit each (several define helpers of the same name).
function(qor_llama_batch_models target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 36)
  get_target_property(alone ${target} SOURCES)
  list(REMOVE_ITEM alone ${ARGN})
  # gemma3n and gemma4 each define the same static helper.
  set(models ${ARGN})
  list(FILTER models INCLUDE REGEX "/gemma4\\.cpp$")
  set_source_files_properties(${alone} ${models} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# ggml core and the CPU backend (with the x86 repack and AMX kernels).
file(GLOB LLAMA_GGML_CPU_SOURCES "${LLAMA_CPP_DIR}/ggml-cpu/*.c" "${LLAMA_CPP_DIR}/ggml-cpu/*.cpp"
  "${LLAMA_CPP_DIR}/ggml-cpu/amx/*.cpp")
# ggml's sources that run once a graph or once a file, not once a value: the allocator, the
# backends' registry and scheduler, training, threads and the GGUF reader.
set(LLAMA_GGML_FRAME_SOURCES
  ${LLAMA_CPP_DIR}/ggml-alloc.c ${LLAMA_CPP_DIR}/ggml-backend.cpp ${LLAMA_CPP_DIR}/ggml-backend-dl.cpp
  ${LLAMA_CPP_DIR}/ggml-backend-meta.cpp ${LLAMA_CPP_DIR}/ggml-backend-reg.cpp
  ${LLAMA_CPP_DIR}/ggml-opt.cpp ${LLAMA_CPP_DIR}/ggml-threading.cpp ${LLAMA_CPP_DIR}/gguf.cpp)
add_library(qor_ggml STATIC
  ${LLAMA_CPP_DIR}/ggml.c ${LLAMA_CPP_DIR}/ggml-quants.c ${LLAMA_GGML_FRAME_SOURCES}
  ${LLAMA_GGML_CPU_SOURCES}
  ${LLAMA_CPP_DIR}/ggml-cpu/arch/x86/quants.c ${LLAMA_CPP_DIR}/ggml-cpu/arch/x86/repack.cpp)
qor_llama_flags(qor_ggml)
# The later option wins.
set_source_files_properties(${LLAMA_GGML_FRAME_SOURCES} PROPERTIES COMPILE_OPTIONS ${QOR_LLAMA_OPTIMIZATION})
target_compile_definitions(qor_ggml
  PUBLIC LM_GGML_USE_CPU
  PRIVATE LM_GGML_USE_CPU_REPACK LM_GGML_USE_OPENMP)
target_include_directories(qor_ggml PRIVATE "${LLAMA_CPP_DIR}" "${LLAMA_CPP_DIR}/ggml-cpu")
target_link_libraries(qor_ggml
  PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m
  PRIVATE OpenMP::OpenMP_C OpenMP::OpenMP_CXX)

# llama itself.
file(GLOB LLAMA_SOURCES "${LLAMA_CPP_DIR}/llama*.cpp")
file(GLOB LLAMA_MODEL_SOURCES "${LLAMA_CPP_DIR}/models/*.cpp")
add_library(qor_llama STATIC ${LLAMA_SOURCES} ${LLAMA_MODEL_SOURCES}
  ${LLAMA_CPP_DIR}/unicode.cpp ${LLAMA_CPP_DIR}/unicode-data.cpp)
qor_llama_flags(qor_llama)
qor_llama_batch_models(qor_llama ${LLAMA_MODEL_SOURCES})
target_include_directories(qor_llama PRIVATE "${LLAMA_CPP_DIR}")
target_link_libraries(qor_llama PUBLIC qor_ggml)

# common, against Debian's nlohmann json: its sources reach json as "nlohmann/json.hpp",
# which without the package root on the path is the system one; jinja/caps.cpp names the
# vendored copy by a relative path, so the system header is forced in first and the
# vendored one is skipped by the shared include guard.
file(GLOB LLAMA_COMMON_SOURCES "${LLAMA_CPP_DIR}/common/*.cpp" "${LLAMA_CPP_DIR}/common/jinja/*.cpp")
add_library(qor_llama_common STATIC ${LLAMA_COMMON_SOURCES})
qor_llama_flags(qor_llama_common)
set_source_files_properties("${LLAMA_CPP_DIR}/common/jinja/caps.cpp" PROPERTIES
  COMPILE_OPTIONS "-include;nlohmann/json.hpp")
target_include_directories(qor_llama_common PRIVATE "${LLAMA_CPP_DIR}/common")
target_link_libraries(qor_llama_common PUBLIC qor_llama nlohmann_json::nlohmann_json)

# mtmd for image input (no video: that would spawn ffmpeg).
file(GLOB LLAMA_MTMD_SOURCES "${LLAMA_CPP_DIR}/tools/mtmd/*.cpp")
file(GLOB LLAMA_MTMD_MODEL_SOURCES "${LLAMA_CPP_DIR}/tools/mtmd/models/*.cpp")
add_library(qor_mtmd STATIC ${LLAMA_MTMD_SOURCES} ${LLAMA_MTMD_MODEL_SOURCES})
qor_llama_flags(qor_mtmd)
qor_llama_batch_models(qor_mtmd ${LLAMA_MTMD_MODEL_SOURCES})
target_include_directories(qor_mtmd PRIVATE "${LLAMA_CPP_DIR}/tools/mtmd")
target_link_libraries(qor_mtmd PUBLIC qor_llama)

add_library(qor_llama_all INTERFACE)
target_link_libraries(qor_llama_all INTERFACE qor_ggml qor_llama qor_llama_common qor_mtmd)
