# Builds a model library from the shared FMI layer and runtime plus one model folder.
#
#   add_model_library(<target> MODEL_DIR <dir> [SHARED_DIRS <dir>...] [BITS 32] [ARCHIVE]
#                     [RUNTIME <piece>...])
#
# SHARED_DIRS adds folders of model code that several models use (compiled into each).
# RUNTIME adds optional pieces of the runtime that only some models use: NONLINEAR_SOLVER (the
# nonlinear equation-system solver, for models with algebraic loops) and USERTAB (the built-in
# tables of the table code). Every library has the core: the FMI layer, the template and the
# rest of the runtime.
# The model identifier and GUID are read from the model's model_config.h and kept in the
# target properties FMU_IDENTIFIER and FMU_GUID. Output:
# <build>/fmu/<identifier>/binaries/linux64/<identifier>.so (linux32 for BITS 32), laid out
# like an unpacked model archive so that its resources folder is found.
# Every library carries its own copy of the shared code, exports exactly the fmi2* functions
# and hides everything else, statically linked code included. ARCHIVE also builds a static
# archive <modelIdentifier>_archive of the same code for unit tests.

# FMU_SHARED_SOURCES is the whole shared code, optional pieces included.
file(GLOB FMU_SHARED_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/fmi/*.cpp
  ${CMAKE_SOURCE_DIR}/model_interface/*.cpp
  ${CMAKE_SOURCE_DIR}/source/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/*.cpp)
file(GLOB FMU_RUNTIME_NONLINEAR_SOLVER CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/nonlinear_*.cpp)
set(FMU_RUNTIME_USERTAB ${CMAKE_SOURCE_DIR}/source/usertab.cpp)
set(FMU_RUNTIME_PIECES NONLINEAR_SOLVER USERTAB)
set(FMU_CORE_SOURCES ${FMU_SHARED_SOURCES})
foreach(piece ${FMU_RUNTIME_PIECES})
  list(REMOVE_ITEM FMU_CORE_SOURCES ${FMU_RUNTIME_${piece}})
endforeach()
set(FMU_SHARED_INCLUDES
  ${CMAKE_SOURCE_DIR}/fmi
  ${CMAKE_SOURCE_DIR}/model_interface
  ${CMAKE_SOURCE_DIR}/source
  ${CMAKE_SOURCE_DIR}/platform)

# tpl (FMU-state images) is compiled from its own source into every library and hidden like the
# rest: a shared libtpl is matched by its soname, so all its users in a process would bind to one
# copy and share its process-wide hooks. The libraries use it on memory images only (its file
# mapping stays unused). One object library per word size.
set(FMU_TPL_SOURCE_DIR ${FMU_DEPS_DIR}/tpl/src)
if(NOT EXISTS ${FMU_TPL_SOURCE_DIR}/tpl.c)
  message(FATAL_ERROR "tpl source not found in ${FMU_TPL_SOURCE_DIR}: run scripts/setup-deps.sh first")
endif()
foreach(bits 64 32)
  if(bits EQUAL 32 AND NOT FMU_BUILD_32BIT)
    continue()
  endif()
  add_library(fmu_tpl${bits} OBJECT ${FMU_TPL_SOURCE_DIR}/tpl.c)
  target_compile_options(fmu_tpl${bits} PRIVATE -fvisibility=hidden)
  if(bits EQUAL 32)
    target_compile_options(fmu_tpl${bits} PRIVATE -m32 -msse2 -mfpmath=sse)
    target_compile_definitions(fmu_tpl${bits} PRIVATE _FILE_OFFSET_BITS=64)
  else()
    fmu_sanitize(fmu_tpl${bits})
  endif()
endforeach()

# fmu_model_target(<target> <kind> <model dirs> <bits> [<runtime piece>...])
function(fmu_model_target target kind model_dir bits)
  set(model_sources)
  foreach(dir ${model_dir})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND model_sources ${dir_sources})
  endforeach()
  set(runtime_sources ${FMU_CORE_SOURCES})
  foreach(piece ${ARGN})
    if(NOT piece IN_LIST FMU_RUNTIME_PIECES)
      message(FATAL_ERROR "${target}: unknown runtime piece ${piece} (known: ${FMU_RUNTIME_PIECES})")
    endif()
    list(APPEND runtime_sources ${FMU_RUNTIME_${piece}})
  endforeach()
  add_library(${target} ${kind} ${runtime_sources} ${model_sources} $<TARGET_OBJECTS:fmu_tpl${bits}>)
  target_include_directories(${target} PRIVATE ${model_dir} ${FMU_SHARED_INCLUDES})
  target_include_directories(${target} SYSTEM PRIVATE ${FMU_SUNDIALS_INCLUDE} ${FMU_TPL_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${FMU_WARNINGS} -ffp-contract=off
    -fvisibility=hidden -fvisibility-inlines-hidden)
  if(bits EQUAL 32)
    target_compile_options(${target} PRIVATE -m32 -msse2 -mfpmath=sse)
    target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
    target_link_options(${target} PRIVATE -m32)
    target_link_libraries(${target} PRIVATE ${FMU_SUNDIALS32_LIBDIR}/libsundials_cvode.a
      ${FMU_LAPACK32_STATIC} ${FMU_BLAS32_STATIC} ${FMU_I386_LIBDIR}/libgfortran.so.5
      m dl pthread)
  else()
    fmu_sanitize(${target})
    target_link_libraries(${target} PRIVATE ${FMU_SUNDIALS64_LIBDIR}/libsundials_cvode.a
      ${FMU_LAPACK64_STATIC} ${FMU_BLAS64_STATIC} gfortran m dl Threads::Threads)
  endif()
endfunction()

# Reads a quoted constant of model_config.h into out.
function(fmu_model_constant model_dir name out)
  file(STRINGS ${model_dir}/model_config.h line REGEX "${name}\\[\\] = \"")
  string(REGEX REPLACE ".*= \"([^\"]*)\".*" "\\1" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(add_model_library target)
  cmake_parse_arguments(ARG "ARCHIVE" "MODEL_DIR;BITS" "SHARED_DIRS;RUNTIME" ${ARGN})
  if(NOT ARG_BITS)
    set(ARG_BITS 64)
  endif()
  fmu_model_constant(${ARG_MODEL_DIR} kModelIdentifier id)
  fmu_model_constant(${ARG_MODEL_DIR} kGuid guid)
  fmu_model_target(${target} SHARED "${ARG_MODEL_DIR};${ARG_SHARED_DIRS}" ${ARG_BITS} ${ARG_RUNTIME})
  set(platform_dir linux64)
  if(ARG_BITS EQUAL 32)
    set(platform_dir linux32)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${id}
    FMU_IDENTIFIER ${id}
    FMU_GUID "${guid}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fmu/${id}/binaries/${platform_dir})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/fmi/exports.map
    -Wl,--exclude-libs,ALL
    -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/fmi/exports.map)
  # The library names no folder to search (no RUNPATH, no RPATH): it needs only the system's
  # runtime libraries (see the README).
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON)
  if(ARG_ARCHIVE)
    fmu_model_target(${target}_archive STATIC "${ARG_MODEL_DIR};${ARG_SHARED_DIRS}" ${ARG_BITS} ${ARG_RUNTIME})
    target_include_directories(${target}_archive PUBLIC ${ARG_MODEL_DIR} ${ARG_SHARED_DIRS} ${FMU_SHARED_INCLUDES})
    target_include_directories(${target}_archive SYSTEM PUBLIC ${FMU_SUNDIALS_INCLUDE} ${FMU_TPL_SOURCE_DIR})
  endif()
endfunction()
