/*
 * Gives the form tests a known starting form and checks a screen against an expected picture kept
 * as text. A picture holds 25 rows of characters, 25 rows of attribute letters and a legend that
 * ties letters to attribute bytes. read_picture loads it, and compare_picture turns the live
 * screen's attributes into the same letters, so both sides compare as plain strings.
 */
#include "form_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "cfgtova/navigate.h"
#include "cfgtova/optdraw.h"

void FormTest::all_in_force() {
    TMPQUES[1].yesno = 1;
    TEMPLATE.number[0] = 0;
    TMPQUES[7].yesno = 1;
    TEMPLATE.userid[0] = 0;
    TEMPLATE.password[0] = 0;
    TMPQUES[11].yesno = 0;
    TEMPLATE.prefix[0] = 0;
    TMPQUES[13].yesno = 0;
    TEMPLATE.init[0] = 0;
    // Drawn only after all the answers are set, so the screen shows them; the cursor is placed
    // last.
    PRTALL();
    CRSPOS();
}

ScreenPicture read_picture(const std::string& path) {
    ScreenPicture pic;
    std::ifstream in(path);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            // The legend may stand on any line and the last one wins, so no text or attribute row
            // can begin with '#'.
            pic.legend = line.substr(1);
        } else if (pic.text.size() < 25) {
            pic.text.push_back(line);
        } else {
            pic.attrs.push_back(line);
        }
    }
    // Records a failure without stopping: the caller still gets the rows that were read.
    if (pic.text.size() != 25 || pic.attrs.size() != 25)
        ADD_FAILURE() << path << ": want 25 text rows and 25 attribute rows";
    return pic;
}

std::string compare_picture(const pc::DisplayBuffer& got, const ScreenPicture& want) {
    std::map<char, std::uint8_t> to_attr;
    std::map<std::uint8_t, char> to_letter;
    std::istringstream legend(want.legend);
    for (std::string pair; legend >> pair;) {
        // "a=1F" maps 'a' to 0x1F; an entry of any other shape is skipped.
        if (pair.size() != 4 || pair[1] != '=') continue;
        const auto a = static_cast<std::uint8_t>(std::stoi(pair.substr(2), nullptr, 16));
        to_attr[pair[0]] = a;
        to_letter[a] = pair[0];
    }
    std::string report;
    bool differs = false;
    for (int row = 0; row < 25 && row < static_cast<int>(want.text.size()); ++row) {
        const std::string got_text = hosts::row_text(got, row);
        std::string got_attrs;
        for (int col = 0; col < 80; ++col) {
            const std::uint8_t a = hosts::attr_at(got, col, row);
            // Looked up with count first, as indexing alone would insert an empty letter for an
            // unknown attribute.
            got_attrs += to_letter.count(a) != 0 ? to_letter[a] : '?';
        }
        const std::string& want_attrs = want.attrs[static_cast<std::size_t>(row)];
        // An attribute missing from the legend shows as '?' and never matches.
        const bool row_differs = got_text != want.text[static_cast<std::size_t>(row)] ||
                                 got_attrs != want_attrs ||
                                 got_attrs.find('?') != std::string::npos;
        differs = differs || row_differs;
        char head[16];
        std::snprintf(head, sizeof head, "%s%2d ", row_differs ? "*" : " ", row);
        report +=
            std::string(head) + got_text + " | " + want.text[static_cast<std::size_t>(row)] + "\n";
        report += std::string("    ") + got_attrs + " | " + want_attrs + "\n";
    }
    // An empty string means a match; otherwise all the rows are reported, not just the marked
    // ones.
    if (!differs) return {};
    return "screen (left) differs from the expected one (right), rows marked *:\n" + report;
}
