// The eleven-line template text file, shared by <name>.TPL and TOVA.CFG.
#pragma once

#include "base/fd.h"
#include "dos/status.h"

// A template file is a bare name of at most 8 characters and this extension.
inline constexpr char kTemplateExtension[] = ".TPL";
inline constexpr int kMaxTemplateName = 8;
// Ctrl-Z, where a DOS text file ends.
inline constexpr int kCtrlZ = 0x1A;

// Writes the template to `tmpnam` (a complete name, at most 13 characters).
// 1 when the whole file was written and put in place, 0 otherwise.
int WRITMP(const char* tmpnam);
namespace cfgtova {

// WRITMP's write, saying why it failed in `why` where given. With `keep`,
// the file written stays open there, its write lock held, until the
// descriptor goes: what a copy takes, whatever another run writes after.
// A new file is made readable by its owner alone: it holds the password.
int write_template(const char* tmpnam, dos::Failure* why = nullptr, base::Fd* keep = nullptr);

}  // namespace cfgtova

// Reads `tmpnam` + ".TPL" (a bare name, at most 8 characters). 1 when the
// file was opened, whatever it held; 0 with nothing changed otherwise.
int LOATMP(const char* tmpnam);
// Copies until CR, LF, the end of `source` or `max` characters; writes no NUL.
void STCU2S(char* dest, const char* source, int max);
