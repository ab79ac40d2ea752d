// Little-endian 16-bit words in file images, as every number in the
// database's files is stored.
#pragma once

#include <cstdint>

namespace kalvost {

inline int16_t GetLe16(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

inline void PutLe16(uint8_t* at, int16_t value) {
  auto u = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(u & 0xFF);
  at[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace kalvost
