// Helpers shared by the writer and the reader of matrix files.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <string.h>

namespace amat_detail {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "matrix files are written in little-endian order");

// Bytes of a MAT version 4 record header.
inline constexpr int kHeaderBytes = 20;

// Type codes written: 0 double, 10 float, 20 32-bit integer, 51 character bytes.
inline constexpr int32_t kCodeDouble = 0;
inline constexpr int32_t kCodeFloat = 10;
inline constexpr int32_t kCodeInteger = 20;
inline constexpr int32_t kCodeChar = 51;

inline void putInt32(unsigned char* to, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) to[k] = static_cast<unsigned char>(bits >> (8 * k));
}

inline int32_t getInt32(const unsigned char* from) {
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(from[k]) << (8 * k);
    return static_cast<int32_t>(bits);
}

// The C library's text for the current error number.
inline const char* systemErrorText() { return strerror(errno); }

// Shown for the file name of a handle that writes to standard output.
inline const char* shownPath(const char* path) { return path != nullptr ? path : "stdout"; }

}  // namespace amat_detail
