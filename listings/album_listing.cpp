/*
 * Prints albums page by page through the layout tables. open() comes first, then printAlbum() per
 * album, then close(), which ends the last page. lines_on_page_ decides both when a page breaks
 * and how far the footer is fed down.
 */
#include "listings/album_listing.h"

#include "listings/listing_format.h"
#include "listings/listing_layout.h"

namespace kv {

AlbumListing::AlbumListing(Printer& printer, Clock& clock) : printer_(printer), clock_(clock) {}

void AlbumListing::open() {
  // Read once, the time of day before the date: every page carries the same two values.
  TimeOfDay time = clock_.time_of_day();
  CalendarDate date = clock_.today();
  print_time_ = listing::print_time(time);
  print_date_ = listing::print_date(date);
  page_number_ = 1;
  printer_.open();
  print_header();
  lines_on_page_ = 0;
}

void AlbumListing::printAlbum(const AlbumRecord& album) {
  // Tested before printing, so exactly 54 albums end on page 1 with no empty page 2; the 55th
  // brings footer 1 and header 2 first.
  if (lines_on_page_ + 1 > listing::kBodyLines) {
    print_footer();
    ++page_number_;
    print_header();
    lines_on_page_ = 0;
  }
  listing::LineValues values;
  values.album = &album;
  line_.clear();  // one buffer for every album line
  listing::render_into(line_, listing::album_line(), values);
  printer_.write(line_);
  ++lines_on_page_;
}

void AlbumListing::close() {
  print_footer();
  printer_.close();
}

void AlbumListing::print_header() {
  listing::LineValues values;
  values.print_date = print_date_;
  values.print_time = print_time_;
  printer_.write(listing::render(listing::page_header(), values));
}

// Needs lines_on_page_ still unreset: after 50 lines the filler feeds 4 more, after 54 none.
void AlbumListing::print_footer() {
  listing::LineValues values;
  values.page_number = page_number_;
  printer_.write(listing::footer_filler(lines_on_page_) +
                 listing::render(listing::page_footer(), values));
}

}  // namespace kv
