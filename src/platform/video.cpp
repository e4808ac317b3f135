#include "platform/video.hpp"

#include <algorithm>

namespace ondrel::platform {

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
    if (observer_ != nullptr) {
        observer_->row_leaving(row(top));
    }
    // The top row's cells become the new bottom row.
    auto starts = row_start_.begin();
    std::rotate(starts + (top - 1), starts + top, starts + bottom);
    auto blank = cells_.begin() + static_cast<std::ptrdiff_t>(index(bottom, 1));
    std::fill(blank, blank + width_, Cell{0x20, attribute});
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
