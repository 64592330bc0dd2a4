#pragma once
// The dictionary listing.

#include <cstdint>

namespace lexidump {

void dump_vocab(std::uint32_t pos);

}  // namespace lexidump
