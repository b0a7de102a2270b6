// The printed album listing that all three listing procedures share: page header with the print
// date and time, one line per album, a numbered footer at the foot of every page, 54 album lines
// to a page.
#pragma once

#include <string>

#include "data/album_record.h"
#include "platform/clock.h"
#include "platform/printer.h"

namespace kv {

class AlbumListing {
 public:
  AlbumListing(Printer& printer, Clock& clock);

  // Captures the time of day, then the date; opens the printer and prints the header of page 1.
  void open();
  // Prints one album line, first closing the page and starting the next when the body is full.
  void printAlbum(const AlbumRecord& album);
  // Prints the footer of the last page at the foot of that page and releases the printer.
  void close();

 private:
  void print_header();
  void print_footer();

  Printer& printer_;
  Clock& clock_;
  std::string print_date_;
  std::string print_time_;
  std::string line_;  // the album line being printed
  int page_number_ = 1;
  int lines_on_page_ = 0;
};

}  // namespace kv
