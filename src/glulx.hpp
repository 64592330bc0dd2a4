#pragma once
// Glulx games: the dictionary that no header field points to, found by its
// shape and listed in the same columns as a Z-code one.


namespace lexidump {

// The report after the file-name line, for the story being read.
void report_glulx();

}  // namespace lexidump
