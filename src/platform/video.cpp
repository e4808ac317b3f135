/*
 * Keeps the screen as one array of cells plus a table of row offsets, so a scroll rotates the
 * table and blanks a single row. After a scroll the storage order no longer follows the screen
 * order, and cells must be found through the table. Scrolling and clearing show rows to the
 * observer before blanking them. The block writer fills a plain run of cells and knows nothing of
 * rows, so its caller keeps the run within one.
 */
#include "platform/video.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ondrel::platform {

namespace {

// Four codes, one byte each, spread to the low bytes of four 16-bit cells.
std::uint64_t spread_codes(std::uint32_t four) {
    // Two halvings open the gaps: 0x44434241 becomes 0x0000444300004241, then 0x0044004300420041.
    std::uint64_t wide = four;
    wide = (wide | (wide << 16)) & 0x0000FFFF0000FFFFULL;
    return (wide | (wide << 8)) & 0x00FF00FF00FF00FFULL;
}

}  // namespace

void put_codes(Cell* cells, const char* codes, std::size_t count, std::uint8_t attribute) {
    std::size_t k = 0;
    // Only on a little-endian machine is the low byte of each 16-bit part the first in memory,
    // where a cell has its code. Elsewhere the loop at the end writes every cell.
    if constexpr (std::endian::native == std::endian::little) {
        // Eight cells at a time: the codes spread into the low bytes, the attribute in the high.
        const std::uint64_t attributes = 0x0100010001000100ULL * attribute;
        // With a count of 19, two rounds write 16 cells and the last loop writes 3.
        for (; k + 8 <= count; k += 8) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, codes + k, 4);
            std::memcpy(&high, codes + k + 4, 4);
            const std::uint64_t first = spread_codes(low) | attributes;
            const std::uint64_t second = spread_codes(high) | attributes;
            std::memcpy(static_cast<void*>(cells + k), &first, 8);
            std::memcpy(static_cast<void*>(cells + k + 4), &second, 8);
        }
    }
    for (; k < count; ++k) {
        cells[k] = Cell{static_cast<std::uint8_t>(codes[k]), attribute};
    }
}

CellGrid::CellGrid(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      row_start_(static_cast<std::size_t>(height)) {
    for (std::size_t r = 0; r < row_start_.size(); ++r) {
        row_start_[r] = r * static_cast<std::size_t>(width);
    }
}

std::span<const Cell> CellGrid::row(int row) const {
    return {cells_.data() + index(row, 1), static_cast<std::size_t>(width_)};
}

void CellGrid::scroll_up(int top, int bottom, std::uint8_t attribute) {
    if (top < 1 || bottom > height_ || top > bottom) {
        return;
    }
    // The observer gets a view of the live cells, so it must be called before the row is blanked.
    if (observer_ != nullptr) {
        observer_->row_leaving(row(top));
    }
    // The top row's cells become the new bottom row.
    std::size_t* starts = row_start_.data();
    // With offsets 0, 80, 160, 240, scrolling rows 2 to 4 gives 0, 160, 240, 80.
    const std::size_t leaving = starts[top - 1];
    std::memmove(starts + (top - 1), starts + top,
                 static_cast<std::size_t>(bottom - top) * sizeof *starts);
    starts[bottom - 1] = leaving;
    auto blank = cells_.begin() + static_cast<std::ptrdiff_t>(leaving);
    std::fill(blank, blank + width_, Cell{0x20, attribute});
    // Any other scroll sets the count back to zero, so it covers only an unbroken run of window
    // scrolls.
    if (top == 1 && bottom == height_ - 1) {
        ++window_scrolls_;
    } else {
        window_scrolls_ = 0;
    }
}

void CellGrid::clear_rows(int first, int last, std::uint8_t attribute) {
    first = std::max(first, 1);
    last = std::min(last, height_);
    if (observer_ != nullptr) {
        // Starting one below the range makes the report loop run zero times when all rows are
        // blank; blank rows between used ones are still reported.
        int last_used = first - 1;
        for (int r = first; r <= last; ++r) {
            auto cells = row(r);
            if (std::any_of(cells.begin(), cells.end(),
                            [](const Cell& c) { return c.code != 0x20 && c.code != 0; })) {
                last_used = r;
            }
        }
        for (int r = first; r <= last_used; ++r) {
            observer_->row_leaving(row(r));
        }
    }
    for (int r = first; r <= last; ++r) {
        auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(index(r, 1));
        std::fill(begin, begin + width_, Cell{0x20, attribute});
    }
}

int CellGrid::take_window_scrolls() {
    int scrolls = window_scrolls_;
    window_scrolls_ = 0;
    return scrolls;
}

std::string CellGrid::row_codes(int r) const {
    std::string text;
    text.reserve(static_cast<std::size_t>(width_));
    for (const Cell& cell : row(r)) {
        text.push_back(static_cast<char>(cell.code));
    }
    return text;
}

}  // namespace ondrel::platform
