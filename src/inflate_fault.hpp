#pragma once
// How a raw deflate stream ends, and what is wrong with one an inflater
// refused, named as zlib names it: data cut short or running past the size is not the
// same fault as data no inflater can read. libdeflate, which inflates
// natively, tells only that it failed.

#include <cstddef>
#include <span>

#include "types.hpp"

namespace lexidump {

enum class inflate_end {
    done,         // out filled exactly, and the data ended there
    too_long,     // the data goes on past out's size
    too_short,    // the data ends, or runs out, before out is full
    damaged,      // the data is no valid deflate stream
    unavailable,  // this build cannot inflate
};

// The end zlib's inflate would come to with `size` bytes of room and
// Z_FINISH. Nothing is written, and the work is bounded by packed's bits.
inflate_end inflate_fault(std::span<const byte> packed, std::size_t size);

}  // namespace lexidump
