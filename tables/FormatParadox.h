#pragma once
// The Paradox file format, in one place for the reader, the writer and the
// tests that build or damage tables byte by byte.
//
// A table is a header (its size is in the header, a multiple of 2 KB for the
// tables we write) followed by data blocks of 1 to 32 KB. The blocks holding
// records form a chain; block n starts at header size + (n - 1) * block size
// and opens with 6 bytes: the next block, the previous block and the offset
// of its last record (negative when it holds none). Block numbers are 16 bits.
//
// Header integers are little-endian. Field values are big-endian with the
// sign bit flipped, so that their bytes sort as the values do; a field whose
// bytes are all zero is NULL.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sm::paradox {

// Offsets in the header.
inline constexpr std::size_t kTailleEnregistrement = 0x00;  // u16
inline constexpr std::size_t kTailleEntete = 0x02;          // u16
inline constexpr std::size_t kTypeFichier = 0x04;           // u8: 0 keyed data, 2 data without key
inline constexpr std::size_t kKilosParBloc = 0x05;          // u8
inline constexpr std::size_t kNombreEnregistrements = 0x06; // u32
inline constexpr std::size_t kBlocsUtilises = 0x0A;         // u16
inline constexpr std::size_t kBlocsDuFichier = 0x0C;        // u16
inline constexpr std::size_t kPremierBloc = 0x0E;           // u16, 0 when no block holds records
inline constexpr std::size_t kDernierBloc = 0x10;           // u16
inline constexpr std::size_t kNombreChamps = 0x21;          // u16
inline constexpr std::size_t kIdVersion = 0x39;             // u8: 3 (3.0) to 12 (7)
inline constexpr std::size_t kBlocsUtilisesBis = 0x3A;      // u16
inline constexpr std::size_t kChiffrementV3 = 0x25;         // u32, before the data-file extension
inline constexpr std::size_t kChiffrementV4 = 0x5C;         // u32, in the data-file extension
inline constexpr std::size_t kCodePage = 0x6A;              // u16, in the data-file extension

// The fixed part of a header, and where the field descriptors (type, size)
// start without and with the data-file extension that version 4 and later
// carry (version byte 5 and up).
inline constexpr std::size_t kEnteteMinimale = 0x58;
inline constexpr std::size_t kChampsSansExtension = 0x58;
inline constexpr std::size_t kChampsAvecExtension = 0x78;
inline constexpr int kPremiereVersionEtendue = 5;
// The table name's fixed area that follows the descriptors, longer from
// version 7 (version byte 12) on.
inline constexpr int kVersion7 = 12;
inline constexpr std::size_t kNomTableAvant7 = 79;
inline constexpr std::size_t kNomTableV7 = 261;
inline constexpr std::size_t kLongueurNomChampMax = 25;

inline constexpr std::size_t kEnteteBloc = 6;  // next block, previous block, offset of the last record
inline constexpr std::size_t kBlocsMax = 0xFFFF;
inline constexpr unsigned kKilosValides[] = {1, 2, 3, 4, 8, 16, 32};

// Little-endian header integers.
inline std::uint16_t Lit16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Lit32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(Lit16(p)) | (static_cast<std::uint32_t>(Lit16(p + 2)) << 16);
}
inline void Pose16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void Pose32(std::uint8_t* p, std::uint32_t v) {
    Pose16(p, v & 0xFFFF);
    Pose16(p + 2, v >> 16);
}

// Field values.
inline std::uint64_t GrandBoutiste(const std::uint8_t* p, int n) {
    std::uint64_t u = 0;
    for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
    return u;
}
inline void PoseGrandBoutiste(std::uint8_t* p, std::uint64_t u, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * (n - 1 - i)));
}

inline std::int16_t DecodeShort(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(GrandBoutiste(p, 2)) ^ 0x8000u);
}
inline std::int32_t DecodeLong(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GrandBoutiste(p, 4)) ^ 0x80000000u);
}
// The lowest value of each is stored as all-zero bytes, which reads as NULL.
inline void EncodeShort(std::uint8_t* p, std::int16_t v) {
    PoseGrandBoutiste(p, static_cast<std::uint16_t>(v) ^ 0x8000u, 2);
}
inline void EncodeLong(std::uint8_t* p, std::int32_t v) {
    PoseGrandBoutiste(p, static_cast<std::uint32_t>(v) ^ 0x80000000u, 4);
}

// A Number (or Money): the double's bits, the sign bit set for a positive
// value and every bit inverted for a negative one.
inline double DecodeNumber(const std::uint8_t* p) {
    std::uint64_t u = GrandBoutiste(p, 8);
    if (u >> 63) u &= ~(std::uint64_t{1} << 63);
    else u = ~u;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
inline void EncodeNumber(std::uint8_t* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    if (u >> 63) u = ~u;
    else u |= std::uint64_t{1} << 63;
    PoseGrandBoutiste(p, u, 8);
}

}  // namespace sm::paradox
