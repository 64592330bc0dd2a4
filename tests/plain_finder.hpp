#pragma once
// The Glulx finding rule written the obvious way, for the tests and the fuzz
// target to hold the finder to: every offset, every form, every record.

#include <cstdint>
#include <span>

#include "glulx_find.hpp"

lexidump::glulx_table plain_find_glulx_table(std::span<const std::uint8_t> story);

// The finder itself on the same bytes, read in blocks of block bytes.
lexidump::glulx_table find_in_memory(std::span<const std::uint8_t> story, std::size_t block);
