// An independent writer of the album listing's byte stream, built from the page rules with plain
// string pieces, for the tests to compare the real listing against.
#pragma once

#include <string>
#include <vector>

#include "data/album_record.h"

namespace kv::test {

// Right-aligned magnitude, or asterisks when it does not fit.
std::string ref_number(long value, int width);
// Columns 1-8 of an album line: the tape number's magnitude ending in column 4, or in columns 1-5
// when it has five digits, then blanks.
std::string ref_tape_columns(long tape);
// Columns 45-47 of a footer: the page number in 45-46 and a blank, or three digits (asterisks
// from page 1,000, which no catalogue reaches).
std::string ref_page_columns(int page);

std::string ref_header(const std::string& date11, const std::string& time7);
std::string ref_album_line(const AlbumRecord& album);
std::string ref_footer(int empty_body_lines, int page);

// A whole listing, split into the sections the printer is given one at a time.
std::vector<std::string> ref_sections(const std::vector<AlbumRecord>& albums,
                                      const std::string& date11, const std::string& time7);
std::string ref_listing(const std::vector<AlbumRecord>& albums, const std::string& date11,
                        const std::string& time7);

// Empty when the two streams are the same; else where they first differ, with a few lines of each
// from there: what a failed comparison of two long listings shows instead of both in full.
std::string first_difference(const std::string& printed, const std::string& expected);

AlbumRecord make_album(int tape, std::string name, std::string album, std::string order, int year,
                       std::string reorder);
// `count` distinct albums, numbered from `first_tape`.
std::vector<AlbumRecord> numbered_albums(int count, int first_tape = 1);

// A file of 500 albums: the group "BIG GROUP" holds 60 of them, "big group" a few, the others
// spread over groups sorting before and after it; reorder marks cycle "Y", "y", "N" and blank
// (125 are "Y"); tape numbers 0 to 499.
std::vector<AlbumRecord> catalogue_of_500();

// NAMEKEY order: group name, then album name, bytewise; ties in the order given.
std::vector<AlbumRecord> in_name_order(std::vector<AlbumRecord> albums);

}  // namespace kv::test
