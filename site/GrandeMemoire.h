#pragma once
// An allocator for the site graph's large arrays (the URL table's slots, the
// pairs, the links, the rank vectors): at a million pages they are tens to
// hundreds of megabytes read in random order, and with 4 KiB pages nearly
// every read also misses the address translation cache, and every first
// touch of a page is a fault. Blocks of 4 MiB and more are mapped directly
// and the kernel is asked to back them with huge pages (2 MiB) where it can;
// smaller ones go to the ordinary heap. Only the speed depends on the
// kernel's answer, never the contents.
#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace sm::site {

// Maps `octets` bytes of zeroed memory (huge pages asked for), or throws
// std::bad_alloc.
inline void* MappeGrand(std::size_t octets) {
    void* p = mmap(nullptr, octets, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, octets, MADV_HUGEPAGE);
#endif
    return p;
}

inline void LibereGrand(void* p, std::size_t octets) { munmap(p, octets); }

template <class T>
struct GrandeAllocation {
    using value_type = T;
    static constexpr std::size_t kSeuil = std::size_t(4) << 20;

    GrandeAllocation() = default;
    template <class U>
    GrandeAllocation(const GrandeAllocation<U>&) {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t octets = n * sizeof(T);
        if (octets < kSeuil) return static_cast<T*>(::operator new(octets));
        return static_cast<T*>(MappeGrand(octets));
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t octets = n * sizeof(T);
        if (octets < kSeuil) ::operator delete(p);
        else LibereGrand(p, octets);
    }
    template <class U>
    bool operator==(const GrandeAllocation<U>&) const { return true; }
};

}  // namespace sm::site
