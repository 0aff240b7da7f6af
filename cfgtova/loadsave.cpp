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

// Pre: the name, i characters, is complete and not empty.
bool run(Command command, char (&name)[14], int i, int oldopt) {
    name[i] = '\0';
    if (command == Command::Load) {
        if (LOATMP(name) == 0) return false;
        std::strcat(CURTMP, kTemplateExtension);
    } else {
        std::strcat(name, kTemplateExtension);
        if (WRITMP(name) == 0) {
            name[i] = '\0';
            return false;
        }
        CUROPT = oldopt;
    }
    PRTTMP();
    PRTALL();
    CRSPOS();
    return true;
}

void prompt(Command command) {
    // The name's keys are typed: no click counts until it is given.
    const cfgtova::ClickTargets typing;
    const int oldopt = CUROPT;
    CUROPT = kNoOption;
    PRTOPT(oldopt);

    LOCATE(kNameX, kNameY);
    SETATR(cfgscns::palette::kTitle);
    PRINTF("         ");
    SETATR(cfgscns::palette::kForm);
    PRINTF("\xDF\xDF\xDF\xDF");
    LOCATE(kNameX, kNameY);
    SETATR(cfgscns::palette::kTitle);

    char name[14] = {};
    int i = 0;
    NameCompletion completion(kTemplateExtension, cfgtova::name_takes);
    for (;;) {
        const int key = getch::GETCHC();
        if (completion.key(key, name, i)) continue;
        const int c = upper_low_byte(key);
        if (c == getch::kKeyBackspace) {
            if (i == 0) continue;
            PRINTF("\b \b");
            name[--i] = '\0';
        } else if (c == getch::kKeyEnter) {
            CUROPT = oldopt;
            if (i == 0) {
                PRTTMP();
                PRTOPT(oldopt);
                CRSPOS();
                return;
            }
            if (run(command, name, i, oldopt)) return;
            // The prompt stays open and, as before the Enter, no option is
            // current; the bell says so, as a Tab with nothing to offer does.
            CUROPT = kNoOption;
            PRINTF("\a");
        } else if (i < kMaxTemplateName && cfgtova::name_takes(c, i)) {
            name[i++] = static_cast<char>(c);
            PRINTF("%c", static_cast<char>(c));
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
