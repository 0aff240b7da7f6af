#include "cfgtova/scriptdisk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "base/printable.h"
#include "cfgtova/makedisk.h"
#include "cfgtova/model.h"
#include "cfgtova/popups.h"
#include "cfgtova/tplfile.h"
#include "dos/drives.h"
#include "dos/files.h"
#include "dos/newimage.h"
#include "dos/paths.h"

namespace cfgtova::script {
namespace {

// The error box's words, then what failed and where, a line each.
void say_box(std::FILE* err, int box, char letter, const std::string& cause) {
    std::fprintf(err, "cfgtova: %s\ncfgtova: %s\n", error_line(box, letter).c_str(), cause.c_str());
}

// Where an image is to be made: nothing at all at the path, not even a
// link, in a folder this user may add to. Anything there is the disk.
enum class NewImageAt { Here, SomethingThere, Nowhere };
NewImageAt new_image_at(const std::string& path, dos::paths::Place& place, dos::Failure& why) {
    if (dos::Status s = dos::paths::locate(AT_FDCWD, path, place, path); !s) {
        why = s.failure();
        return NewImageAt::Nowhere;
    }
    if (place.exists() || place.through_link) return NewImageAt::SomethingThere;
    if (::faccessat(place.dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        why = dos::system_failure(errno, path);
        return NewImageAt::Nowhere;
    }
    return NewImageAt::Here;
}

// Whose disk a line of a loop's output is: the user-ID it carries.
std::string user_of(Charset charset) {
    if (asks_user(TMPPTR->userid)) return "(no user-ID)";
    return shown_text(TMPPTR->userid, charset);
}

}  // namespace

std::string DiskRun::drive_and_path() const {
    return std::string(1, letter_) + ": " + base::printable(path_, PATH_MAX);
}

// A failure of the drive's disk names the drive; where the drive is the
// built-in one, the variable that names another.
void DiskRun::report(std::FILE* err, const dos::Failure& why) const {
    std::string line = std::string(1, letter_) + ": " + why.text();
    if (!dos::drives::target_named(drive_))
        line += std::string(" (set ") + dos::drives::variable_of(drive_) + ")";
    say_box(err, 1, letter_, line);
}

int DiskRun::judge(int drive, bool format_image, int image_kib, std::FILE* err) {
    drive_ = drive;
    image_kib_ = image_kib;
    letter_ = static_cast<char>('A' + drive);
    path_ = dos::drives::target(drive);
    dos::Failure why;
    if (dos::Status s = dos::files::open_file(kProgramFile, AT_FDCWD, exe_); !s) {
        say_box(err, 1, letter_, s.failure().text());
        return kExeNotCopied;
    }
    if (format_image) {
        // A floppy's usual mount point is no place for an image.
        if (!dos::drives::target_named(drive)) {
            std::fprintf(err,
                         "cfgtova: --format-image: %c: is %s, where no image is made; set %s to "
                         "the image's path\n",
                         letter_, base::printable(path_, PATH_MAX).c_str(),
                         dos::drives::variable_of(drive));
            return kRefused;
        }
        switch (new_image_at(path_, image_at_, why)) {
            case NewImageAt::Here: make_image_ = true; return kDone;
            case NewImageAt::Nowhere:
                std::fprintf(err, "cfgtova: %c: %s: no blank image can be made there: %s\n",
                             letter_, base::printable(path_, PATH_MAX).c_str(),
                             why.reason().c_str());
                return kImageNotMade;
            case NewImageAt::SomethingThere: break;
        }
    }
    dos::Status s = dos::drives::Disk::open(path_, disk_);
    if (s) s = disk_.ready();
    if (!s) {
        report(err, s.failure());
        return kExeNotCopied;
    }
    return kDone;
}

int DiskRun::make(Charset charset, std::FILE* err) {
    if (make_image_) {
        // Made in the folder judged, and used through the descriptor made.
        base::Fd held;
        if (dos::Status s =
                dos::drives::make_blank_image(image_at_.dir.get(), image_at_.name,
                                              base::printable(path_, PATH_MAX), image_kib_, held);
            !s) {
            std::fprintf(err, "cfgtova: %c: %s: no blank image could be made there\n", letter_,
                         s.failure().text().c_str());
            return kImageNotMade;
        }
        disk_ = dos::drives::Disk::made_image(path_, std::move(held));
        dos::Status s = disk_.ready();
        if (!s) {
            report(err, s.failure());
            return kExeNotCopied;
        }
    }
    base::Fd written;
    dos::Failure why;
    if (write_template(kConfigFile, &why, &written) == 0) {
        say_box(err, 0, letter_, why.text());
        return kConfigNotWritten;
    }
    std::fprintf(err, "%s: %s, %s -> %s: ", user_of(charset).c_str(), kProgramFile, kConfigFile,
                 drive_and_path().c_str());
    const auto say = [err](const char* text) {
        std::fputs(text, err);
        std::fflush(err);
    };
    say("Okay, copying files...");
    const int box = copy_onto(disk_, exe_.get(), written.get(), say, &why);
    std::fputc('\n', err);
    if (box == 0) return kDone;
    say_box(err, box, letter_, std::string(1, letter_) + ": " + why.text());
    return box == 1 ? kExeNotCopied : kConfigNotCopied;
}

}  // namespace cfgtova::script
