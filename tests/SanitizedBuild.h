// Whether this build runs under AddressSanitizer or ThreadSanitizer. Both keep freed memory
// in quarantine or shadow it (AddressSanitizer's quarantine alone holds some hundred
// megabytes), so resident memory grows by design there and memory bounds do not apply;
// their own checkers stand in for them.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif
