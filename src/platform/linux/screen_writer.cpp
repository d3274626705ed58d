#include "platform/linux/screen_writer.h"

#include <algorithm>

#include "platform/linux/cp437.h"
#include "platform/linux/sgr.h"
#include "platform/linux/terminal_sequences.h"

namespace platform::linux_host {
namespace {

constexpr display::Cell kBlank = {0x20, 0x07};

}  // namespace

ScreenWriter::ScreenWriter(ByteSink& sink, ScreenStyle style, ScreenLayout layout,
                           ScreenGeometry geometry, uint8_t cursorRow, ScreenChanges& changes)
    : sink_(sink),
      style_(style),
      layout_(layout),
      geometry_(geometry),
      changes_(changes),
      cursorRow_(cursorRow),
      lineRow_(cursorRow) {}

void ScreenWriter::storeCells(uint8_t row, uint8_t column, const display::Cell* cells, uint8_t count) {
    OutputBuffer out(sink_);
    begin();
    cursorRow_ = row;
    if (layout_ == ScreenLayout::Plain) {
        storePlain(out, row, column, cells, count);
    } else if (row < geometry_.rows && column < geometry_.columns) {
        // Cells beyond the last column are not written: the terminal would
        // wrap them onto the next row, or scroll when on the last.
        const auto shown = std::min<unsigned>(count, geometry_.columns - column);
        moveTo(out, row, column);
        for (unsigned i = 0; i < shown; ++i) {
            cell(out, cells[i]);
        }
    }
    end(out);
}

void ScreenWriter::scrollUp(uint8_t lines, uint8_t top, uint8_t bottom, uint8_t attribute,
                            uint8_t cursorRow, uint8_t cursorColumn) {
    OutputBuffer out(sink_);
    begin();
    cursorRow_ = cursorRow;
    if (layout_ == ScreenLayout::Plain) {
        scrollPlain(out, lines);
        end(out);
        return;
    }
    bottom = std::min<uint8_t>(bottom, static_cast<uint8_t>(geometry_.rows - 1));
    if (top <= bottom) {
        const unsigned height = bottom - top + 1U;
        if (lines == 0 || lines >= height) {
            clearRows(out, top, bottom, attribute);
        } else {
            // Line feeds at the bottom of a scroll region move just its rows;
            // the region is reset at once, which also homes the cursor. No
            // rendition is in force between operations, so the rows brought
            // in are blank in the terminal's own colours: the attribute is
            // shown on the cells the screen writes, and a black band across a
            // light terminal would be no part of them.
            changes_.scrollRegionSet = true;
            out.append(sequences::kIntroducer);
            out.appendNumber(top + 1U + geometry_.firstRow);
            out.append(sequences::kSeparator);
            out.appendNumber(bottom + 1U + geometry_.firstRow);
            out.append(sequences::kScrollRegionFinal);
            moveTo(out, bottom, 0);
            for (unsigned i = 0; i < lines; ++i) {
                out.append(sequences::kLineFeed);
            }
            out.append(sequences::kResetScrollRegion);
        }
    }
    moveTo(out, std::min<uint8_t>(cursorRow, static_cast<uint8_t>(geometry_.rows - 1)),
           std::min<uint8_t>(cursorColumn, static_cast<uint8_t>(geometry_.columns - 1)));
    end(out);
    changes_.scrollRegionSet = false;
}

void ScreenWriter::placeCursor(uint8_t row, uint8_t column) {
    OutputBuffer out(sink_);
    begin();
    cursorRow_ = row;
    if (layout_ == ScreenLayout::Addressed) {
        moveTo(out, std::min<uint8_t>(row, static_cast<uint8_t>(geometry_.rows - 1)),
               std::min<uint8_t>(column, static_cast<uint8_t>(geometry_.columns - 1)));
    } else {
        plainLineTo(out, row);
    }
    end(out);
}

void ScreenWriter::begin() {
    if (layout_ == ScreenLayout::Addressed && changes_.positionLost) {
        // Lines go on from where the terminal's cursor now is: the start of a
        // line of its own after a stop, where the run left it after a resize.
        layout_ = ScreenLayout::Plain;
        lineRow_ = cursorRow_;
        lineLength_ = 0;
    }
}

void ScreenWriter::end(OutputBuffer& out) {
    if (currentAttribute_ >= 0) {
        out.append(sgr::kReset);
        currentAttribute_ = -1;
    }
    out.flush();
    changes_.renditionSet = false;
}

void ScreenWriter::moveTo(OutputBuffer& out, uint8_t row, uint8_t column) const {
    out.append(sequences::kIntroducer);
    out.appendNumber(row + 1U + geometry_.firstRow);
    out.append(sequences::kSeparator);
    out.appendNumber(column + 1U);
    out.append(sequences::kCursorPositionFinal);
}

void ScreenWriter::cell(OutputBuffer& out, display::Cell shown) {
    if (style_.colour && shown.attribute != currentAttribute_) {
        changes_.renditionSet = true;
        out.append(sgr::forAttribute(shown.attribute).view());
        currentAttribute_ = shown.attribute;
    }
    if (style_.utf8) {
        out.append(cp437::utf8Glyph(shown.character));
    } else {
        out.append(cp437::asciiGlyph(shown.character));
    }
}

void ScreenWriter::blanks(OutputBuffer& out, uint8_t count, uint8_t attribute) {
    for (unsigned i = 0; i < count; ++i) {
        cell(out, {0x20, attribute});
    }
}

void ScreenWriter::clearRows(OutputBuffer& out, uint8_t top, uint8_t bottom, uint8_t attribute) {
    for (unsigned row = top; row <= bottom; ++row) {
        moveTo(out, static_cast<uint8_t>(row), 0);
        blanks(out, geometry_.columns, attribute);
    }
}

void ScreenWriter::storePlain(OutputBuffer& out, uint8_t row, uint8_t column, const display::Cell* cells,
                              uint8_t count) {
    plainLineTo(out, row);
    const auto end = static_cast<uint8_t>(std::min<size_t>(column + count, line_.size()));
    if (column >= end) {
        return;
    }
    const uint8_t shown = lineLength_;
    if (column > lineLength_) {
        std::fill(line_.begin() + lineLength_, line_.begin() + column, kBlank);
    }
    std::copy(cells, cells + (end - column), line_.begin() + column);
    lineLength_ = std::max(lineLength_, end);
    // Text after what the line shows is appended; a change further left
    // rewrites the line from its start.
    unsigned from = shown;
    if (column < shown) {
        out.append(sequences::kCarriageReturn);
        from = 0;
    }
    for (unsigned i = from; i < lineLength_; ++i) {
        cell(out, line_[i]);
    }
}

// A row further up than the line cannot be gone back to: it is written on
// the line.
void ScreenWriter::plainLineTo(OutputBuffer& out, uint8_t row) {
    for (; lineRow_ < row; ++lineRow_) {
        out.append(sequences::kNewLine);
        lineLength_ = 0;
    }
}

void ScreenWriter::scrollPlain(OutputBuffer& out, uint8_t lines) {
    // Clearing cannot take back what the terminal shows; it begins a new line.
    const unsigned breaks = lines == 0 ? (lineLength_ > 0 ? 1U : 0U) : lines;
    for (unsigned i = 0; i < breaks; ++i) {
        out.append(sequences::kNewLine);
    }
    lineLength_ = 0;
}

}  // namespace platform::linux_host
