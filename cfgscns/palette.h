// The colours the program draws in, as display attribute bytes: background
// in the high nibble, foreground in the low one (bit 3 bright, bit 7 blink).
// The screen images and the program draw in them; each colour is named
// once, for what it shows.
#pragma once

#include <cstdint>

namespace cfgscns::palette {

// Grey on black: the cells of an image that nobody sees, and the cells
// right and below a box.
inline constexpr std::uint8_t kNormal = 0x07;
inline constexpr std::uint8_t kShadow = kNormal;
// Black on grey: the current answer and the choice in a box, and the titles
// set into the frames.
inline constexpr std::uint8_t kHighlight = 0x70;

// The form: frame, rules and questions in force (light cyan on blue).
inline constexpr std::uint8_t kForm = 0x1B;
// A question out of force and the blank answer area (grey on blue).
inline constexpr std::uint8_t kDimmed = 0x17;
// An answer that is not current (light green on blue).
inline constexpr std::uint8_t kAnswer = 0x1A;
// The template's name and its label in the title line (black on cyan).
inline constexpr std::uint8_t kTitle = 0x30;
// The help window and key legend (light green on black), its frame (light
// red) and the help text (yellow).
inline constexpr std::uint8_t kHelpArea = 0x0A;
inline constexpr std::uint8_t kHelpFrame = 0x0C;
inline constexpr std::uint8_t kHelpText = 0x0E;
// The rule, title and credits at the bottom (white on blue).
inline constexpr std::uint8_t kCredits = 0x1F;

// The Make a Disk box (on green): frame, questions and messages, notes, and
// the file names.
inline constexpr std::uint8_t kBoxFrame = 0x2A;
inline constexpr std::uint8_t kBoxText = 0x2F;
inline constexpr std::uint8_t kBoxNote = 0x2E;
inline constexpr std::uint8_t kBoxName = 0x2B;

// The error box (on red): frame and message.
inline constexpr std::uint8_t kErrorFrame = 0x4C;
inline constexpr std::uint8_t kErrorText = 0x4F;

}  // namespace cfgscns::palette
