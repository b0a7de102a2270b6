// The names of a keyed file's files, and of paths: where a file stands in a directory, the name
// of a key file beside its data file, the name a file is written under until it is whole.
#pragma once

#include <string>

namespace kv {

// A key file's name: the data file's name with its extension replaced by "K" and the key's
// position (from 1) as two base-36 digits.
std::string key_file_name(const std::string& data_file_name, int position);

// The name of `name` inside `directory`.
std::string path_in(const std::string& directory, const std::string& name);
// The directory of a path: what stands before its last '/', empty when there is none.
std::string directory_of(const std::string& path);

// The name a file is written under until a rename puts it in place whole: its own with ".NEW"
// added.
std::string pending_path(const std::string& path);

}  // namespace kv
