// Every control sequence the Linux host writes to the terminal, with its
// effect (ECMA-48 and the DEC private modes, as xterm and its successors
// implement them). Nothing else in the host spells one out.
#pragma once

#include <string_view>

namespace platform::linux_host::sequences {

// CSI, the introducer of the parameterised sequences below.
inline constexpr std::string_view kIntroducer = "\x1b[";
inline constexpr char kSeparator = ';';

// CSI row ; column H (CUP): the cursor to that cell, both counted from 1.
inline constexpr char kCursorPositionFinal = 'H';
// CSI top ; bottom r (DECSTBM): only rows top to bottom scroll, a line feed
// on the bottom one moving them up; homes the cursor.
inline constexpr char kScrollRegionFinal = 'r';
// CSI r: the whole screen scrolls again; homes the cursor.
inline constexpr std::string_view kResetScrollRegion = "\x1b[r";

// CSI 0 ; [5 ;] foreground ; background m (SGR, sgr.h): every rendition
// reset, then blink, a foreground of 30 to 37 or (bright) 90 to 97 and a
// background of 40 to 47.
inline constexpr std::string_view kRenditionResetAnd = "\x1b[0;";
inline constexpr std::string_view kBlinkParameter = "5;";
inline constexpr char kRenditionFinal = 'm';
// CSI 0 m (SGR 0): the terminal's default rendition.
inline constexpr std::string_view kResetRendition = "\x1b[0m";

// ESC 7 (DECSC) and ESC 8 (DECRC): remember the cursor's cell, go back to it.
inline constexpr std::string_view kSaveCursor = "\x1b" "7";
inline constexpr std::string_view kRestoreCursor = "\x1b" "8";

// CSI ? 25 l and CSI ? 25 h (DECTCEM): the cursor hidden, shown. Written by
// Terminal::writeCursorVisibility only.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

// CSI 6 n (DSR): the terminal replies CSI row ; column R with its cursor's
// cell.
inline constexpr std::string_view kCursorPositionRequest = "\x1b[6n";

// BEL: the terminal's bell.
inline constexpr std::string_view kBell = "\a";

// CR and LF: back to column 1, and down a row (scrolling on the last row of
// the screen or of the scroll region); CR LF begins a line in plain lines.
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr std::string_view kNewLine = "\r\n";

}  // namespace platform::linux_host::sequences
