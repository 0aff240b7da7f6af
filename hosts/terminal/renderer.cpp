#include "hosts/terminal/renderer.h"

#include <string_view>
#include <vector>

namespace hosts::term {
namespace {

constexpr int kCornerCol = pc::kColumns - 1;

// "\x1b[1;33m" -> "1;33"; false for anything that is not one plain SGR.
bool sgr_params(std::string_view s, std::string_view& params) {
    if (s.size() < 3 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
    params = s.substr(2, s.size() - 3);
    for (char c : params)
        if (c != ';' && (c < '0' || c > '9')) return false;
    if (params.empty()) params = "0";
    return true;
}

// Several SGR capabilities sent as one sequence where they all are plain
// ANSI SGRs ("\x1b[0;1;33;44m"), one after the other otherwise.
std::string merge_sgr(const std::vector<std::string_view>& pieces) {
    std::string merged = "\x1b[";
    bool first = true;
    for (std::string_view p : pieces) {
        std::string_view params;
        if (!sgr_params(p, params)) {
            std::string plain;
            for (std::string_view q : pieces) plain += q;
            return plain;
        }
        if (!first) merged += ';';
        merged += params;
        first = false;
    }
    return merged + "m";
}

}  // namespace

Renderer::Renderer(const TermCaps& caps, bool utf8)
    : caps_(caps), utf8_(utf8), mode_(color_mode_for(caps.colors)) {}

void Renderer::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    invalidate();
}

void Renderer::invalidate() {
    screen_known_ = false;
    message_shown_ = false;
    forget_cursor();
    style_.reset();
    acs_on_ = -1;
    cursor_visible_ = -1;
}

int Renderer::shown_rows() const {
    if (columns_ < pc::kColumns || rows_ < pc::kRows - 1) return 0;
    return rows_ >= pc::kRows ? pc::kRows : pc::kRows - 1;
}

std::string Renderer::frame(const pc::DisplayBuffer& cells, pc::CursorPos cursor) {
    out_.clear();
    const int rows = shown_rows();
    if (rows == 0) {
        if (!message_shown_) too_small_message();
        return out_;
    }
    message_shown_ = false;
    if (!screen_known_) repaint_start();

    const bool want_visible = cursor.row < rows && cursor.col < pc::kColumns;
    if (!want_visible && cursor_visible_ != 0 && !caps_.civis.empty()) {
        out_ += caps_.civis;
        cursor_visible_ = 0;
    }
    for (int row = 0; row < rows; ++row) draw_row(cells, row);
    screen_known_ = true;
    if (want_visible) {
        move_to(cursor.row, cursor.col);
        if (cursor_visible_ != 1) {
            out_ += caps_.cnorm;
            cursor_visible_ = 1;
        }
    }
    return out_;
}

void Renderer::repaint_start() {
    out_ += caps_.sgr0;
    style_ = Style{};  // the terminal's defaults, which no cell uses
    acs_on_ = -1;
    if (!utf8_) out_ += caps_.enacs;
    if (!caps_.clear.empty()) {
        out_ += caps_.clear;
        row_ = col_ = 0;
        wrap_pending_ = false;
    } else {
        forget_cursor();
    }
}

void Renderer::too_small_message() {
    out_ += caps_.sgr0;
    style_ = Style{};
    acs_on_ = -1;
    out_ += caps_.clear;
    // Word-wrapped one column short of the edge, so no line wraps by itself.
    const std::size_t width = static_cast<std::size_t>(columns_ > 1 ? columns_ - 1 : 1);
    std::string_view rest = kTooSmallMessage;
    for (int row = 0; !rest.empty() && row < rows_ && row < pc::kRows; ++row) {
        std::size_t len = rest.size();
        if (len > width) {
            len = rest.rfind(' ', width);
            if (len == std::string_view::npos || len == 0) len = width;
        }
        out_ += caps_.move(row, 0);
        out_ += rest.substr(0, len);
        rest.remove_prefix(len);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    out_ += caps_.civis;
    cursor_visible_ = 0;
    screen_known_ = false;
    message_shown_ = true;
    forget_cursor();
}

void Renderer::draw_row(const pc::DisplayBuffer& cells, int row) {
    for (int col = 0; col < pc::kColumns; ++col) {
        const auto i = static_cast<std::size_t>((row * pc::kColumns + col) * 2);
        const Cell cell{cells[i], cells[i + 1]};
        if (screen_known_ && shown_[i / 2] == cell) continue;
        // The terminal's own bottom-right cell, where a plain write would
        // scroll the whole screen up a line.
        if (col == kCornerCol && row == rows_ - 1 && columns_ == pc::kColumns && caps_.am &&
            !caps_.xenl) {
            corner_cell(cells, row);
            continue;
        }
        reach(cells, row, col);
        put(cell, row, col);
    }
}

void Renderer::corner_cell(const pc::DisplayBuffer& cells, int row) {
    const auto at = [&cells, row](int col) {
        const auto i = static_cast<std::size_t>((row * pc::kColumns + col) * 2);
        return Cell{cells[i], cells[i + 1]};
    };
    const Cell last = at(kCornerCol);
    if (!caps_.rmam.empty() && !caps_.smam.empty()) {
        move_to(row, kCornerCol);
        out_ += caps_.rmam;
        put(last, row, kCornerCol);
        out_ += caps_.smam;
        forget_cursor();
        return;
    }
    const bool insert_mode = !caps_.smir.empty() && !caps_.rmir.empty();
    if (caps_.ich1.empty() && !insert_mode) {
        shown_[static_cast<std::size_t>(row * pc::kColumns + kCornerCol)] =
            last;  // cannot be drawn
        return;
    }
    // Draw the last cell one to the left, then insert the cell before it,
    // which pushes it into the corner without the cursor ever wrapping.
    move_to(row, kCornerCol - 1);
    put(last, row, kCornerCol - 1);
    move_to(row, kCornerCol - 1);
    const Cell before = at(kCornerCol - 1);
    if (!caps_.ich1.empty()) {
        out_ += caps_.ich1;
        put(before, row, kCornerCol - 1);
    } else {
        out_ += caps_.smir;
        put(before, row, kCornerCol - 1);
        out_ += caps_.rmir;
    }
    shown_[static_cast<std::size_t>(row * pc::kColumns + kCornerCol)] = last;
    forget_cursor();
}

// Moves to (row, col) of the same frame, by rewriting the unchanged cells in
// between where that is shorter than a cursor move.
void Renderer::reach(const pc::DisplayBuffer& cells, int row, int col) {
    if (row_ == row && col_ >= 0 && col_ < col && !wrap_pending_ && style_ &&
        (utf8_ || acs_on_ == 0)) {
        std::size_t cost = 0;
        bool same_look = true;
        for (int c = col_; c < col && same_look; ++c) {
            const auto i = static_cast<std::size_t>((row * pc::kColumns + c) * 2);
            const char letter = acs_glyph(cells[i]);
            const bool acs = !utf8_ && letter != 0 && caps_.acs[static_cast<unsigned char>(letter)];
            same_look = style_of(cells[i + 1], mode_) == *style_ && !acs;
            cost += utf8_ ? utf8_glyph(cells[i]).size() : 1;
        }
        const int saved_row = row_, saved_col = col_;
        const std::size_t before = out_.size();
        move_to(row, col);
        const std::size_t move_cost = out_.size() - before;
        if (same_look && cost < move_cost) {
            out_.resize(before);
            row_ = saved_row;
            col_ = saved_col;
            for (int c = saved_col; c < col; ++c) {
                const auto i = static_cast<std::size_t>((row * pc::kColumns + c) * 2);
                put(Cell{cells[i], cells[i + 1]}, row, c);
            }
        }
        return;
    }
    move_to(row, col);
}

void Renderer::move_to(int row, int col) {
    if (row_ == row && col_ == col && !wrap_pending_) return;
    const std::string* best = &caps_.move(row, col);
    std::string candidate;
    std::string chosen;
    const auto consider = [&](std::string s) {
        if (!s.empty() && s.size() < best->size() && (chosen.empty() || s.size() < chosen.size())) {
            chosen = std::move(s);
        }
    };
    const bool col_known = col_ >= 0 && !wrap_pending_;
    if (row_ == row && col_known) {
        if (col > col_) {
            const int n = col - col_;
            if (n == 1) consider(caps_.cuf1);
            consider(caps_.cuf[static_cast<std::size_t>(n)]);
        } else if (!caps_.cub1.empty() && (col_ - col) * caps_.cub1.size() < best->size()) {
            candidate.clear();
            for (int i = col; i < col_; ++i) candidate += caps_.cub1;
            consider(candidate);
        }
        consider(caps_.hpa[static_cast<std::size_t>(col)]);
    }
    const bool line_known = row_ >= 0 && (col_known || wrap_pending_);
    if (line_known && !caps_.cr.empty()) {
        if (row_ == row) {
            if (col == 0)
                consider(caps_.cr);
            else if (!caps_.cuf[static_cast<std::size_t>(col)].empty())
                consider(caps_.cr + caps_.cuf[static_cast<std::size_t>(col)]);
        } else if (row == row_ + 1 && col == 0 && !caps_.cud1.empty()) {
            consider(caps_.cr + caps_.cud1);
        }
    }
    if (col_known && row == row_ + 1 && col == col_) consider(caps_.cud1);
    out_ += chosen.empty() ? *best : chosen;
    row_ = row;
    col_ = col;
    wrap_pending_ = false;
}

void Renderer::put(Cell cell, int row, int col) {
    set_style(style_of(cell.attr, mode_));
    if (utf8_) {
        out_ += utf8_glyph(cell.ch);
    } else {
        const char letter = acs_glyph(cell.ch);
        const char drawn = letter != 0 ? caps_.acs[static_cast<unsigned char>(letter)] : 0;
        set_acs(drawn != 0);
        out_ += drawn != 0 ? drawn : ascii_glyph(cell.ch);
    }
    shown_[static_cast<std::size_t>(row * pc::kColumns + col)] = cell;
    if (row_ != row || col_ != col || wrap_pending_) {
        forget_cursor();
        return;
    }
    if (++col_ < columns_) return;
    if (caps_.am && caps_.xenl) {
        col_ = -1;
        wrap_pending_ = true;
    } else {
        forget_cursor();
    }
}

void Renderer::set_style(const Style& to) {
    if (style_ && *style_ == to) return;
    const bool reset = !style_ || (style_->bold && !to.bold) || (style_->blink && !to.blink) ||
                       (style_->reverse && !to.reverse);
    const Style from = reset ? Style{} : *style_;
    std::vector<std::string_view> pieces;
    std::string_view sgr0 = caps_.sgr0;
    // xterm's sgr0 also selects the ASCII set; with UTF-8 that set never changes.
    if (utf8_ && sgr0.substr(0, 3) == "\x1b(B") sgr0.remove_prefix(3);
    if (reset) pieces.push_back(sgr0);
    if (to.bold && !from.bold) pieces.push_back(caps_.bold);
    if (to.blink && !from.blink) pieces.push_back(caps_.blink);
    if (to.reverse && !from.reverse) pieces.push_back(caps_.rev.empty() ? caps_.smso : caps_.rev);
    if (to.fg >= 0 && to.fg != from.fg)
        pieces.push_back(caps_.setaf[static_cast<std::size_t>(to.fg)]);
    if (to.bg >= 0 && to.bg != from.bg)
        pieces.push_back(caps_.setab[static_cast<std::size_t>(to.bg)]);
    std::erase_if(pieces, [](std::string_view p) { return p.empty(); });
    if (!pieces.empty()) out_ += merge_sgr(pieces);
    style_ = to;
    if (reset && !utf8_) acs_on_ = -1;
}

void Renderer::set_acs(bool on) {
    if (acs_on_ == static_cast<int>(on)) return;
    out_ += on ? caps_.smacs : caps_.rmacs;
    acs_on_ = on ? 1 : 0;
}

void Renderer::forget_cursor() {
    row_ = col_ = -1;
    wrap_pending_ = false;
}

}  // namespace hosts::term
