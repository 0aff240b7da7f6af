/*
 * Interprets a terminal's byte stream into a grid of cells. feed() takes one byte at a time and
 * keeps an unfinished escape sequence or UTF-8 character in members, so either may be split
 * between calls. Finished glyphs go to print(), which writes them with the current pen and handles
 * wrapping and scrolling; finished CSI sequences go to csi(), which moves, erases or passes
 * colours on to sgr(). The cursor is kept inside the grid throughout, since cells are indexed
 * without a check. Input that is not recognised is added to unknown_.
 */
#include "tests/support/vtscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace support {
namespace {

// An omitted parameter is -1, to tell it from a written 0: ";5" gives {-1, 5}. The result has at
// least one element, so csi() can read n[0] without asking.
std::vector<int> numbers(std::string_view params) {
    std::vector<int> out;
    int v = -1;
    for (char c : params) {
        if (c == ';') {
            out.push_back(v);
            v = -1;
        } else if (c >= '0' && c <= '9') {
            // The first digit replaces the -1 instead of multiplying it: "12" goes -1, 1, 12.
            v = (v < 0 ? 0 : v * 10) + (c - '0');
        }
    }
    out.push_back(v);
    return out;
}

int arg(const std::vector<int>& n, std::size_t i, int dflt) {
    // A written 0 counts as omitted too, so ESC [ 0 C moves one column like ESC [ C.
    return i < n.size() && n[i] > 0 ? n[i] : dflt;
}

}  // namespace

VtScreen::VtScreen(int rows, int cols, bool am, bool xenl, bool utf8, bool bce)
    : rows_(rows),
      cols_(cols),
      am_(am),
      xenl_(xenl),
      utf8_mode_(utf8),
      bce_(bce),
      grid_(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols))) {}

void VtScreen::resize(int rows, int cols) {
    grid_.resize(static_cast<std::size_t>(rows));
    // Comes after the rows are resized, so that added rows, still empty, get their width as well.
    for (auto& line : grid_) line.resize(static_cast<std::size_t>(cols));
    rows_ = rows;
    cols_ = cols;
    row_ = std::min(row_, rows - 1);
    col_ = std::min(col_, cols - 1);
    // The column may no longer be the last one, so a waiting wrap would be wrong.
    pending_wrap_ = false;
}

Cell VtScreen::blank() const {
    Cell cell;
    // Only the background is taken from the pen; an erased cell is never bold, blinking or
    // reversed.
    if (bce_) cell.bg = pen_.bg;
    return cell;
}

void VtScreen::put_at(int r, int c, const std::string& glyph) {
    Cell cell = pen_;
    cell.glyph = glyph;
    grid_[r][c] = cell;
}

void VtScreen::line_feed() {
    // The column is left alone: a bare line feed goes straight down, and only one on the last row
    // scrolls.
    if (row_ < rows_ - 1) {
        ++row_;
        return;
    }
    ++scrolls_;
    grid_.erase(grid_.begin());
    grid_.emplace_back(static_cast<std::size_t>(cols_));
}

void VtScreen::print(std::string glyph) {
    // Kept before the "acs:" mark is added, so a repeat is mapped again by the character set then
    // in force.
    last_ = glyph;
    // The wrap put off at the last column happens now, before the new glyph is placed.
    if (pending_wrap_) {
        pending_wrap_ = false;
        col_ = 0;
        line_feed();
    }
    // A space is a space in every line-drawing set.
    if ((shifted_ ? g1_acs_ : g0_acs_) && glyph.size() == 1 && glyph != " " &&
        glyph.rfind("acs:", 0) != 0)
        glyph = "acs:" + glyph;
    if (insert_) {
        auto& line = grid_[row_];
        line.insert(line.begin() + col_, Cell{});
        // The cell pushed past the margin is lost, which keeps the row cols_ wide.
        line.pop_back();
    }
    put_at(row_, col_, glyph);
    if (col_ < cols_ - 1) {
        ++col_;
    } else if (am_) {
        // On 80 columns a glyph in column 79 leaves the cursor there with xenl, and the next glyph
        // wraps. Without xenl the cursor is at column 0 of the next row at once, and on the last
        // row this scrolls.
        if (xenl_) {
            pending_wrap_ = true;
        } else {
            col_ = 0;
            line_feed();
        }
    }
}

void VtScreen::feed(std::string_view bytes) {
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // An open sequence takes every byte until it ends, before any is looked at as text or
        // control.
        if (!esc_.empty()) {
            esc_ += ch;
            if (esc_.size() == 2) {
                // These three need more bytes; any other second byte completes the sequence.
                if (ch == '[' || ch == '(' || ch == ')') continue;
                switch (ch) {
                    case 'D': line_feed(); break;  // index
                    case '7':
                    case '8':
                    case '=':
                    case '>': break;
                    default: unknown_ += "ESC " + std::string(1, ch) + "\n";
                }
                esc_.clear();
                continue;
            }
            if (esc_[1] == '(' || esc_[1] == ')') {
                (esc_[1] == '(' ? g0_acs_ : g1_acs_) = ch == '0';
                esc_.clear();
                continue;
            }
            // The '[' lies in this range too, but it was dealt with as second byte and does not
            // end the sequence here.
            if (b >= 0x40 && b <= 0x7E) {
                // Cuts off ESC, '[' and the final byte: ESC [ 1;5H is six bytes and leaves "1;5".
                // The view points into esc_, which may be cleared only after the call.
                csi(std::string_view(esc_).substr(2, esc_.size() - 3), ch);
                esc_.clear();
            }
            continue;
        }
        if (utf8_need_ > 0) {
            utf8_ += ch;
            if (--utf8_need_ == 0) print(utf8_);
            continue;
        }
        if (b >= 0xC0 && utf8_mode_) {
            utf8_.assign(1, ch);
            // The lead byte tells how many bytes follow: 0xE2 asks for two more, and the three are
            // printed as one glyph.
            utf8_need_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            continue;
        }
        // In UTF-8 mode a stray byte from 0x80 to 0xBF fails this test and ends up in unknown_.
        if ((b >= 0x20 && b < 0x7F) || (b >= 0x80 && !utf8_mode_)) {
            print(std::string(1, ch));
            continue;
        }
        switch (b) {
            case 0x1B: esc_.assign(1, ch); break;
            case '\r':
                col_ = 0;
                pending_wrap_ = false;
                break;
            case '\n':
                pending_wrap_ = false;
                line_feed();
                break;
            case '\b':
                if (pending_wrap_)
                    pending_wrap_ = false;
                else if (col_ > 0)
                    --col_;
                break;
            case 0x07: break;
            case 0x0E: shifted_ = true; break;
            case 0x0F: shifted_ = false; break;
            default: {
                char buf[16];
                std::snprintf(buf, sizeof buf, "byte %02X\n", b);
                unknown_ += buf;
            }
        }
    }
}

void VtScreen::csi(std::string_view params, char final) {
    const bool priv = !params.empty() && params[0] == '?';
    const std::vector<int> n = numbers(priv ? params.substr(1) : params);
    // Moving or erasing cancels a waiting wrap, while colours, modes and repeat keep it: a full
    // row, then ESC [ 31m and "X", puts the X on the next row.
    if (!priv)
        pending_wrap_ =
            pending_wrap_ && (final == 'm' || final == 'h' || final == 'l' || final == 'b');
    if (priv) {
        if (final == 'h' || final == 'l') {
            const bool on = final == 'h';
            for (int v : n) {
                if (v == 25) cursor_visible_ = on;
                if (v == 7) am_ = on;
            }
            return;  // 1049, 1, 12, 1036 and the Linux cursor shapes: nothing on the grid
        }
        if (final == 's' || final == 'r' || final == 'c') return;
        unknown_ += "CSI ? " + std::string(params) + final + "\n";
        return;
    }
    switch (final) {
        case 'H':
        case 'f':
            // Positions arrive counted from 1 and are cut to the grid: on 24 rows, row 99 becomes
            // index 23.
            row_ = std::min(arg(n, 0, 1), rows_) - 1;
            col_ = std::min(arg(n, 1, 1), cols_) - 1;
            break;
        case 'G': col_ = std::min(arg(n, 0, 1), cols_) - 1; break;
        case 'd': row_ = std::min(arg(n, 0, 1), rows_) - 1; break;
        case 'C': col_ = std::min(col_ + arg(n, 0, 1), cols_ - 1); break;
        case 'D': col_ = std::max(col_ - arg(n, 0, 1), 0); break;
        case 'A': row_ = std::max(row_ - arg(n, 0, 1), 0); break;
        case 'B': row_ = std::min(row_ + arg(n, 0, 1), rows_ - 1); break;
        case 'm': sgr(params); break;
        case 'J':
            // Omitted (-1) and 0 both erase from the cursor to the end of the screen, 2 erases all
            // of it. The cursor stays put.
            if (n[0] == 2 || n[0] <= 0) {
                const int from = n[0] == 2 ? 0 : row_;
                for (int r = from; r < rows_; ++r)
                    for (int c = (r == row_ && n[0] != 2) ? col_ : 0; c < cols_; ++c)
                        grid_[r][c] = blank();
            }
            break;
        case 'K':
            for (int c = col_; c < cols_; ++c) grid_[row_][c] = blank();
            break;
        case 'X':
            for (int c = col_; c < std::min(col_ + arg(n, 0, 1), cols_); ++c)
                grid_[row_][c] = blank();
            break;
        case 'b':
            // Each copy goes through print(), so repeats wrap, scroll and insert like typed
            // glyphs.
            for (int i = 0; i < arg(n, 0, 1) && !last_.empty(); ++i) print(last_);
            break;
        case '@':
            for (int i = 0; i < arg(n, 0, 1); ++i) {
                grid_[row_].insert(grid_[row_].begin() + col_, Cell{});
                grid_[row_].pop_back();
            }
            break;
        case 'h':
        case 'l':
            for (int v : n)
                if (v == 4) insert_ = final == 'h';
            break;        // 34 (screen's cursor style): nothing on the grid
        case 't': break;  // xterm's title stack
        default: unknown_ += "CSI " + std::string(params) + final + "\n";
    }
}

void VtScreen::sgr(std::string_view params) {
    const std::vector<int> n = numbers(params);
    for (std::size_t i = 0; i < n.size(); ++i) {
        // An omitted value means reset, so ESC [ m clears the pen and ";1" clears it and then sets
        // bold.
        const int v = n[i] < 0 ? 0 : n[i];
        if (v == 0) {
            // Line drawing is not part of the pen and survives a reset.
            pen_ = Cell{};
        } else if (v == 1) {
            pen_.bold = true;
        } else if (v == 5) {
            pen_.blink = true;
        } else if (v == 7) {
            pen_.reverse = true;
        } else if (v == 10) {
            g0_acs_ = false;  // the ansi entry's line-drawing off and on
        } else if (v == 11) {
            g0_acs_ = true;
        } else if (v >= 30 && v <= 37) {
            pen_.fg = v - 30;
        } else if (v >= 40 && v <= 47) {
            pen_.bg = v - 40;
        } else if (v >= 90 && v <= 97) {
            pen_.fg = v - 90 + 8;
        } else if (v >= 100 && v <= 107) {
            pen_.bg = v - 100 + 8;
        } else if ((v == 38 || v == 48) && i + 2 < n.size() && n[i + 1] == 5) {
            (v == 38 ? pen_.fg : pen_.bg) = n[i + 2];
            i += 2;
        } else {
            // Codes without a branch, such as 39 and 49, leave the pen as it was and are recorded.
            unknown_ += "SGR " + std::to_string(v) + "\n";
        }
    }
}

}  // namespace support
