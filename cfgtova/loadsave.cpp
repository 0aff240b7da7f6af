// The title line and the Load and Save commands, which ask for a template
// name in the title line itself.
#include "cfgtova/loadsave.h"

#include <cstring>

#include "base/ascii.h"
#include "cfgscns/palette.h"
#include "cfgtova/model.h"
#include "cfgtova/mouse.h"
#include "cfgtova/namecomplete.h"
#include "cfgtova/navigate.h"
#include "cfgtova/optdraw.h"
#include "cfgtova/tplfile.h"
#include "getch/getch.h"
#include "pfwin/pfwin.h"

using pfwin::LOCATE;
using pfwin::PRINTF;
using pfwin::SETATR;

namespace {

constexpr int kNameX = 21;
constexpr int kNameY = 0;

enum class Command { Load, Save };

// Bytes from 0x80 up are not letters: upper-cases a-z only.
int upper_low_byte(int key) {
    return static_cast<unsigned char>(base::ascii_upper(static_cast<char>(key & 0xFF)));
}

// An open name prompt: the name as typed, `i` characters of it, and the
// option that was current when the prompt opened.
struct NamePrompt {
    Command command;
    int oldopt;
    char name[14] = {};
    int i = 0;
    NameCompletion completion{kTemplateExtension, cfgtova::name_takes};
};

// No option is current, so the one that was loses its highlight; nine
// cells are cleared for the name, the strip drawn again after them, and
// the cursor waits at the first for the echo.
void open_field(NamePrompt& p) {
    CUROPT = kNoOption;
    PRTOPT(p.oldopt);
    LOCATE(kNameX, kNameY);
    SETATR(cfgscns::palette::kTitle);
    PRINTF("         ");
    SETATR(cfgscns::palette::kForm);
    PRINTF("\xDF\xDF\xDF\xDF");
    LOCATE(kNameX, kNameY);
    SETATR(cfgscns::palette::kTitle);
}

void backspace(NamePrompt& p) {
    if (p.i == 0) return;
    PRINTF("\b \b");
    p.name[--p.i] = '\0';
}

// `c`, upper case, joins the name where the name rule takes it there.
void add_char(NamePrompt& p, int c) {
    if (p.i >= kMaxTemplateName || !cfgtova::name_takes(c, p.i)) return;
    p.name[p.i++] = static_cast<char>(c);
    PRINTF("%c", static_cast<char>(c));
}

// Enter on an empty name: the title line and the option as they were.
void cancel(const NamePrompt& p) {
    PRTTMP();
    PRTOPT(p.oldopt);
    CRSPOS();
}

// Loads or saves the name typed. False when the file cannot be read or
// written, the name then as typed, without the extension. Pre: the name is
// not empty.
bool run(NamePrompt& p) {
    p.name[p.i] = '\0';
    if (p.command == Command::Load) {
        if (LOATMP(p.name) == 0) return false;
        std::strcat(CURTMP, kTemplateExtension);
    } else {
        std::strcat(p.name, kTemplateExtension);
        const int saved = WRITMP(p.name);
        p.name[p.i] = '\0';
        if (saved == 0) return false;
        CUROPT = p.oldopt;
    }
    PRTTMP();
    PRTALL();
    CRSPOS();
    return true;
}

// Enter: an empty name cancels, any other is loaded or saved. A load or
// save that fails keeps the prompt open, as before the Enter with no option
// current, and rings the bell, as a Tab with nothing to offer does. Whether
// the prompt has ended.
bool enter(NamePrompt& p) {
    CUROPT = p.oldopt;
    if (p.i == 0) {
        cancel(p);
        return true;
    }
    if (run(p)) return true;
    CUROPT = kNoOption;
    PRINTF("\a");
    return false;
}

void prompt(Command command) {
    // The name's keys are typed: no click counts until it is given.
    const cfgtova::ClickTargets typing;
    NamePrompt p{command, CUROPT};
    open_field(p);
    for (;;) {
        const int key = getch::GETCHC();
        if (p.completion.key(key, p.name, p.i)) continue;  // Tab and Shift+Tab
        const int c = upper_low_byte(key);
        if (c == getch::kKeyBackspace) {
            backspace(p);
        } else if (c == getch::kKeyEnter) {
            if (enter(p)) return;
        } else {
            add_char(p, c);
        }
    }
}

}  // namespace

void PRTTMP() {
    SETATR(cfgscns::palette::kForm);
    LOCATE(kNameX, kNameY);
    PRINTF("\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF");
    SETATR(cfgscns::palette::kTitle);
    LOCATE(kNameX, kNameY);
    PRINTF("%s ", pfwin::pfraw(CURTMP));
}

void LOAD() {
    prompt(Command::Load);
}

void SAVE() {
    prompt(Command::Save);
}

namespace cfgtova {

bool name_takes(int c, int pos) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || (pos > 0 && (c == '_' || c == '&' || c == '$'));
}

std::optional<std::string> prompt_name(std::string_view typed) {
    if (typed.empty() || typed.size() > static_cast<std::size_t>(kMaxTemplateName))
        return std::nullopt;
    std::string name;
    for (const char ch : typed) {
        const int c = upper_low_byte(static_cast<unsigned char>(ch));
        if (!name_takes(c, static_cast<int>(name.size()))) return std::nullopt;
        name += static_cast<char>(c);
    }
    return name;
}

}  // namespace cfgtova
