# Where the Debian packages put what the libraries link against. The 64-bit build uses the
# installed packages; the 32-bit build links the i386 runtime files by path.

set(FMU_SUNDIALS_INCLUDE "${FMU_DEPS_DIR}/sundials64/usr/include")
set(FMU_SUNDIALS64_LIBDIR "${FMU_DEPS_DIR}/sundials64/usr/lib/x86_64-linux-gnu")
set(FMU_SUNDIALS32_LIBDIR "${FMU_DEPS_DIR}/sundials32/usr/lib/i386-linux-gnu")
set(FMU_I386_LIBDIR "/usr/lib/i386-linux-gnu")

# LAPACK and BLAS are linked statically and kept hidden, so that a host's own LAPACK cannot
# take their place.
set(FMU_LAPACK64_STATIC "/usr/lib/x86_64-linux-gnu/liblapack_pic.a")
set(FMU_BLAS64_STATIC "/usr/lib/x86_64-linux-gnu/blas/libblas.a")
set(FMU_LAPACK32_STATIC "${FMU_DEPS_DIR}/lapack32/usr/lib/i386-linux-gnu/liblapack_pic.a")
set(FMU_BLAS32_STATIC "${FMU_DEPS_DIR}/blas32/usr/lib/i386-linux-gnu/blas/libblas.a")

if(NOT EXISTS "${FMU_SUNDIALS_INCLUDE}/cvode/cvode.h")
  message(FATAL_ERROR "SUNDIALS headers not found in ${FMU_DEPS_DIR}: run scripts/setup-deps.sh first")
endif()

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

set(FMU_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter)
set(FMU_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(FMU_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

# Applies the sanitizer flags to a 64-bit target when a sanitizer build is on.
function(fmu_sanitize target)
  if(FMU_SANITIZE)
    target_compile_options(${target} PRIVATE ${FMU_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${FMU_SANITIZER_FLAGS})
  elseif(FMU_TSAN)
    target_compile_options(${target} PRIVATE ${FMU_TSAN_FLAGS})
    target_link_options(${target} PRIVATE ${FMU_TSAN_FLAGS})
  endif()
endfunction()
