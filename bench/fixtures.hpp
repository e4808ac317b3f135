// The inputs the benchmarks are measured on, made fresh in a work directory.
#pragma once

#include <string>

namespace ondrel::bench {

// count empty host files in directory (made if missing): half of them valid 8.3 names
// ("F0000001.TXT"), half long names with one common start ("quarterly report 1.markdown"),
// each of which needs an alias and all of which share one alias base. False if one fails.
bool make_listing_files(const std::string& directory, int count);

// How many names a "files" transcript lists (the names of make_listing_files).
int listed_names(const std::string& transcript);

// A text file of `lines` lines of 80 characters, each ended by CR LF.
bool make_text_file(const std::string& path, int lines);

}  // namespace ondrel::bench
