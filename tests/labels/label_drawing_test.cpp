// A label as it is drawn, read off the document it is drawn on (the real PDF module measuring
// the text, the real barcode module giving the bars): bars no narrower than handheld scanners
// are specified for, quiet zones of ten modules with nothing in them, nothing drawn over
// anything else or past the label's edges, and names too long for the label shortened to fit it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/labels/recording_document.h"
#include "tests/support/temp_dir.h"
#include "tools/barcode.h"
#include "tools/label_drawing.h"
#include "tools/label_sheets.h"

namespace kv::tool::labels {
namespace {

using pdf::DrawnText;
using pdf::RecordingDocument;

constexpr double kQuarterMillimetre = 0.25 * 72 / 25.4;
constexpr double kSlack = 1e-6;  // points: what sums of floating-point positions may be off by

AlbumRecord album_of(int16_t tape, std::string_view group, std::string_view title,
                     int16_t year = 1984) {
  AlbumRecord album;
  album.TAPENUM = tape;
  album.NAME.assign(group);
  album.ALBUM.assign(title);
  album.YEARREL = year;
  album.REORDER.assign("N");
  return album;
}

// What a label's drawing takes of the page: its rectangle.
struct Area {
  double left, top, right, bottom;
  bool overlaps(const Area& other) const {
    return left < other.right - kSlack && other.left < right - kSlack &&
           top < other.bottom - kSlack && other.top < bottom - kSlack;
  }
  bool inside(const LabelBox& box) const {
    return left >= box.x - kSlack && right <= box.x + box.width + kSlack && top >= box.y - kSlack &&
           bottom <= box.y + box.height + kSlack;
  }
};

Area area_of(const DrawnText& t) {
  return {t.text.x, t.top, t.text.x + t.width, t.bottom};
}

class LabelDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KV_HAVE_LABELS
    GTEST_SKIP() << "kvtrack-util is built without labels (cairo and libzint): nothing to draw";
#endif
    ParseResult<std::unique_ptr<pdf::Document>> made =
        pdf::create_document((temp_ / "labels.pdf").string(), {"labels", "a test"});
    ASSERT_TRUE(made.ok()) << made.error().message;
    document_ = std::make_unique<RecordingDocument>(std::move(made).value());
  }
  void TearDown() override {
    if (document_) {
      EXPECT_TRUE(document_->finish().ok());
    }
  }

  // The label of `album` drawn alone on a page of `sheet`, at its last place (nearest the
  // page's bottom right corner).
  LabelBox draw(const LabelSheet& sheet, const AlbumRecord& album) {
    document_->clear();
    ParseResult<barcode::Symbol> symbol = barcode::code128(std::to_string(album.TAPENUM));
    EXPECT_TRUE(symbol.ok()) << symbol.error().message;
    const LabelBox box = sheet.box(sheet.labels() - 1);
    document_->begin_page(sheet.page_width, sheet.page_height);
    if (symbol.ok()) draw_label(*document_, box, album, symbol.value());
    EXPECT_TRUE(document_->end_page().ok());
    return box;
  }

  const DrawnText* text_of(std::string_view utf8_start, pdf::Typeface face) const {
    for (const DrawnText& t : document_->texts)
      if (t.text.face == face && t.utf8.rfind(utf8_start, 0) == 0) return &t;
    return nullptr;
  }

  kv::testing::TempDir temp_{"kvlabeldrawing"};
  std::unique_ptr<RecordingDocument> document_;
};

// Tape numbers of every length, each symbol on every sheet: the narrowest bar and space are
// 0.25 mm or more, each element is a whole number of the narrowest, ten of it are clear before
// the first bar and after the last (on the label, nothing drawn there), and nothing the label
// holds overlaps anything else or leaves the label.
TEST_F(LabelDrawing, BarsAreAQuarterMillimetreOrWiderAndTheirQuietZonesClear) {
  for (const LabelSheet& sheet : kLabelSheets) {
    for (int16_t tape : {1, 7, 10, 99, 100, 999, 1000, 9999, 10000, 32767}) {
      SCOPED_TRACE(std::string(sheet.name) + ", tape " + std::to_string(tape));
      const LabelBox box = draw(sheet, album_of(tape, "GROUP", "ALBUM"));
      std::vector<pdf::Rectangle> bars = document_->fills;
      ASSERT_GE(bars.size(), 3u);
      std::sort(bars.begin(), bars.end(), [](auto& a, auto& b) { return a.x < b.x; });
      std::vector<double> elements;  // bar, space, bar, ... left to right
      for (size_t i = 0; i < bars.size(); ++i) {
        if (i > 0) elements.push_back(bars[i].x - (bars[i - 1].x + bars[i - 1].width));
        elements.push_back(bars[i].width);
      }
      const double narrowest = *std::min_element(elements.begin(), elements.end());
      EXPECT_GE(narrowest, kQuarterMillimetre);
      for (double element : elements) {
        EXPECT_NEAR(element / narrowest, std::round(element / narrowest), 1e-6) << element;
      }
      const Area code{bars.front().x - 10 * narrowest, bars.front().y,
                      bars.back().x + bars.back().width + 10 * narrowest,
                      bars.front().y + bars.front().height};
      for (const pdf::Rectangle& bar : bars) {
        EXPECT_NEAR(bar.y, code.top, kSlack);
        EXPECT_NEAR(bar.y + bar.height, code.bottom, kSlack);
      }
      EXPECT_TRUE(code.inside(box)) << "the quiet zones leave the label";
      ASSERT_EQ(document_->texts.size(), 4u) << "number, year, group, album";
      for (size_t i = 0; i < document_->texts.size(); ++i) {
        const DrawnText& t = document_->texts[i];
        EXPECT_TRUE(area_of(t).inside(box)) << t.utf8;
        EXPECT_FALSE(area_of(t).overlaps(code)) << t.utf8 << " is in the barcode or its zones";
        for (size_t j = i + 1; j < document_->texts.size(); ++j) {
          EXPECT_FALSE(area_of(t).overlaps(area_of(document_->texts[j])))
              << t.utf8 << " and " << document_->texts[j].utf8;
        }
      }
      EXPECT_NE(text_of(std::to_string(tape), pdf::Typeface::kSansBold), nullptr);
      EXPECT_NE(text_of("1984", pdf::Typeface::kSans), nullptr);
    }
  }
}

// A name fits its line at the largest size, else smaller (down to 7 points), else it is cut with
// an ellipsis where one more character would pass the label's edge. An unknown year (0) is not
// printed.
TEST_F(LabelDrawing, NamesTooLongForTheLabelAreShortenedToFitIt) {
  enum Fit { kWhole, kSmaller, kCut };
  const struct {
    const char* group;
    const char* album;
    Fit group_fit, album_fit;
  } cases[] = {
      {"ECHO VALLEY BAND", "SILVER GOLDEN", kWhole, kWhole},
      {"THE EXTRAORDINARILY LONG NAMED", "A TITLE OF THIRTY LETTERS, ALL", kSmaller, kSmaller},
      {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", kCut, kCut},
      {"BL\x86"
       "FJELL",
       "\x90T\x90 WWWWWWWWWWWWWWWWWWWWWWWWWW", kWhole, kCut},
  };
  for (const LabelSheet& sheet : kLabelSheets) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(sheet.name) + ": " + c.group);
      const LabelBox box = draw(sheet, album_of(12, c.group, c.album, 0));
      EXPECT_EQ(text_of("0", pdf::Typeface::kSans), nullptr) << "year 0 printed";
      ASSERT_EQ(document_->texts.size(), 3u) << "number, group, album";
      const double largest = document_->texts[1].text.size;
      const double line = box.width - 2 * kInset;
      const struct {
        const DrawnText& drawn;
        std::string whole;
        Fit fit;
      } names[] = {{document_->texts[1], cp437::to_utf8(c.group), c.group_fit},
                   {document_->texts[2], cp437::to_utf8(c.album), c.album_fit}};
      for (const auto& name : names) {
        SCOPED_TRACE(name.whole);
        EXPECT_TRUE(area_of(name.drawn).inside(box));
        EXPECT_LE(name.drawn.width, line + kSlack);
        const double size = name.drawn.text.size;
        switch (name.fit) {
          case kWhole:
            EXPECT_EQ(name.drawn.utf8, name.whole);
            EXPECT_GE(size, std::min(largest, 12.0) - kSlack);
            break;
          case kSmaller:
            EXPECT_EQ(name.drawn.utf8, name.whole);
            EXPECT_LT(size, 12.0);
            EXPECT_GE(size, 7.0);
            break;
          case kCut: {
            const std::string ellipsis = "\u2026";
            ASSERT_GT(name.drawn.utf8.size(), ellipsis.size());
            const std::string kept =
                name.drawn.utf8.substr(0, name.drawn.utf8.size() - ellipsis.size());
            EXPECT_EQ(name.drawn.utf8.substr(kept.size()), ellipsis);
            EXPECT_EQ(name.whole.rfind(kept, 0), 0u) << "not the name's beginning";
            EXPECT_NEAR(size, 7.0, kSlack);
            // One character more (with the blanks before it) would not have fitted.
            std::u32string rest;
            cp437::decode_utf8(name.whole.substr(kept.size()), rest);
            std::string with_next = kept;
            for (char32_t cp : rest) {
              cp437::append_utf8(with_next, cp);
              if (cp != U' ') break;
            }
            pdf::Text probe = name.drawn.text;
            const std::string probed = with_next + ellipsis;
            probe.utf8 = probed;
            EXPECT_GT(document_->width(probe), line) << probed << " fits as well";
            break;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv::tool::labels
