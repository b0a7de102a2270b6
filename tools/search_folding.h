// The letters a search compares: a text of code page 437 in capitals and without its accents or
// blanks, so that e, E, é and É are one letter, æ and Æ are AE and ß is SS, and HRB3042 finds
// HRB 3042. kvtrack-util find compares names
// so, and the page of export --html compares them with the same table, written into the page, so
// that both find the same albums.
#pragma once

#include <string>
#include <string_view>

namespace kv::tool {

// The letters `byte` is compared as: a small letter or an accented one as its plain capitals, a
// blank as nothing, every other byte as itself.
std::string_view folded_letters(unsigned char byte);

// `cp437` as a search compares it, into `out`.
void fold_into(std::string& out, std::string_view cp437);

}  // namespace kv::tool
