#include "screen/text_screen.h"

#include "ending/ending.h"
#include "platform/os.h"
#include "sound/sound_output.h"

namespace display = platform::display;
using display::AdapterKind;
using display::DisplayKind;

namespace {

ScreenState screen;

constexpr uint8_t lineBreakByte = 0x0D;

// The 16 palette registers of the default palettes, then the border.
constexpr uint8_t colourPaletteEnhanced[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t colourPaletteOther[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                            0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr uint8_t monochromePalette[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                           0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};

bool isTextMode(uint8_t mode) { return mode <= 3 || mode == 7 || (mode >= 9 && mode <= 0x0C); }

// The colour bit a colour parameter set takes from the mode found.
uint8_t colourBit(uint8_t mode) {
    if (mode <= 3 || (mode >= 9 && mode <= 0x0C)) return mode & 1;
    return mode == 4 ? 1 : 0;
}

bool isOldAdapter(AdapterKind adapter) {
    return adapter == AdapterKind::Mda || adapter == AdapterKind::Cga ||
           adapter == AdapterKind::Hercules;
}

bool rowsAccepted(uint8_t rows) {
    if (rows == 25) return true;
    const bool enhancedDisplay = screen.display != DisplayKind::Colour200;
    if (rows == 43) {
        return enhancedDisplay &&
               (screen.adapter == AdapterKind::Ega || screen.adapter == AdapterKind::Vga);
    }
    return rows == 50 && enhancedDisplay && screen.adapter == AdapterKind::Vga;
}

uint8_t limitedColumn() {
    return screen.cursorColumn > screen.columns ? screen.columns : screen.cursorColumn;
}

}  // namespace

const ScreenState& TextScreen::state() { return screen; }
void TextScreen::clearState() { screen = ScreenState{}; }
void TextScreen::setOutputRedirected(bool redirected) { screen.outputRedirected = redirected; }
bool TextScreen::outputRedirected() { return screen.outputRedirected; }

void TextScreen::detectAdapter() {
    const display::Adapter found = display::detectAdapter();
    screen.adapter = found.adapter;
    screen.display = found.display;
    screen.paletteProgrammable = found.paletteProgrammable;
    screen.videoMemoryKb = found.videoMemoryKb == 0 ? 16 : found.videoMemoryKb;
}

void TextScreen::chooseParameterSet(const display::Mode& found, uint8_t rowsFound) {
    uint8_t pages = 0;
    if (screen.adapter == AdapterKind::Terminal) {
        // A terminal's size is its text mode; nothing is ever set.
        screen.biosMode = found.mode;
        screen.columns = found.columns == 0 ? 80 : found.columns;
        screen.rows = rowsFound < 2 ? 25 : rowsFound;
        screen.windowTop = 1;
        screen.windowBottom = static_cast<uint8_t>(screen.rows - 1);
        screen.page = found.page;
        return;
    }
    const bool smallMemory = screen.videoMemoryKb <= 64;
    if (screen.adapter == AdapterKind::Mda || screen.adapter == AdapterKind::Hercules ||
        (found.mode & 7) == 7) {
        screen.monochromeSet = true;
        screen.biosMode = 7;
        screen.columns = 80;
        screen.videoSegment = 0xB000;
        screen.pageSize = 4096;
        pages = isOldAdapter(screen.adapter) ? 1 : (smallMemory ? 4 : 8);
    } else if (found.columns == 40) {
        screen.biosMode = colourBit(found.mode);
        screen.columns = 40;
        screen.videoSegment = 0xB800;
        screen.pageSize = 2048;
        pages = 8;
    } else {
        screen.biosMode = static_cast<uint8_t>(2 + colourBit(found.mode));
        screen.columns = 80;
        screen.videoSegment = 0xB800;
        screen.pageSize = 4096;
        pages = isOldAdapter(screen.adapter) ? 4 : (smallMemory ? 4 : 8);
    }
    const bool accepted = rowsAccepted(rowsFound);
    screen.rows = accepted ? rowsFound : 25;
    if (screen.rows != 25) {
        const unsigned bytes = unsigned{screen.rows} * screen.columns * 2;
        screen.pageSize = static_cast<uint16_t>((bytes + 0xFF) & ~0xFFu);
    }
    screen.windowTop = 1;
    screen.windowBottom = static_cast<uint8_t>(screen.rows - 1);
    screen.modeSetPending = !isTextMode(found.mode) || found.columns != screen.columns || !accepted;
    screen.page = found.page < pages ? found.page : 0;
}

void TextScreen::initialize() {
    const display::Mode found = display::currentMode();
    detectAdapter();
    const uint8_t lastRow = display::lastRowIndex();
    chooseParameterSet(found, lastRow == 0 ? 25 : static_cast<uint8_t>(lastRow + 1));

    screen.attribute = 0x07;
    screen.foreground = 7;
    screen.background = 0;
    screen.border = 0;

    const display::Cursor cursor = display::showPage(screen.page);
    if (cursor.shapeStart > cursor.shapeEnd) {
        screen.startCursorShape[0] = screen.monochromeSet ? 0x0B : 0x07;
        screen.startCursorShape[1] = screen.monochromeSet ? 0x0C : 0x07;
    } else {
        screen.startCursorShape[0] = cursor.shapeStart;
        screen.startCursorShape[1] = cursor.shapeEnd;
    }

    if (screen.modeSetPending) {
        screen.cursorRow = 1;
        screen.cursorColumn = 1;
    } else {
        const unsigned row = unsigned{cursor.row} + 1;
        const unsigned column = unsigned{cursor.column} + 1;
        screen.cursorRow = static_cast<uint8_t>(row > screen.rows ? screen.rows : row);
        screen.cursorColumn =
            static_cast<uint8_t>(column > screen.columns ? screen.columns : column);
    }
    if (screen.cursorRow == screen.rows) {
        screen.cursorRow = screen.windowBottom;
        screen.scrollPending = true;
    }
    screen.redirectColumn = 1;
}

// A mode set starts the cursor at (1, 1), so it never comes with the scroll,
// which goes first. The adapter's settings follow, and after a mode set the
// cursor is placed, hidden, at the top left.
void TextScreen::ensurePrepared() {
    if (screen.prepared) return;
    screen.prepared = true;
    if (screen.scrollPending) scrollWindow();
    display::AdapterSettings settings{};
    if (screen.modeSetPending) {
        const bool scanLinesSelectable =
            screen.adapter == AdapterKind::Mcga || screen.adapter == AdapterKind::Vga;
        settings.setMode = true;
        settings.mode = screen.biosMode;
        settings.scanLines = scanLinesSelectable ? (screen.rows == 43 ? 1 : 2) : 0;
        settings.smallFont = screen.rows == 43 || screen.rows == 50;
        settings.showPage = true;
        settings.page = screen.page;
    }
    uint8_t registers[17];
    if (screen.paletteProgrammable) {
        const uint8_t* palette = screen.monochromeSet ? monochromePalette
                                 : (screen.display == DisplayKind::Enhanced350 ||
                                    screen.display == DisplayKind::Analogue)
                                     ? colourPaletteEnhanced
                                     : colourPaletteOther;
        for (int i = 0; i < 16; ++i) registers[i] = palette[i];
        registers[16] = screen.border;
        settings.palette = registers;
    }
    if (settings.setMode || settings.palette != nullptr) display::setAdapter(settings);
    if (screen.modeSetPending) placeCursor();
}

void TextScreen::setColor(ColourArgument foreground, ColourArgument background,
                          ColourArgument border) {
    ensurePrepared();
    const auto outOfRange = [](ColourArgument argument, int16_t highest) {
        return argument.present && (argument.value < 0 || argument.value > highest);
    };
    if (outOfRange(foreground, 31) || outOfRange(background, 15) || outOfRange(border, 15)) {
        ProgramLifecycle::fatalError(errors::IllegalFunctionCall);
    }
    const auto newForeground =
        foreground.present ? static_cast<uint8_t>(foreground.value) : screen.foreground;
    auto newBackground =
        background.present ? static_cast<uint8_t>(background.value) : screen.background;
    const auto newBorder = border.present ? static_cast<uint8_t>(border.value) : screen.border;

    // Only black on light grey and its inverse survive on a monochrome EGA.
    if (screen.adapter == AdapterKind::Ega && screen.biosMode == 7 &&
        !((newForeground & 7) == 0 && (newBackground & 7) == 7)) {
        newBackground = 0;
    }
    screen.foreground = newForeground;
    screen.background = newBackground;
    screen.attribute = static_cast<uint8_t>(((newForeground & 0x10) ? 0x80 : 0x00) |
                                            ((newBackground & 7) << 4) | (newForeground & 0x0F));
    if (screen.display == DisplayKind::Monochrome || screen.display == DisplayKind::Colour200) {
        screen.border = newBorder;
        display::AdapterSettings settings{};
        settings.setBorder = true;
        settings.border = static_cast<uint8_t>(newBorder | ((newBackground & 8) << 1));
        display::setAdapter(settings);
    }
}

void TextScreen::printLine(ByteText text) {
    const unsigned column = screen.outputRedirected ? screen.redirectColumn : screen.cursorColumn;
    const bool fits = text.length < 256 && int{text.length} <= int{screen.columns} - int(column) + 1;
    if (!fits && column > 1) putChar(lineBreakByte);

    bool plain = !screen.outputRedirected && text.length > 0 &&
                 int{screen.cursorColumn} + int{text.length} - 1 <= int{screen.columns};
    for (uint16_t i = 0; plain && i < text.length; ++i) plain = text.bytes[i] >= 0x20;
    if (plain) {
        // A run that fits on the row is stored in one pass.
        storeRun(text.bytes, static_cast<uint8_t>(text.length));
    } else {
        for (uint16_t i = 0; i < text.length; ++i) putChar(text.bytes[i]);
    }
    putChar(lineBreakByte);
}

void TextScreen::markLineBreak() {
    screen.cursorColumn = 1;
    if (screen.cursorRow < screen.windowBottom) ++screen.cursorRow;
}

void TextScreen::storeRun(const uint8_t* bytes, uint8_t count) {
    ensurePrepared();
    display::Cell cells[255];
    for (uint8_t i = 0; i < count; ++i) cells[i] = {bytes[i], screen.attribute};
    display::storeCells(screen.page, static_cast<uint8_t>(screen.cursorRow - 1),
                        static_cast<uint8_t>(screen.cursorColumn - 1), cells, count);
    screen.cursorColumn = static_cast<uint8_t>(screen.cursorColumn + count);
    afterShownBytes();
}

void TextScreen::showByte(uint8_t byte) {
    ensurePrepared();
    if (screen.cursorColumn > screen.columns) lineBreak();
    storeRun(&byte, 1);
}

// Once the cursor is hidden, shown bytes leave the hardware cursor alone.
void TextScreen::afterShownBytes() {
    if (!screen.cursorHidden) placeCursor();
}

void TextScreen::putChar(uint8_t byte) {
    if (screen.outputRedirected) {
        putRedirected(byte);
        return;
    }
    switch (byte) {
    case 0x07: SoundOutput::waitUntilIdle(); platform::os::writeCharacter(0x07); break;
    case 0x09:
        do {
            showByte(' ');
        } while ((screen.cursorColumn - 1) % 8 != 0);
        break;
    case 0x0A:
    case 0x0D: lineBreak(); break;
    case 0x0B:
        screen.cursorRow = screen.windowTop;
        screen.cursorColumn = 1;
        break;
    case 0x0C:
        ensurePrepared();
        display::scrollUp(0, static_cast<uint8_t>(screen.windowTop - 1), 0,
                          static_cast<uint8_t>(screen.windowBottom - 1),
                          static_cast<uint8_t>(screen.columns - 1), screen.attribute);
        screen.cursorRow = screen.windowTop;
        screen.cursorColumn = 1;
        break;
    case 0x1C:
        if (screen.cursorColumn < screen.columns) {
            ++screen.cursorColumn;
        } else if (screen.cursorRow < screen.windowBottom) {
            ++screen.cursorRow;
            screen.cursorColumn = 1;
        }
        break;
    case 0x1D:
        if (screen.cursorColumn > 1) {
            --screen.cursorColumn;
        } else if (screen.cursorRow > screen.windowTop) {
            --screen.cursorRow;
            screen.cursorColumn = screen.columns;
        }
        break;
    case 0x1E:
        if (screen.cursorRow > screen.windowTop) --screen.cursorRow;
        break;
    case 0x1F:
        if (screen.cursorRow < screen.windowBottom) ++screen.cursorRow;
        break;
    default: showByte(byte); return;
    }
    placeCursor();
}

void TextScreen::putRedirected(uint8_t byte) {
    switch (byte) {
    case 0x00: return;
    case 0x0A:
    case 0x0D: {
        constexpr uint8_t lineEnd[2] = {0x0D, 0x0A};
        platform::os::writeBytes(lineEnd, 2);
        screen.redirectColumn = 1;
        return;
    }
    default: break;
    }
    platform::os::writeBytes(&byte, 1);
    switch (byte) {
    case 0x09: screen.redirectColumn = static_cast<uint8_t>(((screen.redirectColumn + 8) & 0xF8) + 1); break;
    case 0x0B:
    case 0x0C: screen.redirectColumn = 1; break;
    default: ++screen.redirectColumn; break;
    }
}

void TextScreen::lineBreak() {
    screen.cursorColumn = 1;
    if (screen.cursorRow == screen.windowBottom) {
        scrollWindow();
    } else {
        ++screen.cursorRow;
    }
}

void TextScreen::scrollWindow() {
    display::scrollUp(1, static_cast<uint8_t>(screen.windowTop - 1), 0,
                      static_cast<uint8_t>(screen.windowBottom - 1),
                      static_cast<uint8_t>(screen.columns - 1), screen.attribute);
}

void TextScreen::placeCursor() {
    ensurePrepared();
    display::placeCursor(screen.page, static_cast<uint8_t>(screen.cursorRow - 1),
                         static_cast<uint8_t>(limitedColumn() - 1));
    if (!screen.cursorHidden) {
        display::setCursorShape(0x27, 0x07);
        screen.cursorHidden = true;
    }
}

void TextScreen::restore() {
    if (!screen.prepared) return;
    const bool pcAdapterWithEquipmentByte =
        screen.adapter != AdapterKind::Vga && screen.adapter != AdapterKind::Terminal;
    if (pcAdapterWithEquipmentByte && display::putEquipmentBack()) {
        detectAdapter();
        display::AdapterSettings settings{};
        settings.setMode = true;
        settings.mode = screen.biosMode;
        display::setAdapter(settings);
        screen.cursorRow = screen.windowTop;
        screen.cursorColumn = 1;
    }
    placeCursor();
    const display::Cursor cursor = display::showPage(screen.page);
    display::placeCursor(screen.page, cursor.row, cursor.column);
    display::setCursorShape(screen.startCursorShape[0], screen.startCursorShape[1]);
    if (screen.adapter == AdapterKind::Ega && screen.rows != 25) {
        display::AdapterSettings settings{};
        settings.setCursorStartLine = true;
        settings.cursorStartLine = screen.startCursorShape[0];
        display::setAdapter(settings);
    }
    screen.cursorHidden = false;
    screen.prepared = false;
}
