// Make a Disk from a script: everything the disk needs judged before the
// first write, then the image made where asked, TOVA.CFG written here and
// both files copied by the form's own copy. Every failure says the form's
// words, then what went wrong and where.
#pragma once

#include <cstdio>

#include "base/fd.h"
#include "cfgtova/script.h"
#include "dos/disk.h"
#include "dos/paths.h"

namespace cfgtova::script {

class DiskRun {
  public:
    // TOVA.EXE here opened, the drive's path named where an image is to be
    // made, and the disk there opened, held and tested (or, for an image to
    // make, nothing at all there; it is made `image_kib` KB). 0, or the
    // exit status with its lines on `err`.
    int judge(int drive, bool format_image, int image_kib, std::FILE* err);

    // The image made where it was to be, TOVA.CFG written here and held,
    // and both copied: the exit status, the progress on one line of `err`.
    int make(Charset charset, std::FILE* err);

  private:
    // "A: /disks/alice.img", and the drive's variable where it is not set.
    std::string drive_and_path() const;
    void report(std::FILE* err, const dos::Failure& why) const;

    int drive_ = 0;
    char letter_ = 'A';
    std::string path_;
    base::Fd exe_;
    dos::drives::Disk disk_;
    bool make_image_ = false;
    dos::paths::Place image_at_;  // where it is to be made
    int image_kib_ = 0;
};

}  // namespace cfgtova::script
