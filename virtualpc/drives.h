// Drives A: and B: on Linux: each is mapped onto a target path (a directory,
// a FAT floppy image or a block device) named by TOVA_DRIVE_A / TOVA_DRIVE_B.
#pragma once
