// Byte images of FMU states, written and read with the tpl library.
#pragma once

#include <stddef.h>

struct ModelInstance;

// True when the bytes are an image of a state of this library: header, map, every fixed length,
// every string length and the record size agree with the instance and the image ends exactly
// where its length field says. Nothing outside [image, image + size) is read.
bool imageMatchesLibrary(const ModelInstance* instance, const unsigned char* image, size_t size);

// The allocator tpl uses for its working memory during the calls of this library; NULLs restore
// the C library's. Tests replace it to drive tpl's out-of-memory path.
void setTplAllocator(void* (*allocate)(size_t), void* (*reallocate)(void*, size_t), void (*release)(void*));
