// Whether this build runs under AddressSanitizer, as g++ and clang each tell it: g++
// defines __SANITIZE_ADDRESS__, clang only answers __has_feature(address_sanitizer).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define WANDRICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WANDRICK_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef WANDRICK_ADDRESS_SANITIZER
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
