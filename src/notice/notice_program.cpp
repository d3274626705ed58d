#include "notice/notice_program.h"

#include "keyboard/key_poller.h"
#include "ending/ending.h"
#include "notice/notice_texts.h"
#include "screen/text_screen.h"
#include "sound/sound_output.h"

KeyString NoticeProgram::lastKey;

namespace {

// The offsets just after each call into a service, as reports name them on
// a machine that cannot tell the place in the code itself.
namespace site {
constexpr uint16_t setColor = 0x0019;
constexpr uint16_t printBox[4] = {0x0027, 0x0032, 0x003D, 0x0048};
constexpr uint16_t poll = 0x0057;
constexpr uint16_t printMaker = 0x0068;
constexpr uint16_t endProgram = 0x006D;
constexpr uint16_t sound[3] = {0x0081, 0x0095, 0x00A9};
constexpr uint16_t endOfModule = 0x00B2;
}  // namespace site

constexpr KeyString noticeKey = KeyString::character(' ');

struct Note {
    int16_t frequency;
    float duration;
};
constexpr Note chime[3] = {{600, 1.0f}, {500, 1.0f}, {700, 1.0f}};

}  // namespace

void NoticeProgram::clearVariables() { lastKey = KeyString{}; }

void NoticeProgram::run() {
    ProgramLifecycle::noteCallSite(site::setColor);
    TextScreen::setColor(15, 0, 0);
    for (int line = 0; line < 4; ++line) {
        ProgramLifecycle::noteCallSite(site::printBox[line]);
        TextScreen::printLine({notice_texts::box.lines[line], notice_texts::boxWidth});
    }
    while (lastKey == KeyString{}) {
        ProgramLifecycle::noteCallSite(site::poll);
        lastKey = KeyPoller::poll();
        if (lastKey == noticeKey) {
            ProgramLifecycle::noteCallSite(site::printMaker);
            TextScreen::printLine({reinterpret_cast<const uint8_t*>(notice_texts::makerLine),
                                   notice_texts::makerLineLength});
            ProgramLifecycle::noteCallSite(site::endProgram);
            ProgramLifecycle::endProgram();
        }
        for (int note = 0; note < 3; ++note) {
            ProgramLifecycle::noteCallSite(site::sound[note]);
            SoundOutput::sound(chime[note].frequency, chime[note].duration);
        }
    }
    ProgramLifecycle::noteCallSite(site::endOfModule);
    ProgramLifecycle::endOfModule();
}
