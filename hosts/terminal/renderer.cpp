#include "hosts/terminal/renderer.h"

#include <algorithm>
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

// The colour a blank shows: its background, or in reverse video its
// foreground (-2 for the terminal's default one).
int blank_colour(const Style& s) {
    if (!s.reverse) return s.bg;
    return s.fg < 0 ? -2 : s.fg;
}

}  // namespace

Renderer::Cell Renderer::cell_at(const pc::DisplayBuffer& cells, int row, int col) const {
    const auto i = static_cast<std::size_t>((display_row(row) * pc::kColumns + col) * 2);
    return Cell{cells[i], cells[i + 1]};
}

Renderer::Renderer(const TermCaps& caps, bool utf8, const NarrowGlyphs& narrow)
    : caps_(caps), utf8_(utf8), mode_(color_mode_for(caps.colors)), show_again_(caps.cnorm) {
    // xterm's cnorm also stops the cursor blinking ("\x1b[?12l\x1b[?25h"),
    // which nothing else changes: once sent, showing the cursor again takes
    // only the inverse of civis, where cnorm ends with it.
    const std::string_view civis = caps_.civis;
    if (civis.size() > 3 && civis.substr(0, 3) == "\x1b[?" && civis.back() == 'l' &&
        civis.find('\x1b', 1) == std::string_view::npos) {
        std::string shown(civis);
        shown.back() = 'h';
        if (std::string_view(caps_.cnorm).ends_with(shown)) show_again_ = shown;
    }
    for (int b = 0; b < 256; ++b)
        styles_[static_cast<std::size_t>(b)] = style_of(static_cast<std::uint8_t>(b), mode_);
    set_narrow_glyphs(narrow);
}

void Renderer::set_narrow_glyphs(const NarrowGlyphs& narrow) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        Glyph& g = glyphs_[static_cast<std::size_t>(b)];
        if (utf8_) {
            g.utf8 = utf8_glyph(byte);
            g.blank = g.utf8 == " ";
            continue;
        }
        // Lines and blocks in the terminal's line-drawing set as ever; other
        // glyphs as the locale's own character where it has one.
        const char letter = acs_glyph(byte);
        const char drawn = letter != 0 ? caps_.acs[static_cast<unsigned char>(letter)] : 0;
        const char own = static_cast<char>(narrow[static_cast<std::size_t>(b)]);
        g.acs = drawn != 0 && (is_line_or_block(byte) || own == 0);
        g.narrow = g.acs ? drawn : own != 0 ? own : ascii_glyph(byte);
        g.blank = !g.acs && g.narrow == ' ';
    }
}

void Renderer::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    left_out_ = shown_rows() == pc::kRows - 1 ? spare_row_ : pc::kRows;
    invalidate();
}

void Renderer::set_spare_row(int row) {
    spare_row_ = row;
    resize(rows_, columns_);
}

void Renderer::invalidate() {
    screen_known_ = false;
    message_shown_ = false;
    forget_cursor();
    style_.reset();
    acs_on_ = -1;
    cursor_visible_ = -1;
    cnorm_sent_ = false;
}

int Renderer::shown_rows() const {
    if (columns_ < pc::kColumns || rows_ < pc::kRows - 1) return 0;
    return rows_ >= pc::kRows ? pc::kRows : pc::kRows - 1;
}

int Renderer::display_row(int row) const {
    return row >= left_out_ ? row + 1 : row;
}

int Renderer::terminal_row(int row) const {
    if (row == left_out_) return -1;
    if (row > left_out_) --row;
    return row < shown_rows() ? row : -1;
}

std::string Renderer::frame(const pc::DisplayBuffer& cells, pc::CursorPos cursor) {
    out_.clear();
    const int rows = shown_rows();
    if (rows == 0) {
        if (!message_shown_) too_small_message();
        return out_;
    }
    message_shown_ = false;
    const bool repaint = !screen_known_;
    if (repaint) repaint_start(cells, rows);

    const int cursor_row = terminal_row(cursor.row);
    const bool want_visible = cursor_row >= 0 && cursor.col < pc::kColumns;
    if (!want_visible && cursor_visible_ != 0 && !caps_.civis.empty()) {
        out_ += caps_.civis;
        cursor_visible_ = 0;
    }
    draw_all(cells, rows, !repaint);
    screen_known_ = true;
    if (want_visible) {
        move_to(cursor_row, cursor.col);
        if (cursor_visible_ != 1) {
            out_ += cnorm_sent_ ? show_again_ : caps_.cnorm;
            cnorm_sent_ = true;
            cursor_visible_ = 1;
        }
    } else if (caps_.civis.empty()) {
        // A cursor that cannot be hidden rests where it disturbs least.
        move_to(rows - 1, kCornerCol);
    }
    return out_;
}

// Row by row; and where part of the screen changes (`partial`), also with the cells of
// one colour first (each of the three commonest) and the rest after, or the
// rest first and that colour last, which can save changing colours back and
// forth between rows (the help text beside a form) and a long way back to
// where the cursor was. The shortest wins, as a slow link makes the operator
// wait for bytes and not for the processor: the six more drawings take a
// move between options from 243 to 222 bytes (bench/terminal_bench, per
// move) for about 0.1 ms of processor time (bench/renderer_bench).
void Renderer::draw_all(const pc::DisplayBuffer& cells, int rows, bool partial) {
    const std::size_t mark = out_.size();
    const Pen before = pen();
    const auto shown_before = shown_;
    for (int row = 0; row < rows; ++row) draw_row(cells, row, nullptr);
    if (!partial) return;

    std::array<int, 256> weight{};
    for (int i = 0; i < rows * pc::kColumns; ++i) {
        const Cell cell = cell_at(cells, i / pc::kColumns, i % pc::kColumns);
        if (!glyphs_[cell.ch].blank && !looks_same(shown_before[static_cast<std::size_t>(i)], cell))
            ++weight[cell.attr];
    }
    std::string best = out_.substr(mark);
    Pen best_pen = pen();
    auto best_shown = shown_;
    for (int round = 0; round < 6; ++round) {
        const bool last = round % 2 == 1;
        const auto lead = std::max_element(weight.begin(), weight.end());
        if (*lead == 0) break;
        if (last) *lead = 0;
        out_.resize(mark);
        set_pen_state(before);
        shown_ = shown_before;
        const Style only = styles_[static_cast<std::size_t>(lead - weight.begin())];
        for (int row = 0; row < rows; ++row) draw_row(cells, row, &only, last);
        for (int row = 0; row < rows; ++row) draw_row(cells, row, nullptr);
        if (out_.size() - mark < best.size()) {
            best = out_.substr(mark);
            best_pen = pen();
            best_shown = shown_;
        }
    }
    out_.resize(mark);
    out_ += best;
    set_pen_state(best_pen);
    shown_ = best_shown;
}

Renderer::Pen Renderer::pen() const {
    return Pen{row_, col_, wrap_pending_, style_, acs_on_};
}

void Renderer::set_pen_state(const Pen& p) {
    row_ = p.row;
    col_ = p.col;
    wrap_pending_ = p.wrap_pending;
    style_ = p.style;
    acs_on_ = p.acs_on;
}

Renderer::Cell& Renderer::shown(int row, int col) {
    return shown_[static_cast<std::size_t>(row * pc::kColumns + col)];
}

void Renderer::repaint_start(const pc::DisplayBuffer& cells, int rows) {
    style_.reset();
    acs_on_ = -1;
    if (caps_.clear.empty()) {
        set_style(Style{});
        if (!utf8_) out_ += caps_.enacs;
        forget_cursor();
        return;
    }
    // The commonest blank becomes the colour the screen is cleared to, so
    // those cells need nothing more.
    std::array<int, 256> blanks{};
    int fill = -1;
    for (int i = 0; i < rows * pc::kColumns; ++i) {
        const Cell cell = cell_at(cells, i / pc::kColumns, i % pc::kColumns);
        if (!glyphs_[cell.ch].blank || !erasable(cell)) continue;
        ++blanks[cell.attr];
        if (fill < 0 || blanks[cell.attr] > blanks[static_cast<std::size_t>(fill)])
            fill = cell.attr;
    }
    set_style(fill >= 0 ? styles_[static_cast<std::size_t>(fill)] : Style{});
    if (!utf8_) out_ += caps_.enacs;
    out_ += caps_.clear;
    row_ = col_ = 0;
    wrap_pending_ = false;
    if (fill >= 0) {
        shown_.fill(Cell{' ', static_cast<std::uint8_t>(fill)});
        screen_known_ = true;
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
    // A cursor that cannot be hidden rests where it disturbs least.
    if (caps_.civis.empty()) out_ += caps_.move(std::min(rows_, pc::kRows) - 1, columns_ - 1);
    cursor_visible_ = 0;
    screen_known_ = false;
    message_shown_ = true;
    forget_cursor();
}

bool Renderer::looks_same(Cell a, Cell b) const {
    if (glyphs_[a.ch].blank && glyphs_[b.ch].blank)
        return blank_colour(styles_[a.attr]) == blank_colour(styles_[b.attr]);
    return a == b;
}

// Erased cells take the background only (with bce, else the default), never
// reverse video: a blank is erasable when that is all it shows.
bool Renderer::erasable(Cell cell) const {
    const Style& s = styles_[cell.attr];
    return !s.reverse && (caps_.bce || s.bg < 0);
}

// The current colours already show this cell: a blank needs only its colour.
bool Renderer::pen_shows(Cell cell) const {
    if (!style_) return false;
    const Style& want = styles_[cell.attr];
    if (glyphs_[cell.ch].blank) return blank_colour(*style_) == blank_colour(want);
    return *style_ == want && (utf8_ || acs_on_ == static_cast<int>(glyphs_[cell.ch].acs));
}

void Renderer::set_pen(Cell cell) {
    const Glyph& g = glyphs_[cell.ch];
    if (!g.blank || !pen_shows(cell)) set_style(styles_[cell.attr]);
    if (!utf8_ && !g.blank) set_acs(g.acs);
}

bool Renderer::is_ascii(Cell cell) const {
    const Glyph& g = glyphs_[cell.ch];
    if (utf8_) return g.utf8.size() == 1;
    return !g.acs && static_cast<unsigned char>(g.narrow) < 0x80;
}

std::size_t Renderer::glyph_size(Cell cell) const {
    return utf8_ ? glyphs_[cell.ch].utf8.size() : 1;
}

// Draws what row `row` needs; with `only`, just the runs in those colours,
// or with `except`, just the runs in others.
void Renderer::draw_row(const pc::DisplayBuffer& cells, int row, const Style* only, bool except) {
    // The terminal's own bottom-right cell, where a plain write would
    // scroll the whole screen up a line.
    const bool corner_row = row == rows_ - 1 && columns_ == pc::kColumns && caps_.am && !caps_.xenl;
    const int limit = corner_row ? kCornerCol : pc::kColumns;
    const auto needed = [&](int col) {
        return !screen_known_ || !looks_same(shown(row, col), cell_at(cells, row, col));
    };
    for (int col = 0; col < pc::kColumns;) {
        if (!needed(col)) {
            ++col;
            continue;
        }
        const Cell cell = cell_at(cells, row, col);
        const Style& style = styles_[cell.attr];
        if (only != nullptr && (glyphs_[cell.ch].blank ? blank_colour(style) != blank_colour(*only)
                                                       : style != *only) != except) {
            ++col;
            continue;
        }
        if (col == kCornerCol && corner_row) {
            corner_cell(cells, row);
            break;
        }
        // The run of cells that look alike from here, and how much of it
        // needs drawing.
        int same = col + 1;
        while (same < limit && looks_same(cell_at(cells, row, same), cell)) ++same;
        int changed = col + 1;
        while (changed < same && needed(changed)) ++changed;
        int last_needed = same;
        while (last_needed > changed && !needed(last_needed - 1)) --last_needed;
        col = draw_run(cells, row, col, changed, last_needed, same == pc::kColumns);
    }
}

// Draws the cells from `col` that look alike: up to `changed` all need
// drawing, up to `same` some do; `to_end`: all to the end of the line look
// alike. Returns the column after the last drawn.
int Renderer::draw_run(const pc::DisplayBuffer& cells, int row, int col, int changed, int same,
                       bool to_end) {
    const Cell cell = cell_at(cells, row, col);
    const std::size_t one = glyph_size(cell);
    const auto n = static_cast<std::size_t>(same - col);
    const std::size_t plain = n * one;
    // The shortest erase and repeat (of one cell, and of two) tell most runs
    // apart without expanding the capability for their length.
    const bool erase_may_win =
        to_end ? !caps_.el.empty() && caps_.el.size() < plain : caps_.ech(1).size() < plain;
    if (glyphs_[cell.ch].blank && erasable(cell) && erase_may_win) {
        const std::string& erase =
            to_end && !caps_.el.empty() ? caps_.el : caps_.ech(static_cast<int>(n));
        // Past erased cells the cursor still has to move on.
        const std::size_t after =
            to_end ? 0 : std::min<std::size_t>(caps_.cuf(static_cast<int>(n)).size(), plain);
        if (!erase.empty() && erase.size() + after < plain) {
            reach(cells, row, col);
            if (!pen_shows(cell) || style_->reverse) set_style(styles_[cell.attr]);
            out_ += erase;
            const int end = to_end && !caps_.el.empty() ? pc::kColumns : same;
            for (int c = col; c < end; ++c) shown(row, c) = cell_at(cells, row, c);
            return end;
        }
    }
    if (n >= 2 && (is_ascii(cell) ? repeats_.ascii : repeats_.others) && !caps_.rep(2).empty() &&
        one + caps_.rep(2).size() < plain && !caps_.rep(static_cast<int>(n)).empty() &&
        one + caps_.rep(static_cast<int>(n)).size() < plain) {
        reach(cells, row, col);
        put(cell, row, col);
        out_ += caps_.rep(static_cast<int>(n));
        for (int c = col + 1; c < same; ++c) shown(row, c) = cell_at(cells, row, c);
        advance(same - col - 1);
        return same;
    }
    // Plainly, as far as every cell needs it; the loop decides how to pass
    // the cells that are already right.
    reach(cells, row, col);
    for (int c = col; c < changed; ++c) put(cell_at(cells, row, c), row, c);
    return changed;
}

void Renderer::corner_cell(const pc::DisplayBuffer& cells, int row) {
    const Cell last = cell_at(cells, row, kCornerCol);
    if (glyphs_[last.ch].blank && erasable(last) && (!caps_.el.empty() || !caps_.ech(1).empty())) {
        move_to(row, kCornerCol);
        if (!pen_shows(last) || style_->reverse) set_style(styles_[last.attr]);
        out_ += !caps_.el.empty() ? caps_.el : caps_.ech(1);
        shown(row, kCornerCol) = last;
        return;
    }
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
        shown(row, kCornerCol) = last;  // cannot be drawn
        return;
    }
    // Draw the last cell one to the left, then insert the cell before it,
    // which pushes it into the corner without the cursor ever wrapping.
    move_to(row, kCornerCol - 1);
    put(last, row, kCornerCol - 1);
    move_to(row, kCornerCol - 1);
    const Cell before = cell_at(cells, row, kCornerCol - 1);
    if (!caps_.ich1.empty()) {
        out_ += caps_.ich1;
        put(before, row, kCornerCol - 1);
    } else {
        out_ += caps_.smir;
        put(before, row, kCornerCol - 1);
        out_ += caps_.rmir;
    }
    shown(row, kCornerCol) = last;
    forget_cursor();
}

// Moves to (row, col) of the same frame, by rewriting the unchanged cells in
// between where that is shorter than a cursor move and needs no new colours.
void Renderer::reach(const pc::DisplayBuffer& cells, int row, int col) {
    if (row_ == row && col_ >= 0 && col_ < col && !wrap_pending_) {
        std::size_t cost = 0;
        bool same_pen = true;
        for (int c = col_; c < col && same_pen; ++c) {
            const Cell between = cell_at(cells, row, c);
            same_pen = pen_shows(between);
            cost += glyph_size(between);
        }
        if (same_pen && cost < move_cost(row, col)) {
            for (int c = col_; c < col; ++c) put(cell_at(cells, row, c), row, c);
            return;
        }
    }
    move_to(row, col);
}

// A cursor move as up to three capabilities, each sent `times` times.
struct Renderer::Route {
    struct Piece {
        const std::string* s = nullptr;
        int times = 0;
    };
    std::array<Piece, 3> pieces{};
    int count = 0;
    bool ok = true;

    void add(const std::string& s, int times = 1) {
        if (s.empty()) ok = false;
        pieces[static_cast<std::size_t>(count++)] = Piece{&s, times};
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (int i = 0; i < count; ++i)
            n += pieces[static_cast<std::size_t>(i)].s->size() *
                 static_cast<std::size_t>(pieces[static_cast<std::size_t>(i)].times);
        return n;
    }
};

const std::string& Renderer::cup(int row, int col) const {
    const auto cell = static_cast<std::size_t>(row * pc::kColumns + col);
    if (const std::string* known = cup_.find(cell)) return *known;
    return cup_.add(cell, caps_.move(row, col));
}

// The shortest vertical move (cud1, cud, cuu1, cuu, vpa); false if none.
bool Renderer::vertical(int from, int to, Route& route) const {
    if (from == to) return true;
    const int d = to > from ? to - from : from - to;
    const std::string& one = to > from ? caps_.cud1 : caps_.cuu1;
    const std::string& many = to > from ? caps_.cud(d) : caps_.cuu(d);
    const std::string& abs = caps_.vpa(to);
    const std::string* best = nullptr;
    int times = 1;
    if (!one.empty() && d <= 4) {
        best = &one;
        times = d;
    }
    for (const std::string* s : {&many, &abs})
        if (!s->empty() &&
            (best == nullptr || s->size() < best->size() * static_cast<std::size_t>(times))) {
            best = s;
            times = 1;
        }
    if (best == nullptr) return false;
    route.add(*best, times);
    return true;
}

// The shortest horizontal move (cuf1, cuf, cub1, cub, hpa, CR and cuf);
// false if none.
bool Renderer::horizontal(int from, int to, Route& route) const {
    if (from == to) return true;
    Route best;
    best.ok = false;
    const auto take = [&best](Route r) {
        if (r.ok && (!best.ok || r.size() < best.size())) best = r;
    };
    const auto one = [](const std::string& s, int times = 1) {
        Route r;
        r.add(s, times);
        return r;
    };
    if (to > from) {
        if (to - from == 1) take(one(caps_.cuf1));
        take(one(caps_.cuf(to - from)));
    } else {
        if (from - to <= 4) take(one(caps_.cub1, from - to));
        take(one(caps_.cub(from - to)));
    }
    take(one(caps_.hpa(to)));
    Route cr = one(caps_.cr);
    if (to > 0) cr.add(caps_.cuf(to));
    take(cr);
    if (!best.ok) return false;
    for (int i = 0; i < best.count; ++i) {
        const Route::Piece& p = best.pieces[static_cast<std::size_t>(i)];
        route.add(*p.s, p.times);
    }
    return true;
}

// The shortest way from the cursor to (row, col): cup, or a vertical and a
// horizontal move from where the cursor is; nullopt when cup is.
std::optional<Renderer::Route> Renderer::best_route(int row, int col) const {
    std::optional<Route> best;
    const auto take = [&best](const Route& r) {
        if (r.ok && (!best || r.size() < best->size())) best = r;
    };
    if (row_ >= 0 && col_ >= 0 && !wrap_pending_) {
        Route r;
        if (vertical(row_, row, r) && horizontal(col_, col, r)) take(r);
    }
    if (row_ >= 0 && (col_ >= 0 || wrap_pending_) && !caps_.cr.empty()) {
        // CR ends a pending wrap too.
        Route r;
        r.add(caps_.cr);
        if (vertical(row_, row, r) && horizontal(0, col, r)) take(r);
    }
    // No cup is shorter than the one to the first cell: a route no longer
    // than that needs no cup expanded to know it wins.
    if (best && best->size() > cup(0, 0).size() && cup(row, col).size() <= best->size())
        best.reset();
    return best;
}

std::size_t Renderer::move_cost(int row, int col) const {
    const std::optional<Route> r = best_route(row, col);
    return r ? r->size() : cup(row, col).size();
}

void Renderer::move_to(int row, int col) {
    if (row_ == row && col_ == col && !wrap_pending_) return;
    if (const std::optional<Route> r = best_route(row, col)) {
        for (int i = 0; i < r->count; ++i)
            for (int k = 0; k < r->pieces[static_cast<std::size_t>(i)].times; ++k)
                out_ += *r->pieces[static_cast<std::size_t>(i)].s;
    } else {
        out_ += cup(row, col);
    }
    row_ = row;
    col_ = col;
    wrap_pending_ = false;
}

void Renderer::put(Cell cell, int row, int col) {
    set_pen(cell);
    const Glyph& g = glyphs_[cell.ch];
    if (utf8_)
        out_ += g.utf8;
    else
        out_ += g.narrow;
    shown(row, col) = cell;
    if (row_ != row || col_ != col || wrap_pending_) {
        forget_cursor();
        return;
    }
    advance(1);
}

// The cursor after `cells` more glyphs from where it is.
void Renderer::advance(int cells) {
    if (row_ < 0 || col_ < 0 || wrap_pending_) {
        forget_cursor();
        return;
    }
    col_ += cells;
    if (col_ < columns_) return;
    if (caps_.am && caps_.xenl && col_ == columns_) {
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
    if (to.fg >= 0 && to.fg != from.fg) pieces.push_back(caps_.setaf(to.fg));
    if (to.bg >= 0 && to.bg != from.bg) pieces.push_back(caps_.setab(to.bg));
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
