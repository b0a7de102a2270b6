// Test support: a PDF document that keeps what was drawn on it (the texts, with the width the
// font gives each, and the rectangles), drawing it on a real document too, whose font measures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/pdf_document.h"

namespace kv::tool::pdf {

struct DrawnText {
  Text text;  // its utf8 left empty: the text is `utf8`
  std::string utf8;
  double width;
  // The box its glyphs may take: from the font's ascent above the baseline to its descent below.
  double top, bottom;
};

class RecordingDocument final : public Document {
 public:
  explicit RecordingDocument(std::unique_ptr<Document> drawn) : drawn_(std::move(drawn)) {}

  const FontMetrics& font() const override { return drawn_->font(); }
  void begin_page(double width, double height) override { drawn_->begin_page(width, height); }
  void text(const Text& text) override {
    drawn_->text(text);
    const double width = drawn_->width(text);
    texts.push_back({text, std::string(text.utf8), width, text.baseline - font().ascent * text.size,
                     text.baseline + font().descent * text.size});
    texts.back().text.utf8 = {};
  }
  double width(const Text& text) override { return drawn_->width(text); }
  void fill(const Rectangle& rectangle) override {
    drawn_->fill(rectangle);
    fills.push_back(rectangle);
  }
  ParseResult<void> end_page() override { return drawn_->end_page(); }
  ParseResult<void> finish() override { return drawn_->finish(); }

  void clear() {
    texts.clear();
    fills.clear();
  }

  std::vector<DrawnText> texts;
  std::vector<Rectangle> fills;

 private:
  std::unique_ptr<Document> drawn_;
};

}  // namespace kv::tool::pdf
