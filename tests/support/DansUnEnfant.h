#pragma once
// Runs a piece of a test in a child process (fork), for what must not be done
// in the test process itself: an operation that might block forever, or one
// that must live under an address-space limit. The child's answer is the text
// its function returns; an exception that escapes it is reported with its
// type's name, so that a std::bad_alloc shows as such.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace sm::test {

struct FinEnfant {
    bool bloque = false;  // still running at the guard time, then killed
    int statut = -1;      // exit status, -1 when ended by a signal
    std::string texte;    // what the function returned, or "exception NAME: MESSAGE"
};

// Address-space limits cannot be used under AddressSanitizer or
// ThreadSanitizer, which reserve terabytes of shadow memory at start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSousSanitiseur = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSousSanitiseur = true;
#else
inline constexpr bool kSousSanitiseur = false;
#endif
#else
inline constexpr bool kSousSanitiseur = false;
#endif

// limiteOctets: RLIMIT_AS in the child (0: none). garde: the child is killed
// after this long, which only a blocked child reaches.
FinEnfant DansUnEnfant(const std::function<std::string()>& f, std::uint64_t limiteOctets = 0,
                       std::chrono::seconds garde = std::chrono::seconds(30));

}  // namespace sm::test
