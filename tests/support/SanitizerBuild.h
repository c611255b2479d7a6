// Whether the tests run in the build under AddressSanitizer (and
// UndefinedBehaviorSanitizer): tests that run the program for minutes or on
// the real clock run fewer of their cases there, or none.
#pragma once

namespace zmtest {

#if defined(ZM_ASAN) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace zmtest
