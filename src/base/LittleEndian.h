// Fixed-size little-endian (and big-endian) values in byte buffers, whatever
// the host's order.
#pragma once

#include <cstdint>
#include <cstring>

namespace little_endian_detail {
template <size_t N>
struct Unsigned;
template <>
struct Unsigned<1> {
  using type = uint8_t;
};
template <>
struct Unsigned<2> {
  using type = uint16_t;
};
template <>
struct Unsigned<4> {
  using type = uint32_t;
};
template <>
struct Unsigned<8> {
  using type = uint64_t;
};
}  // namespace little_endian_detail

template <typename T>
inline void PutLittleEndian(unsigned char* out, T value) {
  typename little_endian_detail::Unsigned<sizeof(T)>::type bits;
  std::memcpy(&bits, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename T>
inline T GetLittleEndian(const unsigned char* in) {
  using U = typename little_endian_detail::Unsigned<sizeof(T)>::type;
  U bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    bits = static_cast<U>(bits | static_cast<U>(in[i]) << (8 * i));
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

template <typename T>
inline T GetBigEndian(const unsigned char* in) {
  using U = typename little_endian_detail::Unsigned<sizeof(T)>::type;
  U bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>(bits << 8 | static_cast<U>(in[i]));
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}
