#include "platform/linux/terminal_style.h"

#include <cstdlib>
#include <string_view>

namespace platform::linux_host {
namespace {

bool present(const char* value) {
    return value != nullptr && *value != '\0';
}

// The codeset follows the '.' ("en_GB.UTF-8", "C.utf8") or is the whole
// value ("UTF-8"); case and hyphens do not matter, a modifier after '@' is
// not part of it.
bool namesUtf8(std::string_view locale) {
    const size_t dot = locale.find('.');
    std::string_view codeset = dot == std::string_view::npos ? locale : locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    constexpr std::string_view kUtf8 = "utf8";
    size_t matched = 0;
    for (char c : codeset) {
        if (c == '-') {
            continue;
        }
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (matched == kUtf8.size() || lower != kUtf8[matched]) {
            return false;
        }
        ++matched;
    }
    return matched == kUtf8.size();
}

}  // namespace

TerminalStyle styleFor(const TerminalEnvironment& environment) {
    const bool sequences = present(environment.term) && std::string_view(environment.term) != "dumb";
    const char* locale = present(environment.lcAll)     ? environment.lcAll
                         : present(environment.lcCtype) ? environment.lcCtype
                                                        : environment.lang;
    const bool utf8 = present(locale) && namesUtf8(locale);
    return {{sequences, sequences && !present(environment.noColor), sequences && utf8}, utf8};
}

TerminalStyle styleFromEnvironment() {
    return styleFor({std::getenv("TERM"), std::getenv("NO_COLOR"), std::getenv("LC_ALL"),
                     std::getenv("LC_CTYPE"), std::getenv("LANG")});
}

}  // namespace platform::linux_host
